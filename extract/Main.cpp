#include "extract/Main.h"

#include "ui_Main.h"

#include "controls/BusyWindow.h"
#include "controls/CaptionGroupBox.h"
#include "controls/DateEdit.h"
#include "controls/FormFonts.h"
#include "controls/FormPosition.h"
#include "controls/LockWaitIndicator.h"
#include "controls/StatusLabel.h"
#include "data/Catalogue.h"
#include "dialogs/CustDualList.h"
#include "dialogs/DualList.h"
#include "extract/DateRangeFit.h"
#include "extract/SettingsLines.h"
#include "extract/SettingsRecord.h"
#include "extract/DirectoryList.h"
#include "extract/rptExtracts.h"
#include "platform/ErrorHandler.h"
#include "platform/MessageHost.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "writers/CommaDelimited.h"
#include "writers/ExcelWorkbook.h"
#include "writers/ExportContext.h"
#include "writers/FixedLength.h"
#include "writers/Html.h"
#include "writers/ThrottledEventHook.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>

namespace {
void bindTable(data::Table &table, const char *name, const char *index = nullptr)
{
    table.setDatabaseName(QString::fromLatin1(data::catalogue::kDataAlias));
    table.setTableName(QString::fromLatin1(name));
    if (index)
        table.setIndexName(QString::fromLatin1(index));
}

bool isEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// Lifts a filter however the walk under it ends.
class FilterGuard {
public:
    explicit FilterGuard(data::Table &table) : m_table(table) {}
    ~FilterGuard()
    {
        try {
            m_table.setFiltered(false);
        } catch (...) {
        }
    }
    FilterGuard(const FilterGuard &) = delete;
    FilterGuard &operator=(const FilterGuard &) = delete;

private:
    data::Table &m_table;
};

} // namespace

TfrmMain::TfrmMain(QWidget *parent)
    // Single fixed border with a system menu and a minimise box.
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                          | Qt::WindowCloseButtonHint)
    , ui(std::make_unique<Ui::TfrmMain>())
{
    ui->setupUi(this);
    gbDateRange = ui->gbDateRange;
    meFrom = ui->meFrom;
    meTo = ui->meTo;
    gbFunds = ui->gbFunds;
    rbAllFunds = ui->rbAllFunds;
    rbSelectedFunds = ui->rbSelectedFunds;
    btnSelectFunds = ui->btnSelectFunds;
    gbSynods = ui->gbSynods;
    rbAllSynods = ui->rbAllSynods;
    rbSelectedSynods = ui->rbSelectedSynods;
    rbPeople = ui->rbPeople;
    btnSelectSynods = ui->btnSelectSynods;
    GroupBox1 = ui->GroupBox1;
    cbField = ui->cbField;
    pnlButtons = ui->pnlButtons;
    btnExport = ui->btnExport;
    btnExit = ui->btnExit;
    pb1 = ui->pb1;
    btnCancel = ui->btnCancel;
    Label1 = ui->Label1;
    lblSimpleText = ui->lblSimpleText;

    setFixedSize(323, 325);
    // The form file gives points; the suite's forms are laid out in pixels.
    setFont(PixelFont(QStringLiteral("Tahoma"), 11));
    lblSimpleText->setWordWrap(false);
    pb1->setMaximum(100);
    pb1->setValue(0);
    CenterOnScreen(this);

    // A wait for a locked table: the line in the hint's place; during an
    // export Cancel gives the wait up, as it stops the export.
    lblLockWait = new StatusLabel(this);
    lblLockWait->setGeometry(Label1->x(), Label1->y(), width() - 2 * Label1->x(), Label1->height());
    m_lockWait = std::make_unique<LockWaitIndicator>(lblLockWait, Label1);
    m_lockWait->setCancelControl(btnCancel);
    m_lockWait->giveUp = [this] { return m_exporting && ProgramCancelFlag().isSet(); };
    m_busy = std::make_unique<BusyWindow>(this);

    bindTable(tbOrg, data::catalogue::kOrganizations);
    bindTable(tblOrgLevel, data::catalogue::kOrgLevels, data::catalogue::kByParentID);
    bindTable(tblFld, data::catalogue::kFieldDescriptions);
    bindTable(tbCBTabl, data::catalogue::kFunds);
    bindTable(tbCBDet1, data::catalogue::kGifts, data::catalogue::kCBTax);
    bindTable(tblPeople, data::catalogue::kPeople);
    bindTable(tblRpt, data::catalogue::kReports);
    bindTable(tbExtractTable, data::catalogue::kExtractTable);
    // The extract is ours alone and rebuilt at every export: no syncing, and
    // a page cache big enough for the writers' walk in Sort_Index order.
    tbExtractTable.setScratch(true);
    m_builder = std::make_unique<ExtractBuilder>(
        ExtractBuilder::Tables{tbOrg, tblPeople, tbCBTabl, tbCBDet1, tbExtractTable}, FOrganizations,
        ProgramCancelFlag());

    // Before each record of a long loop: every few milliseconds only, show
    // the progress and let the window process its messages (a Cancel click
    // among them).
    uiHook = ThrottledEventHook(ThrottledEventHook::kIntervalMs, [this] { serviceWindow(); });

    auto guardedSlot = [this](void (TfrmMain::*handler)()) {
        return [this, handler] { platform::guarded([this, handler] { (this->*handler)(); }); };
    };
    connect(btnExit, &QPushButton::clicked, this, guardedSlot(&TfrmMain::btnExitClick));
    connect(btnCancel, &QPushButton::clicked, this, guardedSlot(&TfrmMain::btnCancelClick));
    connect(btnExport, &QPushButton::clicked, this, guardedSlot(&TfrmMain::btnExportClick));
    connect(btnSelectFunds, &QPushButton::clicked, this,
            guardedSlot(&TfrmMain::btnSelectFundsClick));
    connect(btnSelectSynods, &QPushButton::clicked, this,
            guardedSlot(&TfrmMain::btnSelectSynodsClick));
    for (QRadioButton *rb : {rbAllFunds, rbSelectedFunds})
        connect(rb, &QRadioButton::toggled, this, guardedSlot(&TfrmMain::FundsSelect));
    for (QRadioButton *rb : {rbAllSynods, rbSelectedSynods, rbPeople})
        connect(rb, &QRadioButton::toggled, this, guardedSlot(&TfrmMain::SynodsSelect));

    // Key preview: the window sees every key before the control with the focus.
    for (QWidget *w : findChildren<QWidget *>())
        w->installEventFilter(this);

    platform::guarded([this] { FormCreate(); });
}

