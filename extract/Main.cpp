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
#include "extract/rptExtracts.h"
#include "job/ChoiceNames.h"
#include "job/SavedChoices.h"
#include "job/SettingsLines.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/ErrorHandler.h"
#include "platform/MessageHost.h"
#include "writers/ConfirmOverwrite.h"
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

bool isEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

const QString kExtractComplete = QStringLiteral("Extract Complete");
const QString kExtractCanceled = QStringLiteral("Extract was Canceled.");
const QString kFileNotSaved = QStringLiteral("File not saved.");

void inform(const QString &text)
{
    platform::showMessage(platform::MessageKind::Information, platform::applicationTitle(), text,
                          platform::MessageButton::Ok);
}

} // namespace

// The window's side of its export: the status line and progress bar, the
// UI hook, the save dialog, the overwrite question and the line of a lock
// wait.
class TfrmMain::ExportWindow : public ExportObserver {
public:
    explicit ExportWindow(TfrmMain &window) : m_window(window) {}

    void phaseStarted(Phase phase) override
    {
        m_window.ui->lblSimpleText->setText(phase == Phase::Building ? QStringLiteral("Building File")
                                                                     : QStringLiteral("Creating Extract File"));
    }
    void progress(int position, int maximum) override { m_window.reportProgress(position, maximum); }
    void beforeEach() override { m_window.uiHook(); }
    std::optional<FileChoice> chooseFile() override
    {
        std::optional<FileChoice> file = ChooseExtractFile();
        if (!file)
            inform(kFileNotSaved);
        return file;
    }
    bool confirmOverwrite(const QString &path) override
    {
        CancelFlag no;
        return !ConfirmOverwrite(path, no);
    }
    bool lockWaiting(const QString &table) override { return m_window.lockWait().lockWaiting(table); }
    void lockWaitEnded() override { m_window.lockWait().lockWaitEnded(); }

private:
    TfrmMain &m_window;
};

TfrmMain::TfrmMain(QWidget *parent)
    // Single fixed border with a system menu and a minimise box.
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                          | Qt::WindowCloseButtonHint)
    , ui(std::make_unique<Ui::TfrmMain>())
    , m_job(ExportTables{tbOrg, tblPeople, tbCBTabl, tbCBDet1, tbExtractTable}, m_cancel)
{
    ui->setupUi(this);

    setFixedSize(323, 325);
    // The form file gives points; the suite's forms are laid out in pixels.
    setFont(PixelFont(QStringLiteral("Tahoma"), 11));
    ui->lblSimpleText->setWordWrap(false);
    ui->pb1->setMaximum(100);
    ui->pb1->setValue(0);
    CenterOnScreen(this);

    // A wait for a locked table: the line in the hint's place; during an
    // export Cancel gives the wait up, as it stops the export.
    const QLabel *hint = ui->Label1;
    auto *lockWaitLine = new StatusLabel(this);
    lockWaitLine->setObjectName(QStringLiteral("lblLockWait"));
    lockWaitLine->setGeometry(hint->x(), hint->y(), width() - 2 * hint->x(), hint->height());
    m_lockWait = std::make_unique<LockWaitIndicator>(lockWaitLine, ui->Label1);
    m_lockWait->setCancelControl(ui->btnCancel);
    m_lockWait->giveUp = [this] { return m_exporting && m_cancel.isSet(); };
    m_busy = std::make_unique<BusyWindow>(this);

    {
        using namespace data::catalogue;
        bindToData(tbOrg, kOrganizations);
        bindToData(tblOrgLevel, kOrgLevels, kByParentID);
        bindToData(tblFld, kFieldDescriptions);
        bindToData(tbCBTabl, kFunds);
        bindToData(tbCBDet1, kGifts, kCBTax);
        bindToData(tblPeople, kPeople);
        bindToData(tblRpt, kReports);
        bindToData(tbExtractTable, kExtractTable);
    }
    // The extract is ours alone and rebuilt at every export: no syncing, and
    // a page cache big enough for the writers' walk in Sort_Index order.
    tbExtractTable.setScratch(true);

    // Before each record of a long loop: every few milliseconds only, show
    // the progress and let the window process its messages (a Cancel click
    // among them).
    uiHook = ThrottledEventHook(ThrottledEventHook::kIntervalMs, [this] { serviceWindow(); });

    using platform::connectGuarded;
    connectGuarded(ui->btnExit, &QPushButton::clicked, this, &TfrmMain::btnExitClick);
    connectGuarded(ui->btnCancel, &QPushButton::clicked, this, &TfrmMain::btnCancelClick);
    connectGuarded(ui->btnExport, &QPushButton::clicked, this, &TfrmMain::btnExportClick);
    connectGuarded(ui->btnSelectFunds, &QPushButton::clicked, this, &TfrmMain::btnSelectFundsClick);
    connectGuarded(ui->btnSelectSynods, &QPushButton::clicked, this, &TfrmMain::btnSelectSynodsClick);
    for (QRadioButton *rb : {ui->rbAllFunds, ui->rbSelectedFunds})
        connectGuarded(rb, &QRadioButton::toggled, this, &TfrmMain::FundsSelect);
    for (QRadioButton *rb : {ui->rbAllSynods, ui->rbSelectedSynods, ui->rbPeople})
        connectGuarded(rb, &QRadioButton::toggled, this, &TfrmMain::SynodsSelect);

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
    m_extractClaim.setUpTable(tbExtractTable);
}

