#include "job/ExtractBuilder.h"

#include "data/Catalogue.h"
#include "data/OrderedLoad.h"
#include "data/Transaction.h"
#include "writers/ThrottledEventHook.h"

#include <QCoreApplication>
#include <QScopeGuard>

namespace {

constexpr int kCongregationIdSize = 30;
constexpr int kProjectCodeSize = 25;

data::Field *boundField(data::Table &table, const char *name)
{
    const QString n = QString::fromLatin1(name);
    table.fieldByName(n);   // raises the engine's error naming a missing field
    return table.findField(n);
}

// Posted_Flag read as text is exactly "1"; read without making a string,
// as it is read for every gift line of the range.
bool postedAlready(const data::Field &flag)
{
    std::string_view bytes;
    data::Field::AsciiScratch scratch;
    if (flag.asciiText(&bytes, scratch))
        return bytes == "1";
    return flag.asString() == QLatin1String("1");
}

} // namespace

// The fields the gift loop reads and writes, looked up once per export.
struct ExtractBuilder::GiftFields {
    GiftFields(data::Table &gifts, data::Table &extract)
        : postedFlag(boundField(gifts, "Posted_Flag"))
        , fundNumber(boundField(gifts, "Fund_Number"))
        , postedDate(boundField(gifts, "Posted_Date"))
        , fundAmount(boundField(gifts, "Fund_Amount"))
        , congregationId(boundField(extract, "Congregation ID"))
        , projectDescription(boundField(extract, "Project Description"))
        , giftDate(boundField(extract, "Gift Date"))
        , giftAmount(boundField(extract, "Gift Amount"))
    {
    }
    data::Field *postedFlag;
    data::Field *fundNumber;
    data::Field *postedDate;
    data::Field *fundAmount;
    data::Field *congregationId;
    data::Field *projectDescription;
    data::Field *giftDate;
    data::Field *giftAmount;
};

ExtractBuilder::ExtractBuilder(const ExportTables &tables, CancelFlag &cancel)
    : m_tables(tables), m_cancel(cancel)
{
    data::Table &gifts = m_tables.gifts;
    beforeContributor = ThrottledEventHook(ThrottledEventHook::kIntervalMs, [&gifts] {
        gifts.releaseReadLock();
        QCoreApplication::processEvents();
    });
}

ExtractBuilder::~ExtractBuilder() = default;

QString ExtractBuilder::ProjectCode(const QString &fundCode, const QString &fundDescription)
{
    const qsizetype c = fundCode.size();
    const qsizetype l = fundDescription.size();
    const QChar hyphen(u'-');
    QString code;
    if (c == 2 || c == 7)
        code = fundCode;
    // The windows end before the description's last character.
    else if (l > 4 && fundDescription.mid(l - 5, 4).contains(hyphen))
        code = fundDescription.right(2);
    else if (l > 9 && fundDescription.mid(l - 10, 9).contains(hyphen))
        code = fundDescription.right(7);
    else
        code = fundCode;
    return code.left(kProjectCodeSize);
}

QString ExtractBuilder::CongregationField(int organisationField)
{
    switch (organisationField) {
    case 1: return QStringLiteral("EnvNbr");
    case 2: return QStringLiteral("Field1");
    case 3: return QStringLiteral("Field2");
    case 4: return QStringLiteral("Field3");
    case 5: return QStringLiteral("Field4");
    case 6: return QStringLiteral("Field5");
    default: return QStringLiteral("Pin");
    }
}

void ExtractBuilder::PrepareExport()
{
    data::Table &extract = m_tables.extract;
    data::Table &gifts = m_tables.gifts;
    data::Table &funds = m_tables.funds;
    if (extract.exists()) {
        extract.close();
        extract.emptyTable();
        extract.setIndexName(QString::fromLatin1(data::catalogue::kSortIndex));
        extract.open();
    }
    // What other users of the suite changed since the tables were opened.
    if (!gifts.active())
        gifts.open();
    gifts.refresh();
    if (!funds.active())
        funds.open();
    funds.refresh();

    m_giftFields = std::make_unique<GiftFields>(gifts, extract);
    m_rows = 0;
    m_total = {};

    // The funds once into memory: a look-up per gift line then costs no query.
    m_funds.clear();
    data::Field number = funds.fieldByName(QStringLiteral("Fund_Number"));
    data::Field code = funds.fieldByName(QStringLiteral("Fund_Code"));
    data::Field description = funds.fieldByName(QStringLiteral("Fund_Description"));
    funds.first();
    while (!funds.eof()) {
        FundRow fund;
        const QString text = description.asString();
        fund.projectCode = ProjectCode(code.asString(), text);
        const qint32 fundNumber = number.asInteger();
        fund.selected = !choices.funds || choices.funds->contains(fundNumber);
        m_funds.insert(fundNumber, fund);
        funds.next();
    }
}