TfrmMain::~TfrmMain()
{
    platform::guarded([this] { FormDestroy(); });
    freeOrganizations();
}

QString TfrmMain::GetSetting(int line, const QString &def) const
{
    return SettingLine(SettingsLines, line, def);
}

void TfrmMain::SetUpExtractTable()
{
    if (tbExtractTable.active())
        tbExtractTable.close();
    if (tbExtractTable.exists())
        tbExtractTable.deleteTable();
    tbExtractTable.setIndexName(QString());
    tbExtractTable.createTable(data::catalogue::extractTable());
    tbExtractTable.open();
}

void TfrmMain::RemoveExtractTable()
{
    tbExtractTable.close();
    if (tbExtractTable.exists())
        tbExtractTable.deleteTable();
}

void TfrmMain::FormCreate()
{
    // The working lists are members and start empty. The date range starts
    // as the previous calendar month, set before any table is touched so
    // that a failure further on still leaves it; and whatever happens, the
    // Select buttons follow the choices the window ends up with.
    const auto [from, to] = DefaultDateRange(platform::today());
    meFrom->setDate(from);
    meTo->setDate(to);
    const auto selectButtons = qScopeGuard([this] {
        btnSelectFunds->setEnabled(rbSelectedFunds->isChecked());
        btnSelectSynods->setEnabled(rbSelectedSynods->isChecked());
    });
    SetUpExtractTable();
    tbOrg.open();
    // The bottom organisation level: the last level in byParentID order.
    std::optional<qint32> bottomLevel;
    tblOrgLevel.open();
    tblOrgLevel.last();
    if (tblOrgLevel.recordCount() > 0)
        bottomLevel = tblOrgLevel.fieldByName(QStringLiteral("LevelID")).asInteger();
    tblOrgLevel.close();
    // Every organisation above the bottom level, all of them chosen. With
    // no levels at all there is no bottom level to leave out.
    {
        FilterGuard guard(tbOrg);
        if (bottomLevel) {
            tbOrg.setFilter(QStringLiteral("LevelID<>%1").arg(*bottomLevel));
            tbOrg.setFiltered(true);
        }
        tbOrg.first();
        while (!tbOrg.eof()) {
            const qint32 id = tbOrg.fieldByName(QStringLiteral("OrgID")).asInteger();
            const QString name = tbOrg.fieldByName(QStringLiteral("Name")).asString();
            FOrganizations.add(name, new TTypeRecord(id, name));
            FSelectedSynods.add(name);
            tbOrg.next();
        }
    }
    // The seven organisation fields that can carry the VUVE number.
    cbField->clear();
    cbField->addItem(QStringLiteral("PIN"));
    cbField->addItem(QStringLiteral("Envelope Number"));
    tblFld.open();
    for (qint32 k = 217; k <= 221; ++k) {
        tblFld.findKey({k});   // a missing key leaves the table where it stood
        cbField->addItem(tblFld.fieldByName(QStringLiteral("Description")).asString());
    }
    tblFld.close();
    cbField->setCurrentIndex(-1);
    // The saved choices, when there are any.
    SettingsLines = QStringList();
    SettingsRecord record(tblRpt, tbOrg, tbCBTabl);
    if (std::optional<QStringList> lines = record.Read()) {
        FSelectedSynods.clear();
        SettingsLines = std::move(lines);
        switch (ContributorsFromLine(GetSetting(0, QStringLiteral("2")))) {
        case ContributorsChoice::AllSynods:
            rbAllSynods->setChecked(true);
            break;
        case ContributorsChoice::SelectedSynods:
            rbSelectedSynods->setChecked(true);
            break;
        case ContributorsChoice::People:
            rbPeople->setChecked(true);
            break;
        }
        FSelectedSynods.setTexts(ReadCommaText(GetSetting(1, QString())));
        if (AllFundsFromLine(GetSetting(2, QStringLiteral("1"))))
            rbAllFunds->setChecked(true);
        else
            rbSelectedFunds->setChecked(true);
        FSelectedFunds.setTexts(ReadCommaText(GetSetting(3, QString())));
        // People always go by their envelope number.
        if (rbPeople->isChecked()) {
            cbField->setEnabled(false);
            cbField->setCurrentIndex(1);
        } else {
            cbField->setEnabled(true);
            cbField->setCurrentIndex(VuveItemFromLine(GetSetting(4, QStringLiteral("0"))));
        }
        // Stored ids and fund numbers back to names; stale ones are dropped.
        record.NamesFromIds(FSelectedSynods, FSelectedFunds);
    }
}

