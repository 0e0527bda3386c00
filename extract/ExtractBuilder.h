#pragma once

// The extract builder: the gift lines of the chosen contributors, funds and
// dates, one extract row each, into the extract table.

#include "data/Table.h"
#include "dialogs/StringList.h"
#include "extract/SettingsLines.h"
#include "writers/CancelFlag.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// An organisation of the organisation list: its id and name.
class TTypeRecord : public ListObject {
public:
    TTypeRecord(qint32 orgId, const QString &name) : OrgID(orgId), Name(name) {}
    qint32 OrgID;
    QString Name;
};

// What an extract is to hold.
struct ExtractChoices {
    // Posted dates from and to, both included.
    QDate from;
    QDate to;
    // All funds, or only those whose description is among selectedFunds
    // (compared without regard to case).
    bool allFunds = true;
    QStringList selectedFunds;
    // Whose gifts: every organisation, the selected synods (by name) and the
    // organisations one level below them, or every person.
    ContributorsChoice contributors = ContributorsChoice::People;
    QStringList selectedSynods;
    // The item of the organisation field list whose aworname field carries
    // the congregation id of an organisation (see CongregationField).
    int organisationField = 0;
};

class ExtractBuilder {
public:
    // The table components the builder works on; their owner binds them to
    // the data alias and keeps them. The extract table must exist.
    struct Tables {
        data::Table &organizations;   // aworname
        data::Table &people;          // awpeindv
        data::Table &funds;           // AWCBTABL
        data::Table &gifts;           // AWCBDET1 on CBTax
        data::Table &extract;         // ExtractTable
    };

    // organizationList: the organisations a selected synod's name is looked
    // up in (an entry's object is its TTypeRecord); it is read at each build.
    ExtractBuilder(const Tables &tables, const StringList &organizationList, CancelFlag &cancel);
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
    // transaction on the extract. Rows added before a cancel stay.
    void Build();

    // Empties the extract and selects Sort_Index, re-reads the gifts and
    // funds, and takes the funds into memory with their project codes.
    void PrepareExport();
    void BuildFromOrganizations();
    void BuildFromPeople();
    // The contributor's gifts of the date range: every line not posted of a
    // chosen fund becomes an extract row. A row that cannot be stored raises.
    void AddGiftsForContributor(const QString &familyNumber, const QString &congregationId,
                                qint32 individualNumber);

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

    Tables m_tables;
    const StringList &m_organizationList;
    CancelFlag &m_cancel;
    // The funds of the running export, by Fund_Number.
    QHash<qint32, FundRow> m_funds;
    std::unique_ptr<GiftFields> m_giftFields;
};
