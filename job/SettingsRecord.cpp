/*
 * Reads and writes the settings row of awgerpt through three tables the caller owns, translating
 * between the stored ids and numbers and the names the window shows. Both directions go through
 * translateEntries, which drops entries that cannot be found. Save needs the lines of an earlier
 * Read, and it closes the reports table and resets those lines whatever happens, so each Save
 * needs a Read before it.
 */
#include "job/SettingsRecord.h"

#include "platform/Error.h"
#include "platform/MessageHost.h"

namespace {

// Replaces each entry by a field of the row that the lookup finds; an entry
// that is not found, or whose lookup fails, is dropped.
template <typename Lookup>
void translateEntries(QStringList &list, Lookup lookup)
{
    // i advances only when an entry is kept; after removeAt, the next entry has moved into slot i.
    qsizetype i = 0;
    while (i < list.size()) {
        std::optional<QString> replacement;
        try {
            replacement = lookup(list.at(i));
        } catch (const platform::Error &) {
            // Only platform::Error is caught here; any other exception leaves the loop and reaches
            // the caller.
            replacement.reset();
        }
        if (replacement) {
            list[i] = *replacement;
            ++i;
        } else {
            list.removeAt(i);
        }
    }
}

} // namespace

SettingsRecord::SettingsRecord(data::Table &reports, data::Table &organizations, data::Table &funds)
    : m_reports(reports), m_organizations(organizations), m_funds(funds)
{
}

std::optional<QStringList> SettingsRecord::Read()
{
    if (!m_reports.active())
        m_reports.open();
    if (!m_reports.findKey({kSettingsId}))
        return std::nullopt;
    return m_reports.fieldByName(QStringLiteral("ReportInformation")).memoLines();
}

void SettingsRecord::NamesFromIds(QStringList &synods, QStringList &funds)
{
    translateEntries(synods, [this](const QString &id) -> std::optional<QString> {
        if (!m_organizations.findKey({id}))
            return std::nullopt;
        return m_organizations.fieldByName(QStringLiteral("Name")).asString();
    });
    if (!m_funds.active())
        m_funds.open();
    translateEntries(funds, [this](const QString &number) -> std::optional<QString> {
        if (!m_funds.findKey({number}))
            return std::nullopt;
        return m_funds.fieldByName(QStringLiteral("Fund_Description")).asString();
    });
}

bool SettingsRecord::Save(std::optional<QStringList> &lines, ContributorsChoice contributors,
                          QStringList &synods, bool allFunds, QStringList &funds, int vuveItem)
{
    bool posted = false;
    try {
        if (!lines)
            throw platform::Error(QStringLiteral("The settings were never read."));
        // Translation is in place, so when a later step fails the caller's synods and funds
        // already hold ids and numbers.
        translateEntries(synods, [this](const QString &name) -> std::optional<QString> {
            if (!m_organizations.locate(QStringLiteral("Name"), name, true))
                return std::nullopt;
            return QString::number(m_organizations.fieldByName(QStringLiteral("OrgID")).asInteger());
        });
        if (!m_funds.active())
            m_funds.open();
        translateEntries(funds, [this](const QString &description) -> std::optional<QString> {
            if (!m_funds.locate(QStringLiteral("Fund_Description"), description, true))
                return std::nullopt;
            return QString::number(m_funds.fieldByName(QStringLiteral("Fund_Number")).asInteger());
        });
        *lines = QStringList{LineFromContributors(contributors), CommaText(synods),
                             allFunds ? QStringLiteral("1") : QStringLiteral("2"), CommaText(funds),
                             QString::number(vuveItem)};
        // allFunds is stored as "1" or "2", and AllFundsFromLine reads anything but "1" as
        // selected funds, so the line round-trips.
        if (!m_reports.active())
            m_reports.open();
        if (m_reports.findKey({kSettingsId})) {
            m_reports.edit();
        } else {
            m_reports.insert();
            m_reports.fieldByName(QStringLiteral("ID")).setAsInteger(kSettingsId);
            m_reports.fieldByName(QStringLiteral("Level")).setAsInteger(0);
            m_reports.fieldByName(QStringLiteral("ReportName")).setAsString(QStringLiteral("Tallyport"));
        }
        // Every line ends with CR LF, the last one too.
        m_reports.fieldByName(QStringLiteral("ReportInformation")).setMemoLines(*lines);
        m_reports.post();
        posted = true;
    } catch (const std::exception &) {
        // The record keeps its former content: drop the unposted change.
        try {
            // Only a table left in edit or insert state is cancelled; a failure while cancelling
            // is swallowed so that the box is still shown.
            if (m_reports.active() && m_reports.state() != data::TableState::Browse)
                m_reports.cancel();
        } catch (const std::exception &) {
        }
    }
    if (!posted) {
        // "Cound" is the message as the suite's users know it: keep the typo.
        platform::showMessage(platform::MessageKind::Plain, QStringLiteral("Tallyport"),
                              QStringLiteral("Cound Not Save Report."), platform::MessageButton::Ok);
    }
    try {
        // The table is closed on both paths; a failure here cannot change the result.
        m_reports.close();
    } catch (const std::exception &) {
    }
    // With the lines gone, the next Save refuses until the settings are read again.
    lines.reset();
    return posted;
}

QString SettingLine(const std::optional<QStringList> &lines, int line, const QString &def)
{
    // A negative or too large index gives the default, as does a record with fewer lines than
    // expected.
    if (!lines || line < 0 || line >= lines->size())
        return def;
    return lines->at(line);
}