void TfrmMain::saveSettings()
{
    // Written once: a second close must not read ids as names.
    if (m_saved)
        return;
    m_saved = true;
    SettingsRecord(tblRpt, tbOrg, tbCBTabl)
        .Save(SettingsLines, contributorsChoice(), FSelectedSynods, rbAllFunds->isChecked(), FSelectedFunds,
              cbField->currentIndex());
}

void TfrmMain::FormCloseQuery(bool &CanClose)
{
    saveSettings();
    // The close is never refused, even when the settings were not saved.
    CanClose = true;
}

void TfrmMain::freeOrganizations()
{
    for (const StringList::Entry &e : FOrganizations.entries())
        delete e.object;
    FOrganizations.clear();
}

void TfrmMain::FormDestroy()
{
    FSelectedFunds.clear();
    freeOrganizations();
    FSelectedSynods.clear();
    tbCBDet1.close();
    tbOrg.close();
    tbCBTabl.close();
    if (tblPeople.active())
        tblPeople.close();
    RemoveExtractTable();
}

void TfrmMain::FormKeyPress(QChar &Key)
{
    if (Key == QChar(13)) {
        Key = QChar(0);
        focusNextChild();
    }
}

void TfrmMain::btnExitClick()
{
    if (m_exporting)
        return;
    close();
}

void TfrmMain::btnCancelClick()
{
    ProgramCancelFlag().set();
}

void TfrmMain::FundsSelect()
{
    btnSelectFunds->setEnabled(rbSelectedFunds->isChecked());
}

void TfrmMain::SynodsSelect()
{
    btnSelectSynods->setEnabled(rbSelectedSynods->isChecked());
    if (rbPeople->isChecked()) {
        cbField->setEnabled(false);
        cbField->setCurrentIndex(1);
    } else {
        cbField->setEnabled(true);
    }
}

void TfrmMain::btnSelectFundsClick()
{
    if (m_exporting)
        return;
    ShowFundSelection(-1, FSelectedFunds);
}

void TfrmMain::btnSelectSynodsClick()
{
    if (m_exporting)
        return;
    ShowSelection(QStringLiteral("Synods"), FOrganizations.count(), false, FOrganizations,
                  FSelectedSynods, 0);
}

namespace {

const QString kExtractComplete = QStringLiteral("Extract Complete");
const QString kExtractCanceled = QStringLiteral("Extract was Canceled.");
const QString kFileNotSaved = QStringLiteral("File not saved.");

void inform(const QString &text)
{
    platform::showMessage(platform::MessageKind::Information, platform::applicationTitle(), text,
                          platform::MessageButton::Ok);
}
} // namespace

