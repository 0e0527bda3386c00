#pragma once

#include "platform/FileLock.h"

namespace data { class Table; }

#include <QString>

// Which extract table this copy of the tool works on. Several copies may run
// on one installation (two office computers, or a scheduled export beside a
// window), and each must build and write its own rows. A copy alone uses
// ExtractTable; beside other running copies it uses the first of
// ExtractTable2, ExtractTable3, ... that none of them holds.
//
// A copy holds its table for as long as it runs through a lock on a file of
// the same name with the extension ".lck" in the data folder; the system
// lets go of that lock when the copy ends, however it ends. So a table whose
// lock can be had was left by a copy that died: claiming removes those
// tables and their lock files, never one a running copy holds.
class ExtractClaim {
public:
    ExtractClaim();
    ~ExtractClaim();
    ExtractClaim(const ExtractClaim &) = delete;
    ExtractClaim &operator=(const ExtractClaim &) = delete;

    // Claims a table name in the data folder and removes what copies that
    // are gone left there. Where no lock file can be made (a folder the user
    // cannot write to), the plain name is used unclaimed: making the table
    // then fails with the engine's own words.
    void claim(const QString &directory);
    // The table claimed; ExtractTable before claim().
    const QString &tableName() const { return m_name; }
    bool claimed() const { return m_lock.isLocked(); }

    // Gives the name up, once the caller has deleted the table: the lock
    // file goes with it.
    void release();

    // The extract table, bound to its database, as a copy sets it up when it
    // starts: claimed (when not yet), any table of the claimed name deleted,
    // created afresh from the catalogue's definition and opened, in primary
    // order.
    void setUpTable(data::Table &table);
    // Closes and deletes the table, then gives the name up.
    void removeTable(data::Table &table);

    // The table name of a slot: 1 is ExtractTable, n is ExtractTable<n>.
    static QString slotName(int slot);

private:
    void removeAbandoned(const QString &directory);

    platform::FileLock m_lock;
    QString m_name;
};