void ExtractBuilder::AddGiftsForContributor(const QString &familyNumber,
                                            const QString &congregationId, qint32 individualNumber)
{
    data::Table &gifts = m_tables.gifts;
    data::Table &extract = m_tables.extract;
    if (!m_giftFields)
        m_giftFields = std::make_unique<GiftFields>(gifts, extract);
    const GiftFields &f = *m_giftFields;
    const QString congregation = congregationId.left(kCongregationIdSize);
    // One key-range seek on CBTax, both ends included.
    gifts.setRange({familyNumber, individualNumber, choices.from},
                   {familyNumber, individualNumber, choices.to});
    gifts.first();
    while (!gifts.eof()) {
        if (m_cancel.isSet())
            return;
        if (!postedAlready(*f.postedFlag)) {
            const auto fund = m_funds.constFind(f.fundNumber->asInteger());
            if (fund != m_funds.constEnd() && fund->selected) {
                // A row that cannot be stored ends the export with the failure:
                // dropping it would report an incomplete file as complete.
                try {
                    extract.append();
                    f.congregationId->setAsString(congregation);
                    f.projectDescription->setAsString(fund->projectCode);
                    f.giftDate->setAsDate(f.postedDate->asDate());
                    // A null amount read as currency is 0, and 0 is what the files show.
                    const data::Currency amount = f.fundAmount->asCurrency();
                    f.giftAmount->setAsCurrency(amount);
                    if (m_load)
                        m_load->post();
                    else
                        extract.post();
                    ++m_rows;
                    m_total.raw += amount.raw;
                } catch (...) {
                    if (extract.state() != data::TableState::Browse)
                        extract.cancel();
                    throw;
                }
            }
        }
        gifts.next();
    }
}

// Reports the contributor and runs the hook; false when the export is to stop.
bool ExtractBuilder::contributorStarts(int position, int maximum)
{
    if (m_cancel.isSet())
        return false;
    if (progress)
        progress(position, maximum);
    if (beforeContributor)
        beforeContributor();
    return !m_cancel.isSet();
}

void ExtractBuilder::BuildFromOrganizations()
{
    data::Table &orgs = m_tables.organizations;
    const bool onlySelected = choices.contributors == ContributorsChoice::SelectedSynods;
    const QList<qint32> &synodIds = choices.synods;
    if (!orgs.active())
        orgs.open();
    orgs.refresh();
    const int maximum = orgs.recordCount() + 1;
    if (progress)
        progress(0, maximum);
    orgs.first();
    const data::Field orgId = orgs.fieldByName(QStringLiteral("OrgID"));
    const data::Field parentId = orgs.fieldByName(QStringLiteral("ParentID"));
    const data::Field familyNumber = orgs.fieldByName(QStringLiteral("Family_Number"));
    const data::Field congregation = orgs.fieldByName(CongregationField(choices.organisationField));
    // Every organisation in OrgID order; with selected synods only the synods
    // themselves and the organisations whose parent is one of them.
    for (int position = 1; !orgs.eof(); ++position) {
        if (!contributorStarts(position, maximum))
            return;
        if (onlySelected) {
            const qint32 own = orgId.asInteger();
            const qint32 parent = parentId.asInteger();
            bool belongs = false;
            for (qint32 id : std::as_const(synodIds)) {
                if (own == id || parent == id) {
                    belongs = true;
                    break;
                }
            }
            if (!belongs) {
                orgs.next();
                continue;
            }
        }
        // In the synod choices an organisation's gifts are those of its
        // family number under individual number 1.
        AddGiftsForContributor(familyNumber.asString(), congregation.asString(), 1);
        orgs.next();
    }
}

void ExtractBuilder::BuildFromPeople()
{
    data::Table &people = m_tables.people;
    if (!people.active())
        people.open();
    people.refresh();
    const int maximum = people.recordCount() + 1;
    if (progress)
        progress(0, maximum);
    people.first();
    const data::Field individual = people.fieldByName(QStringLiteral("Individual_Number"));
    const data::Field envelope = people.fieldByName(QStringLiteral("Envelope_Number"));
    const data::Field family = people.fieldByName(QStringLiteral("Family_Number"));
    // Every person, under the envelope number as the congregation id.
    for (int position = 1; !people.eof(); ++position) {
        if (!contributorStarts(position, maximum))
            return;
        AddGiftsForContributor(family.asString(), envelope.asString(), individual.asInteger());
        people.next();
    }
}

void ExtractBuilder::Build()
{
    PrepareExport();
    // One transaction for the whole extract: a commit per row would make a
    // large export take minutes.
    data::Transaction transaction(m_tables.extract);
    // Nobody reads the extract before the build ends: the rows are stored
    // then, sorted, so that Sort_Index grows at its end instead of being
    // sorted afterwards.
    data::OrderedLoad load(m_tables.extract);
    m_load = &load;
    const auto unload = qScopeGuard([this] { m_load = nullptr; });
    {
        // A read lock on the gifts per contributor would cost a fifth of the
        // build: keep it from one run of beforeContributor to the next instead.
        m_tables.gifts.setHoldReadLock(true);
        const auto unhold = qScopeGuard([this] { m_tables.gifts.setHoldReadLock(false); });
        if (choices.contributors == ContributorsChoice::People)
            BuildFromPeople();
        else
            BuildFromOrganizations();
    }
    load.finish();
    transaction.commit();
}