void TfrmMain::RemoveExtractTable()
{
    m_extractClaim.removeTable(tbExtractTable);
}

void TfrmMain::FormCreate()
{
    // The working lists are members and start empty. The date range starts
    // as the previous calendar month, set before any table is touched so
    // that a failure further on still leaves it; and whatever happens, the
    // Select buttons follow the choices the window ends up with.
    const auto [from, to] = DefaultDateRange(platform::today());
    ui->meFrom->setDate(from);
    ui->meTo->setDate(to);
    const auto selectButtons = qScopeGuard([this] {
        ui->btnSelectFunds->setEnabled(ui->rbSelectedFunds->isChecked());
        ui->btnSelectSynods->setEnabled(ui->rbSelectedSynods->isChecked());
    });
    SetUpExtractTable();
    tbOrg.open();
    // Every organisation above the bottom level, all of them chosen.
    m_organisations = LoadOrganisations(tbOrg, tblOrgLevel);
    for (const Organisation &o : std::as_const(m_organisations)) {
        FOrganizations.add(o.name, new TTypeRecord(o.id, o.name));
        FSelectedSynods.add(o.name);
    }
    // The seven organisation fields that can carry the VUVE number.
    ui->cbField->clear();
    ui->cbField->addItem(QStringLiteral("PIN"));
    ui->cbField->addItem(QStringLiteral("Envelope Number"));
    tblFld.open();
    for (qint32 k = 217; k <= 221; ++k) {
        tblFld.findKey({k});   // a missing key leaves the table where it stood
        ui->cbField->addItem(tblFld.fieldByName(QStringLiteral("Description")).asString());
    }
    tblFld.close();
    ui->cbField->setCurrentIndex(-1);
    // The saved choices, when there are any.
    SettingsLines = QStringList();
    SettingsRecord record(tblRpt, tbOrg, tbCBTabl);
    if (std::optional<QStringList> lines = record.Read()) {
        FSelectedSynods.clear();
        SettingsLines = std::move(lines);
        const SavedChoices saved = SavedChoices::fromLines(*SettingsLines);
        switch (saved.contributors) {
        case ContributorsChoice::AllSynods:
            ui->rbAllSynods->setChecked(true);
            break;
        case ContributorsChoice::SelectedSynods:
            ui->rbSelectedSynods->setChecked(true);
            break;
        case ContributorsChoice::People:
            ui->rbPeople->setChecked(true);
            break;
        }
        if (saved.allFunds)
            ui->rbAllFunds->setChecked(true);
        else
            ui->rbSelectedFunds->setChecked(true);
        // People always go by their envelope number.
        ui->cbField->setEnabled(saved.contributors != ContributorsChoice::People);
        ui->cbField->setCurrentIndex(saved.organisationField);
        // Stored ids and fund numbers back to names; stale ones are dropped.
        QStringList synods = saved.synods;
        QStringList funds = saved.funds;
        FSelectedSynods.setTexts(synods);
        FSelectedFunds.setTexts(funds);
        record.NamesFromIds(synods, funds);
        FSelectedSynods.setTexts(synods);
        FSelectedFunds.setTexts(funds);
    }
}

