/*
 * Builds SavedChoices from the settings record's lines, each line taking its own default when the
 * record is shorter. load() gives the first state when there is no record, and otherwise turns the
 * stored ids and numbers into names through the record.
 */
#include "job/SavedChoices.h"

SavedChoices SavedChoices::fromLines(const QStringList &lines)
{
    const std::optional<QStringList> read(lines);
    SavedChoices c;
    c.contributors = ContributorsFromLine(SettingLine(read, 0, QStringLiteral("2")));
    c.synods = ReadCommaText(SettingLine(read, 1, QString()));
    c.allFunds = AllFundsFromLine(SettingLine(read, 2, QStringLiteral("1")));
    c.funds = ReadCommaText(SettingLine(read, 3, QString()));
    c.organisationField = c.contributors == ContributorsChoice::People
                              ? 1
                              : VuveItemFromLine(SettingLine(read, 4, QStringLiteral("0")));
    return c;
}

SavedChoices SavedChoices::load(SettingsRecord &record, const QList<Organisation> &organisations,
                                std::optional<QStringList> *lines)
{
    const std::optional<QStringList> read = record.Read();
    if (lines)
        *lines = read;
    if (!read) {
        SavedChoices first;
        first.synods = OrganisationNames(organisations);
        return first;
    }
    SavedChoices c = fromLines(*read);
    record.NamesFromIds(c.synods, c.funds);
    return c;
}
