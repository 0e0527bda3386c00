/*
 * Gives each running copy of the program its own extract table by slot. Slot 1 is the base name
 * and slots 2 to 99 append their number. A slot is held by a lock on a .lck file beside the table.
 * claim takes the first slot whose lock it gets, then deletes the tables of slots that no running
 * copy holds; setUpTable recreates the claimed table empty from the catalogue definition, and
 * removeTable and release give the slot back.
 */
#include "job/ExtractClaim.h"

#include "data/Catalogue.h"
#include "data/Table.h"

#include <QDir>
#include <QSet>

namespace {

constexpr int kMostSlots = 99;
const QString kLockExtension = QStringLiteral(".lck");

QString lockFile(const QString &directory, const QString &table)
{
    return QDir(directory).filePath(table + kLockExtension);
}

// The slot a file of the folder belongs to, or 0 for a file of no slot.
int slotOf(const QString &fileName)
{
    const QString base = QString::fromLatin1(data::catalogue::kExtractTable);
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot < 0 || !fileName.startsWith(base, Qt::CaseInsensitive))
        return 0;
    const QString extension = fileName.mid(dot);
    if (extension.compare(kLockExtension, Qt::CaseInsensitive) != 0
        && extension.compare(data::Engine::instance().dataExtension(), Qt::CaseInsensitive) != 0)
        return 0;
    // For the base name followed by 3 and the lock extension, number is "3" and the slot is 3;
    // "03" fails the round-trip check, and "1" or "100" are out of range, so those files belong to
    // no slot.
    const QString number = fileName.mid(base.size(), dot - base.size());
    if (number.isEmpty())
        return 1;
    bool ok = false;
    const int slot = number.toInt(&ok);
    return ok && slot >= 2 && slot <= kMostSlots && number == QString::number(slot) ? slot : 0;
}

// Deletes a slot's table when it is a table file; anything else stays.
void deleteTable(const QString &directory, const QString &table)
{
    data::Table t;
    t.setDatabaseName(directory);
    t.setTableName(table);
    try {
        if (t.exists())
            t.deleteTable();
    } catch (const data::EngineError &) {
        // Damaged, or held by the engine: the next copy that claims the
        // name deletes it or says why it cannot.
    }
}

} // namespace

ExtractClaim::ExtractClaim() : m_name(QString::fromLatin1(data::catalogue::kExtractTable)) {}

ExtractClaim::~ExtractClaim() = default;

QString ExtractClaim::slotName(int slot)
{
    const QString base = QString::fromLatin1(data::catalogue::kExtractTable);
    return slot <= 1 ? base : base + QString::number(slot);
}

void ExtractClaim::claim(const QString &directory)
{
    release();
    for (int slot = 1; slot <= kMostSlots; ++slot) {
        const QString name = slotName(slot);
        // A slot held by another copy is skipped; Failed means no lock can be taken here, so the
        // search stops and the base name is used.
        const auto outcome = m_lock.tryLock(lockFile(directory, name), true);
        if (outcome == platform::FileLock::Outcome::Locked) {
            m_name = name;
            removeAbandoned(directory);
            return;
        }
        if (outcome == platform::FileLock::Outcome::Failed)
            break;
    }
    // Reached as well when all 99 slots are held.
    m_name = slotName(1);
}

void ExtractClaim::removeAbandoned(const QString &directory)
{
    QSet<int> found;
    const QStringList names = QDir(directory).entryList(
        {QString::fromLatin1(data::catalogue::kExtractTable) + u'*'}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names)
        if (const int slot = slotOf(name))
            found.insert(slot);
    for (const int slot : std::as_const(found)) {
        const QString name = slotName(slot);
        if (name == m_name)
            continue;
        platform::FileLock abandoned;
        // Getting the lock shows that no copy holds the slot; it is kept until the table is
        // deleted, so no other copy can claim the slot in between.
        if (abandoned.tryLock(lockFile(directory, name), true) != platform::FileLock::Outcome::Locked)
            continue;   // a running copy's
        deleteTable(directory, name);
        abandoned.removeAndRelease();
    }
}

void ExtractClaim::setUpTable(data::Table &table)
{
    if (table.active())
        table.close();
    if (!claimed())
        claim(table.directory());
    table.setTableName(m_name);
    // An earlier table of this name is deleted, so that the new one starts empty with the current
    // definition.
    if (table.exists())
        table.deleteTable();
    table.setIndexName(QString());
    data::TableDef definition = data::catalogue::extractTable();
    definition.name = m_name;
    table.createTable(definition);
    table.open();
}

void ExtractClaim::removeTable(data::Table &table)
{
    table.close();
    if (table.exists())
        table.deleteTable();
    release();
}

void ExtractClaim::release()
{
    m_lock.removeAndRelease();
}
