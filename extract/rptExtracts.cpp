/*
 * The save dialog for an extract file, and the free routines around it. A folder list, a drive
 * box, a label and a name field are kept in step by two connections: the label and drive follow
 * the folder list, and a chosen drive moves the list. ChooseExtractFile builds the dialog, opens
 * it on GetDefaultFolder's folder with a default name and type, and runs it modally. On acceptance
 * it passes folder, name and type through ComposeExtractFileName. btnSaveClick accepts only a name
 * free of kForbiddenFileNameChars and throws otherwise.
 */
#include "extract/rptExtracts.h"
#include "extract/DirectoryList.h"
#include "ui_rptExtracts.h"

#include "controls/FormFonts.h"
#include "platform/ErrorHandler.h"
#include "platform/Error.h"
#include "platform/Registry.h"

#include <QScopeGuard>


TfrmExtract::TfrmExtract(QWidget *parent)
    // Sizeable, with a system menu and no minimise or maximise box.
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint)
    , ui(std::make_unique<Ui::TfrmExtract>())
{
    ui->setupUi(this);
    // Tahoma, 11 pixels high, as the suite's forms are laid out.
    setFont(PixelFont(QStringLiteral("Tahoma"), 11));

    // Each item carries its FileType as an int, which fileType reads back and setFileType searches
    // for.
    for (const FileTypeInfo &type : fileTypes())
        ui->cbFileType->addItem(QString::fromLatin1(type.itemText), int(type.type));
    ui->Label1->setText(ui->dlbDirectory->directory());
    ui->DriveComboBox1->selectDriveOf(ui->dlbDirectory->directory());
    connect(ui->dlbDirectory, &TDirectoryListBox::directoryChanged, this, [this](const QString &path) {
        ui->Label1->setText(path);
        ui->DriveComboBox1->selectDriveOf(path);
    });
    connect(ui->DriveComboBox1, &TDriveComboBox::driveChosen, this,
            [this](const QString &root) {
                // A volume that cannot be entered leaves both lists where they were.
                if (!ui->dlbDirectory->setDirectory(root))
                    ui->DriveComboBox1->selectDriveOf(ui->dlbDirectory->directory());
            });
    // Guarded, because btnSaveClick reports a bad name by throwing.
    platform::connectGuarded(ui->btnSave, &QPushButton::clicked, this, &TfrmExtract::btnSaveClick);
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The dialog opens on its first tab stop, the name to type.
    ui->ebFileName->setFocus();
    // Runs after setupUi, so its resize wins over the form's own size.
    FormCreate();
}

TfrmExtract::~TfrmExtract() = default;

void TfrmExtract::FormCreate()
{
    resize(263, 219);
}

void TfrmExtract::btnSaveClick()
{
    QString name = ui->ebFileName->text();
    const QString forbidden = QString::fromUtf16(kForbiddenFileNameChars);
    bool found = false;
    // Each forbidden character is tried against the name; found stays true once set.
    for (QChar c : forbidden)
        found = found || name.contains(c);
    if (!found) {
        accept();
        return;
    }
    QStringList listed;
    // Every forbidden character is removed and listed, not only those typed: "a:b*" becomes "ab",
    // and the message names all nine.
    for (QChar c : forbidden) {
        name.remove(c);
        listed << QString(c);
    }
    ui->ebFileName->setText(name);
    // The throw leaves the dialog open, with the cleaned name already in the field.
    throw platform::Error(QStringLiteral("A filename cannot contain any of the following characters:\r")
                          + listed.join(QLatin1Char(' ')));
}

// A shell folder that is empty or throws is skipped, and the next one is tried.
QString GetDefaultFolder()
{
    // A value that cannot be read counts as a missing one.
    for (const char *name : {"Personal", "Desktop"}) {
        try {
            const QString folder = platform::Registry::shellFolder(QString::fromLatin1(name));
            if (!folder.isEmpty())
                return folder;
        } catch (const platform::Error &) {
        }
    }
    return {};
}

FileType TfrmExtract::fileType() const
{
    return FileType(ui->cbFileType->currentData().toInt());
}

void TfrmExtract::setFileType(FileType type)
{
    // A type with no item gives -1 from findData, which leaves no item chosen.
    ui->cbFileType->setCurrentIndex(ui->cbFileType->findData(int(type)));
}

QString TfrmExtract::directory() const
{
    return ui->dlbDirectory->directory();
}

bool TfrmExtract::setDirectory(const QString &folder)
{
    return ui->dlbDirectory->setDirectory(folder);
}

QString TfrmExtract::fileName() const
{
    return ui->ebFileName->text();
}

void TfrmExtract::setFileName(const QString &name)
{
    ui->ebFileName->setText(name);
}

// "C:/Data/" and "gifts" give "C:/Data/gifts" plus the type's extension. "/" is chopped to "",
// then rebuilt as "/gifts".
QString ComposeExtractFileName(const QString &folder, const QString &typedName, FileType type)
{
    QString path = folder;
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const QString base = path + QLatin1Char('/') + typedName;
    // A full stop anywhere counts, so "v1.2 report" keeps its name and gets no extension.
    return typedName.contains(QLatin1Char('.')) ? base
                                                : base + QString::fromLatin1(fileTypeInfo(type).extension);
}

std::optional<FileChoice> ChooseExtractFile()
{
    // Owned by nobody: a modal dialog of its own.
    const auto dialog = std::make_unique<TfrmExtract>();
    const QString returnFolder = GetDefaultFolder();
    // An empty default leaves the list on the process's current directory.
    if (!returnFolder.isEmpty())
        dialog->setDirectory(returnFolder);
    // The guard runs after the return value below has read directory(), and before the dialog
    // itself is freed.
    const auto goBack = qScopeGuard([&] {
        if (!returnFolder.isEmpty())
            dialog->setDirectory(returnFolder);
    });
    dialog->setFileName(QStringLiteral("Untitled"));
    dialog->setFileType(FileType::Excel);
    if (dialog->exec() != QDialog::Accepted)
        return std::nullopt;
    return FileChoice{ComposeExtractFileName(dialog->directory(), dialog->fileName(), dialog->fileType()),
                      dialog->fileType()};
}

#include "moc_rptExtracts.cpp"
