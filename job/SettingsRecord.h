#pragma once

// The settings record: the row of awgerpt whose memo holds the lines of the
// saved choices (SettingsLines.h reads and writes each line). The record
// keeps synods by organisation id and funds by fund number; the window
// works with their names and descriptions.

#include "data/Table.h"
#include "job/SettingsLines.h"

#include <QString>
#include <QStringList>
#include <optional>

class SettingsRecord {
public:
    // The row of awgerpt that holds the saved choices.
    static constexpr qint32 kSettingsId = 20003;

    // reports: awgerpt on its primary index; organizations: aworname and
    // funds: AWCBTABL, both on their primary index, for the translations.
    SettingsRecord(data::Table &reports, data::Table &organizations, data::Table &funds);

    // The record's lines, or nothing when there is no record. Opens the
    // reports table when it is closed.
    std::optional<QStringList> Read();

    // Stored organisation ids back to names and fund numbers back to
    // descriptions, in place; entries that are not found are dropped.
    void NamesFromIds(QStringList &synods, QStringList &funds);

    // Saves the choices when the record was read (lines holds what was read;
    // absent, nothing can be saved): the synod names and fund descriptions
    // are turned into ids and numbers in place (the first organisation or
    // fund of that name; entries not found are dropped) and written as the
    // record's lines, creating the record when there is none. When anything
    // fails the record keeps its former content and a box says so. The
    // reports table is closed and the lines are dropped either way. True
    // when the record was written.
    bool Save(std::optional<QStringList> &lines, ContributorsChoice contributors, QStringList &synods,
              bool allFunds, QStringList &funds, int vuveItem);

private:
    data::Table &m_reports;
    data::Table &m_organizations;
    data::Table &m_funds;
};

// One settings line, or the default when there is no such line.
QString SettingLine(const std::optional<QStringList> &lines, int line, const QString &def);