QString TfrmMain::ProjectCode(const QString &fundCode, const QString &fundDescription)
{
    return ExtractBuilder::ProjectCode(fundCode, fundDescription);
}

QString TfrmMain::CongregationField(int cbFieldIndex)
{
    return ExtractBuilder::CongregationField(cbFieldIndex);
}

void TfrmMain::serviceWindow()
{
    if (m_pendingProgress >= 0 && pb1->value() != m_pendingProgress)
        pb1->setValue(std::min(m_pendingProgress, pb1->maximum()));
    tbCBDet1.releaseReadLock();
    QCoreApplication::processEvents();
}

ContributorsChoice TfrmMain::contributorsChoice() const
{
    return rbPeople->isChecked()           ? ContributorsChoice::People
           : rbSelectedSynods->isChecked() ? ContributorsChoice::SelectedSynods
                                           : ContributorsChoice::AllSynods;
}

ExtractChoices TfrmMain::Choices() const
{
    ExtractChoices c;
    c.from = meFrom->date();
    c.to = meTo->date();
    c.allFunds = !rbSelectedFunds->isChecked();
    c.selectedFunds = FSelectedFunds.texts();
    c.contributors = contributorsChoice();
    c.selectedSynods = FSelectedSynods.texts();
    c.organisationField = cbField->currentIndex();
    return c;
}

ExtractBuilder &TfrmMain::builder()
{
    m_builder->choices = Choices();
    m_builder->beforeContributor = uiHook;
    m_builder->progress = [this](int position, int maximum) {
        if (position == 0)
            pb1->setMaximum(maximum);
        else
            m_pendingProgress = position;
    };
    return *m_builder;
}

void TfrmMain::PrepareExport()
{
    builder().PrepareExport();
}

void TfrmMain::AddGiftsForContributor(const QString &familyNumber, const QString &congregationId,
                                      qint32 individualNumber)
{
    builder().AddGiftsForContributor(familyNumber, congregationId, individualNumber);
}

void TfrmMain::BuildFromOrganizations()
{
    builder().BuildFromOrganizations();
}

void TfrmMain::BuildFromPeople()
{
    builder().BuildFromPeople();
}

void TfrmMain::BuildExtract()
{
    builder().Build();
}

TExtractList TfrmMain::ExtractColumns()
{
    TExtractList columns;
    for (int i = 1; i < tbExtractTable.fieldCount(); ++i)
        columns.append(TExtractObject{QString(), tbExtractTable.field(i).fieldName()});
    return columns;
}

ExportContext TfrmMain::writerContext()
{
    ExportContext context(ProgramCancelFlag());
    context.beforeRecord = uiHook;
    context.progress = [this](int position, int maximum) {
        if (position == 0)
            pb1->setMaximum(std::max(maximum, 1));
        m_pendingProgress = position;
    };
    return context;
}

void TfrmMain::WriteExcel(const QString &fileName, const TExtractList &columns, data::Table &table)
{
    ExportContext context = writerContext();
    ::WriteExcel(fileName, columns, table, context);
}

void TfrmMain::WriteExtract(int fileType, const QString &fileName, const TExtractList &columns,
                            data::Table &table)
{
    ExportContext context = writerContext();
    // The extract holds its read lock for the whole pass: reading on from
    // one statement costs half of seeking again for every batch, and another
    // copy of the tool cannot empty the table under the file being written.
    table.setHoldReadLock(true);
    const auto unhold = qScopeGuard([&table] { table.setHoldReadLock(false); });
    switch (fileType) {
    case 0:
        WriteCommaDelimited(fileName, columns, table, true, context);
        break;
    case 1:
        WriteFixedLength(fileName, columns, table, context);
        break;
    case 2:
        WriteHtml(fileName, columns, table, context);
        break;
    case 3:
        WriteExcel(fileName, columns, table);
        break;
    default:
        throw platform::Error(QStringLiteral("Unknown file type %1.").arg(fileType));
    }
}

