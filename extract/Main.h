#pragma once

// Unit Main: the tool's main window. It holds the choices of an export (date
// range, funds, contributors, the organisation field that carries the VUVE
// number), restores them from the settings record when it opens and saves
// them there when it closes.

#include "data/Table.h"
#include "dialogs/StringList.h"
#include "job/ExportJob.h"
#include "job/ExtractClaim.h"
#include "job/Organisations.h"
#include "job/SettingsRecord.h"
#include "writers/CancelFlag.h"

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

// An organisation of the organisation list: its id and name.
class TTypeRecord : public ListObject {
public:
    TTypeRecord(qint32 orgId, const QString &name) : OrgID(orgId), Name(name) {}
    qint32 OrgID;
    QString Name;
};

namespace Ui {
class TfrmMain;
}
class BusyWindow;
class LockWaitIndicator;

class TfrmMain : public QWidget {
    Q_OBJECT
public:
    // The row of awgerpt that holds the saved choices.
    static constexpr qint32 kSettingsId = SettingsRecord::kSettingsId;

    // Creating the window runs FormCreate; a failure in it is shown in the
    // "Tallyport" error box and the window is created all the same.
    explicit TfrmMain(QWidget *parent = nullptr);
    // Runs FormDestroy: closes the tables and deletes the extract table.
    ~TfrmMain() override;

    // The controls are the form's own. The line of a lock wait, made here in
    // the hint's place (Label1), is named "lblLockWait" as they are named.

    // Table components, all through ZEL_DATA.
    data::Table tbOrg;            // aworname, primary index
    data::Table tblOrgLevel;      // aworlvl, byParentID
    data::Table tblFld;           // awgeflds, primary index
    data::Table tbCBTabl;         // AWCBTABL, primary index
    data::Table tbCBDet1;         // AWCBDET1, CBTax
    data::Table tblPeople;        // awpeindv, primary index
    data::Table tblRpt;           // awgerpt, primary index
    data::Table tbExtractTable;   // ExtractTable

    // Working lists. FOrganizations owns its TTypeRecord objects.
    StringList FOrganizations;
    StringList FSelectedSynods;
    StringList FSelectedFunds;

    // The lines of the settings record, from FormCreate until the settings
    // are saved; absent before FormCreate got as far as reading them.
    std::optional<QStringList> SettingsLines;

    // One settings line, or the default when there is no such line.
    QString GetSetting(int line, const QString &def) const;

    // Handlers under their form names.
    void FormCreate();
    void FormCloseQuery(bool &CanClose);
    void FormDestroy();
    void FormKeyPress(QChar &Key);
    void btnExitClick();
    void btnCancelClick();
    void FundsSelect();
    void SynodsSelect();
    void btnSelectFundsClick();
    void btnSelectSynodsClick();
    void btnExportClick();

    // The window's choices as an export request: the synods and funds its
    // lists name turned into OrgIDs and Fund_Numbers; no file yet (the save
    // dialog asks once the extract is built).
    ExportRequest gatherRequest();

    // Steps of the export, on the window's current choices, for those who
    // run them one at a time; btnExportClick runs the whole export job.
    // PrepareExport empties the extract table, selects Sort_Index, re-reads
    // the gift and fund tables and takes the funds into memory.
    void PrepareExport();
    // PrepareExport, then the builder of the chosen contributors, all in one
    // transaction on the extract table.
    void BuildExtract();
    void AddGiftsForContributor(const QString &familyNumber, const QString &congregationId,
                                qint32 individualNumber);

    // Runs before each contributor row of the builder and each record of the
    // writers: a ThrottledEventHook that runs serviceWindow every few
    // milliseconds. Tests put their own hook here.
    std::function<void()> uiHook;
    // What the hook does when it is time: shows the progress, gives back the
    // read lock the builder keeps on the gifts (so the suite can write
    // them) and processes the pending messages.
    void serviceWindow();
    // True while btnExportClick runs: then only Cancel acts.
    bool exporting() const { return m_exporting; }
    LockWaitIndicator &lockWait() { return *m_lockWait; }
    // The flag of this window's exports: set by Cancel, by a No to the
    // overwrite question and by leaving the save dialog; cleared when an
    // export starts; it keeps its value until then.
    CancelFlag &cancelFlag() { return m_cancel; }

    // The extract table: created empty and open in primary order when the
    // window opens (any table of that name left behind is deleted first);
    // closed and deleted when it is destroyed. Beside other running copies
    // of the tool the window claims a table of its own (ExtractClaim).
    void SetUpExtractTable();
    void RemoveExtractTable();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class ExportWindow;

    void freeOrganizations();
    void saveSettings();
    ContributorsChoice contributorsChoice() const;
    // The builder of the window's job, given the current choices, the UI
    // hook and the progress bar.
    ExtractBuilder &builder();
    // Progress as the export reports it: the maximum at once, the position
    // when the hook next services the window.
    void reportProgress(int position, int maximum);

    std::unique_ptr<Ui::TfrmMain> ui;
    std::unique_ptr<LockWaitIndicator> m_lockWait;
    // Busy for assistive technology while an export swallows the window's input.
    std::unique_ptr<BusyWindow> m_busy;
    bool m_saved = false;
    bool m_exporting = false;
    CancelFlag m_cancel;
    ExportJob m_job;
    ExtractClaim m_extractClaim;
    // The organisations of FOrganizations, as an export looks synods up in them.
    QList<Organisation> m_organisations;
    // Progress waiting to be shown by the UI hook (the writers report per row).
    int m_pendingProgress = -1;
};
