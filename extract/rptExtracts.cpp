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
    DriveComboBox1 = ui->DriveComboBox1;
    dlbDirectory = ui->dlbDirectory;
    Label1 = ui->Label1;
    ebFileName = ui->ebFileName;
    Label2 = ui->Label2;
    cbFileType = ui->cbFileType;
    btnSave = ui->btnSave;
    btnCancel = ui->btnCancel;

    for (const FileTypeInfo &type : fileTypes())
        cbFileType->addItem(QString::fromLatin1(type.itemText), int(type.type));
    Label1->setText(dlbDirectory->directory());
    DriveComboBox1->selectDriveOf(dlbDirectory->directory());
    connect(dlbDirectory, &TDirectoryListBox::directoryChanged, this, [this](const QString &path) {
        Label1->setText(path);
        DriveComboBox1->selectDriveOf(path);
    });
    connect(DriveComboBox1, &TDriveComboBox::driveChosen, this,
            [this](const QString &root) {
                // A volume that cannot be entered leaves both lists where they were.
                if (!dlbDirectory->setDirectory(root))
                    DriveComboBox1->selectDriveOf(dlbDirectory->directory());
            });
    platform::connectGuarded(btnSave, &QPushButton::clicked, this, &TfrmExtract::btnSaveClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The dialog opens on its first tab stop, the name to type.
    ebFileName->setFocus();
    FormCreate();
}

TfrmExtract::~TfrmExtract() = default;

void TfrmExtract::FormCreate()
{
    resize(263, 219);
}

void TfrmExtract::btnSaveClick()
{
    QString name = ebFileName->text();
    const QString forbidden = QString::fromUtf16(kForbiddenFileNameChars);
    bool found = false;
    for (QChar c : forbidden)
        found = found || name.contains(c);
    if (!found) {
        accept();
        return;
    }
    QStringList listed;
    for (QChar c : forbidden) {
        name.remove(c);
        listed << QString(c);
    }
    ebFileName->setText(name);
    throw platform::Error(QStringLiteral("A filename cannot contain any of the following characters:\r")
                          + listed.join(QLatin1Char(' ')));
}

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
    return FileType(cbFileType->currentData().toInt());
}

void TfrmExtract::setFileType(FileType type)
{
    cbFileType->setCurrentIndex(cbFileType->findData(int(type)));
}

QString ComposeExtractFileName(const QString &folder, const QString &typedName, FileType type)
{
    QString path = folder;
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const QString base = path + QLatin1Char('/') + typedName;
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
        dialog->dlbDirectory->setDirectory(returnFolder);
    const auto goBack = qScopeGuard([&] {
        if (!returnFolder.isEmpty())
            dialog->dlbDirectory->setDirectory(returnFolder);
    });
    dialog->ebFileName->setText(QStringLiteral("Untitled"));
    dialog->setFileType(FileType::Excel);
    if (dialog->exec() != QDialog::Accepted)
        return std::nullopt;
    return FileChoice{ComposeExtractFileName(dialog->dlbDirectory->directory(), dialog->ebFileName->text(),
                                             dialog->fileType()),
                      dialog->fileType()};
}