bool TfrmMain::DeliverExtract(const TExtractList &columns, data::Table &table)
{
    CancelFlag &cancel = ProgramCancelFlag();
    // Owned by nobody: a modal dialog of its own.
    auto dialog = std::make_unique<TfrmExtract>();
    const bool wasOpen = table.active();
    QString returnFolder;
    bool written = false;
    std::exception_ptr failure;
    // The dialog on the default folder, named Untitled, as an Excel file;
    // then the writer of the chosen type, or the cancel when it is left.
    try {
        if (!table.active())
            table.open();
        returnFolder = GetDefaultFolder();
        if (!returnFolder.isEmpty())
            dialog->dlbDirectory->setDirectory(returnFolder);
        dialog->ebFileName->setText(QStringLiteral("Untitled"));
        dialog->cbFileType->setCurrentIndex(dialog->cbFileType->count() - 1);
        if (dialog->exec() != QDialog::Accepted) {
            inform(kFileNotSaved);
            cancel.set();
        } else {
            const int fileType = dialog->cbFileType->currentIndex();
            const QString fileName = ComposeExtractFileName(dialog->dlbDirectory->directory(),
                                                            dialog->ebFileName->text(), fileType);
            WriteExtract(fileType, fileName, columns, table);
            written = true;
        }
    } catch (const data::LockWaitAbandoned &) {
        // Cancel gave up a wait for a locked table: an export cancelled.
        cancel.set();
    } catch (...) {
        failure = std::current_exception();
    }
    // The closing messages, the table as it was found and the process's
    // folder back where the dialog opened; a failure is raised last.
    if (!cancel.isSet() && written)
        inform(kExtractComplete);
    try {
        if (table.active() != wasOpen) {
            if (wasOpen)
                table.open();
            else
                table.close();
        }
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    if (cancel.isSet())
        inform(kExtractCanceled);
    const bool result = !cancel.isSet();
    if (!returnFolder.isEmpty())
        dialog->dlbDirectory->setDirectory(returnFolder);
    dialog.reset();
    if (failure)
        std::rethrow_exception(failure);
    return result;
}

void TfrmMain::btnExportClick()
{
    if (m_exporting)
        return;
    CancelFlag &cancel = ProgramCancelFlag();
    // A fresh flag, and only Cancel and the progress to be seen.
    cancel.clear();
    m_exporting = true;
    m_busy->setBusy(true);
    lblSimpleText->setText(QStringLiteral("Building File"));
    btnCancel->show();
    pb1->show();
    pb1->setValue(0);
    m_pendingProgress = 0;
    TExtractList columns;
    // However the export ends: the window as it was before.
    auto cleanUp = [&] {
        pb1->setValue(0);
        pb1->hide();
        lblSimpleText->clear();
        btnCancel->hide();
        columns.clear();
        m_pendingProgress = -1;
        m_exporting = false;
        m_busy->setBusy(false);
    };
    // Build, then save unless the build was cancelled.
    try {
        BuildExtract();
        if (!cancel.isSet()) {
            lblSimpleText->setText(QStringLiteral("Creating Extract File"));
            columns = ExtractColumns();
            DeliverExtract(columns, tbExtractTable);
        }
    } catch (const data::LockWaitAbandoned &) {
        // Cancel gave up a wait for a locked table while building.
        cleanUp();
        inform(kExtractCanceled);
        return;
    } catch (...) {
        cleanUp();
        throw;
    }
    cleanUp();
}

void TfrmMain::showEvent(QShowEvent *event)
{
    // The date edits have taken the regional pattern in force by now.
    FitDateRange(*this, *gbDateRange, *meFrom, *ui->lblTo, *meTo);
    QWidget::showEvent(event);
}

void TfrmMain::closeEvent(QCloseEvent *event)
{
    // The close box does nothing while an export runs; Cancel stops it.
    if (m_exporting) {
        event->ignore();
        return;
    }
    bool canClose = true;
    platform::guarded([&] { FormCloseQuery(canClose); });
    if (canClose)
        event->accept();
    else
        event->ignore();
}

bool TfrmMain::eventFilter(QObject *watched, QEvent *event)
{
    // While an export runs only Cancel takes input: the choices must not
    // change under the builder, and Export or Exit must not re-enter it.
    if (m_exporting && watched != btnCancel && BusyWindow::isInput(event->type())) {
        if (auto *w = qobject_cast<QWidget *>(watched); w && w->window() == this)
            return true;
    }
    if (event->type() == QEvent::KeyPress && isEnter(static_cast<QKeyEvent *>(event)->key())) {
        auto *w = qobject_cast<QWidget *>(watched);
        // Drop-downs are windows of their own and keep their Enter.
        if (w && w->window() == this) {
            // Enter presses a focused push button, as the system does.
            if (auto *button = qobject_cast<QPushButton *>(w)) {
                button->click();
                return true;
            }
            QChar key(13);
            platform::guarded([&] { FormKeyPress(key); });
            return key.isNull();
        }
    }
    return QWidget::eventFilter(watched, event);
}
