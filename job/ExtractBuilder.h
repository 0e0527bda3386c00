#pragma once

// The extract builder: the gift lines of the chosen contributors, funds and
// dates, one extract row each, into the extract table.

#include "data/Table.h"
#include "job/ExportTables.h"
#include "job/SettingsLines.h"
#include "writers/CancelFlag.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace data {
class OrderedLoad;
}

// What an extract is to hold.
struct ExtractChoices {
    // Posted dates from and to, both included.
    QDate from;
    QDate to;
    // Every fund, or only these Fund_Numbers.
    std::optional<QSet<qint32>> funds;
    // Whose gifts: every organisation, the selected synods and the
    // organisations one level below them, or every person.
    ContributorsChoice contributors = ContributorsChoice::People;
    // The OrgIDs of the selected synods.
    QList<qint32> synods;
    // The item of the organisation field list whose aworname field carries
    // the congregation id of an organisation (see CongregationField).
    int organisationField = 0;
};

class ExtractBuilder {
public:
    // The extract table of the tables must exist.
    ExtractBuilder(const ExportTables &tables, CancelFlag &cancel);
    ~ExtractBuilder();
    ExtractBuilder(const ExtractBuilder &) = delete;
    ExtractBuilder &operator=(const ExtractBuilder &) = delete;

    ExtractChoices choices;

    // Runs before each contributor. By default a ThrottledEventHook that
    // gives back the gifts' read lock and processes the pending events; a
    // replacement must give the lock back as often (releaseReadLock).
    std::function<void()> beforeContributor;
    // Optional: (0, contributors + 1) once the contributors are counted, then
    // (n, contributors + 1) before the n-th of them.
    std::function<void(int position, int maximum)> progress;

    // PrepareExport, then the contributors of the choices, all in one
    // transaction on the extract. Rows added before a cancel stay. The rows
    // are gathered and stored once the contributors are done, in the order
    // of Sort_Index: their Record_IDs follow that order.
    void Build();

    // Empties the extract and selects Sort_Index, re-reads the gifts and
    // funds, and takes the funds into memory with their project codes.
    void PrepareExport();
    void BuildFromOrganizations();
    void BuildFromPeople();
    // The contributor's gifts of the date range: every line not posted of a
    // chosen fund becomes an extract row (stored at once when called outside
    // Build). A row that cannot be stored raises.
    void AddGiftsForContributor(const QString &familyNumber, const QString &congregationId,
                                qint32 individualNumber);

    // What the last build added: its rows and their total amount.
    int rowsAdded() const { return m_rows; }
    data::Currency totalAdded() const { return m_total; }

    // The project code of a fund, cut to the extract's 25 characters.
    static QString ProjectCode(const QString &fundCode, const QString &fundDescription);
    // The aworname field that carries the congregation id for an item of the
    // organisation field list.
    static QString CongregationField(int organisationField);

private:
    struct GiftFields;
    struct FundRow {
        QString projectCode;
        bool selected = true;
    };

    bool contributorStarts(int position, int maximum);

    ExportTables m_tables;
    CancelFlag &m_cancel;
    int m_rows = 0;
    data::Currency m_total;
    // The funds of the running export, by Fund_Number.
    QHash<qint32, FundRow> m_funds;
    std::unique_ptr<GiftFields> m_giftFields;
    // Where Build gathers the rows; null outside it.
    data::OrderedLoad *m_load = nullptr;
};