void TfrmMain::saveSettings()
{
    // Written once: a second close must not read ids as names.
    if (m_saved)
        return;
    m_saved = true;
    QStringList synods = FSelectedSynods.texts();
    QStringList funds = FSelectedFunds.texts();
    SettingsRecord(tblRpt, tbOrg, tbCBTabl)
        .Save(SettingsLines, contributorsChoice(), synods, ui->rbAllFunds->isChecked(), funds,
              ui->cbField->currentIndex());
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
    m_cancel.set();
}

void TfrmMain::FundsSelect()
{
    ui->btnSelectFunds->setEnabled(ui->rbSelectedFunds->isChecked());
}

void TfrmMain::SynodsSelect()
{
    ui->btnSelectSynods->setEnabled(ui->rbSelectedSynods->isChecked());
    if (ui->rbPeople->isChecked()) {
        ui->cbField->setEnabled(false);
        ui->cbField->setCurrentIndex(1);
    } else {
        ui->cbField->setEnabled(true);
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

void TfrmMain::reportProgress(int position, int maximum)
{
    if (position == 0)
        ui->pb1->setMaximum(std::max(maximum, 1));
    m_pendingProgress = position;
}

void TfrmMain::serviceWindow()
{
    if (m_pendingProgress >= 0 && ui->pb1->value() != m_pendingProgress)
        ui->pb1->setValue(std::min(m_pendingProgress, ui->pb1->maximum()));
    tbCBDet1.releaseReadLock();
    QCoreApplication::processEvents();
}

ContributorsChoice TfrmMain::contributorsChoice() const
{
    return ui->rbPeople->isChecked()           ? ContributorsChoice::People
           : ui->rbSelectedSynods->isChecked() ? ContributorsChoice::SelectedSynods
                                               : ContributorsChoice::AllSynods;
}

ExportRequest TfrmMain::gatherRequest()
{
    ExportRequest request;
    ExtractChoices &c = request.choices;
    c.from = ui->meFrom->date();
    c.to = ui->meTo->date();
    if (ui->rbSelectedFunds->isChecked())
        c.funds = FundNumbers(FSelectedFunds.texts(), tbCBTabl);
    c.contributors = contributorsChoice();
    c.synods = SynodIds(FSelectedSynods.texts(), m_organisations);
    c.organisationField = ui->cbField->currentIndex();
    return request;
}

ExtractBuilder &TfrmMain::builder()
{
    ExtractBuilder &b = m_job.builder();
    b.choices = gatherRequest().choices;
    b.beforeContributor = uiHook;
    b.progress = [this](int position, int maximum) { reportProgress(position, maximum); };
    return b;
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

void TfrmMain::BuildExtract()
{
    builder().Build();
}

void TfrmMain::btnExportClick()
{
    if (m_exporting)
        return;
    // Only Cancel and the progress to be seen.
    m_exporting = true;
    m_busy->setBusy(true);
    ui->lblSimpleText->setText(QStringLiteral("Building File"));
    ui->btnCancel->show();
    ui->pb1->show();
    ui->pb1->setValue(0);
    m_pendingProgress = 0;
    // However the export ends: the window as it was before.
    auto cleanUp = [&] {
        ui->pb1->setValue(0);
        ui->pb1->hide();
        ui->lblSimpleText->clear();
        ui->btnCancel->hide();
        m_pendingProgress = -1;
        m_exporting = false;
        m_busy->setBusy(false);
    };
    ExportResult result;
    try {
        ExportWindow observer(*this);
        result = m_job.run(gatherRequest(), observer);
    } catch (...) {
        cleanUp();
        throw;
    }
    // Once the file was to be delivered, the closing message comes before
    // the window is tidied; a Cancel while building ends without a word.
    if (result.phase == ExportObserver::Phase::Writing) {
        if (result.outcome == ExportResult::Outcome::Complete)
            inform(kExtractComplete);
        if (m_cancel.isSet())
            inform(kExtractCanceled);
    }
    cleanUp();
    if (result.phase == ExportObserver::Phase::Building && result.gaveUpWaiting)
        inform(kExtractCanceled);
    if (result.failure)
        std::rethrow_exception(result.failure);
}

void TfrmMain::showEvent(QShowEvent *event)
{
    // The date edits have taken the regional pattern in force by now.
    FitDateRange(*this, *ui->gbDateRange, *ui->meFrom, *ui->lblTo, *ui->meTo);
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
    if (m_exporting && watched != ui->btnCancel && BusyWindow::isInput(event->type())) {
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

#include "moc_Main.cpp"
