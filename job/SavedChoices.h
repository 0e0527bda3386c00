#pragma once

// The choices a window opens with: its first state on an installation that
// has no settings record, or the choices of the record. A program without a
// window reads the same, to export what the window would.

#include "job/Organisations.h"
#include "job/SettingsLines.h"
#include "job/SettingsRecord.h"

#include <QStringList>
#include <optional>

struct SavedChoices {
    ContributorsChoice contributors = ContributorsChoice::People;
    QStringList synods;             // organisation names
    bool allFunds = true;
    QStringList funds;              // fund descriptions
    int organisationField = -1;     // the item of the VUVE field list; -1 when none is chosen

    // The choices the lines hold, the synods and funds still as the stored
    // ids and numbers. People always go by the envelope number (item 1).
    static SavedChoices fromLines(const QStringList &lines);

    // The record's choices with names for ids, or the first state when there
    // is no record: people, all funds, every organisation of the list among
    // the synods and no VUVE item. lines: what the record held, if anything.
    static SavedChoices load(SettingsRecord &record, const QList<Organisation> &organisations,
                             std::optional<QStringList> *lines = nullptr);
};
