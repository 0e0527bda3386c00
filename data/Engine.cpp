/*
 * Implements the engine singleton, the sessions and the databases that tables open through, plus
 * password verification with libsodium's Argon2id. Each session enters a process-wide list when it
 * is constructed. Each database enters its session's list and tracks the table data sets attached
 * to it. Deactivating the engine closes every session's databases, and closing a database closes
 * its tables last-opened first. A session checks a table's verifier against its passwords and
 * remembers which password matched which verifier.
 */
#include "data/Engine.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <sodium.h>

#include <algorithm>

namespace data {

namespace {

QList<Session *> &sessionRegistry()
{
    // A plain list of raw pointers. Sessions add themselves when constructed and remove themselves
    // when destroyed, so each listed entry is live.
    static QList<Session *> sessions;
    return sessions;
}

bool sodiumReady()
{
    // sodium_init runs only once. A negative result means failure; 0 and 1 both count as ready.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

} // namespace

// Tables open many times in a run, so a verification must stay cheap; the
// passwords themselves live scrambled in the tool, the verifier only gates access.
constexpr unsigned long long kPwhashOpsLimit = 2;
// 8 MiB, that is 8388608 bytes per hash.
constexpr size_t kPwhashMemLimit = 8u * 1024u * 1024u;

QByteArray makePasswordVerifier(const QString &password)
{
    if (!sodiumReady())
        throw EngineError(ErrorKind::Other, QStringLiteral("The password library could not be initialised"));
    const QByteArray utf8 = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, utf8.constData(), static_cast<unsigned long long>(utf8.size()),
                              kPwhashOpsLimit, kPwhashMemLimit, crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw EngineError(ErrorKind::Other, QStringLiteral("Out of memory while making a password verifier"));
    return QByteArray(out);
}

// A table file is written by other programs, so its verifier may ask for any
// cost: one asking for gigabytes or hours would stall the tool on open. Only
// verifiers within a modest multiple of what the tool makes are tried.
bool verifierCostAcceptable(const QByteArray &verifier)
{
    static const QRegularExpression form(
        QStringLiteral(R"(^\$argon2id?\$v=19\$m=(\d{1,10}),t=(\d{1,10}),p=(\d{1,3})\$)"));
    const QRegularExpressionMatch m = form.match(QString::fromLatin1(verifier));
    if (!m.hasMatch())
        return false;
    const qulonglong memoryKiB = m.captured(1).toULongLong();
    const qulonglong passes = m.captured(2).toULongLong();
    // Limits are in the verifier's own units: memory may be at most 8 * 8388608 / 1024 = 65536
    // KiB, and at most 16 passes. So m=65536,t=16 passes and m=65537 fails. Parallelism is only
    // matched against the form, never compared with a limit.
    return memoryKiB <= 8 * kPwhashMemLimit / 1024 && passes <= 8 * kPwhashOpsLimit;
}

// ---------------------------------------------------------------- Engine

Engine &Engine::instance()
{
    static Engine engine;
    return engine;
}

void Engine::setActive(bool active)
{
    // Only going from active to inactive closes databases; activating just sets the flag.
    if (!active && m_active) {
        for (Session *session : Session::allSessions()) {
            const QList<Database *> databases = session->databases();
            // databases() returns a copy, so databases closing do not change the list this loop
            // walks.
            for (Database *db : databases)
                db->close();
        }
    }
    m_active = active;
}

// ---------------------------------------------------------------- Database

Database::Database(Session &session, const QString &databaseName, const QString &directory)
    : m_session(session), m_name(databaseName), m_directory(directory)
{
    // Database is a friend of Session, so it edits the session's list directly; the destructor
    // removes the entry again.
    m_session.m_databases.append(this);
}

Database::~Database()
{
    try {
        close();
    } catch (...) {
        // a destructor must not throw; closing tables releases files only
    }
    m_session.m_databases.removeAll(this);
}

void Database::setDatabaseName(const QString &name)
{
    close();
    m_name = name;
}

void Database::setDirectory(const QString &directory)
{
    close();
    m_directory = directory;
}

void Database::open()
{
    if (m_connected)
        return;
    const QFileInfo info(m_directory);
    if (m_directory.isEmpty() || !info.exists() || !info.isDir())
        throw EngineError(ErrorKind::MissingDatabase,
                          QStringLiteral("Database directory '%1' does not exist (database %2)")
                              .arg(QDir::toNativeSeparators(m_directory), m_name));
    // A directory needs both read and execute permission for its entries to be listed and reached.
    if (!info.isReadable() || !info.isExecutable())
        throw EngineError(ErrorKind::AccessDenied,
                          QStringLiteral("Database directory '%1' cannot be read (database %2)")
                              .arg(QDir::toNativeSeparators(m_directory), m_name));
    Engine::instance().setActive(true);
    m_connected = true;
}

void Database::close()
{
    // Nothing to do when disconnected with no tables attached. Tables still attached are closed
    // even on a disconnected database.
    if (!m_connected && m_tables.isEmpty())
        return;
    closeDataSets();
    m_connected = false;
}

void Database::closeDataSets()
{
    // Last opened, first closed. A table detaches itself while closing.
    while (!m_tables.isEmpty()) {
        DataSet *table = m_tables.constLast();
        table->close();
        // removeAll after close makes the loop end even if a table did not detach itself.
        m_tables.removeAll(table);
    }
}

void Database::attach(DataSet *table)
{
    if (!m_tables.contains(table))
        m_tables.append(table);
}

void Database::detach(DataSet *table)
{
    m_tables.removeAll(table);
}

// ---------------------------------------------------------------- Session

Session &Session::defaultSession()
{
    static Session session;
    return session;
}

Session::Session()
{
    sessionRegistry().append(this);
}

Session::~Session()
{
    sessionRegistry().removeAll(this);
}

QList<Session *> Session::allSessions()
{
    return sessionRegistry();
}

void Session::addPassword(const QString &password)
{
    if (!m_passwords.contains(password))
        m_passwords.append(password);
}

void Session::removePassword(const QString &password)
{
    m_passwords.removeAll(password);
    // Cached matches for the removed password are dropped as well, so it stops opening tables.
    for (auto it = m_verified.begin(); it != m_verified.end();) {
        if (it.value() == password)
            it = m_verified.erase(it);
        else
            ++it;
    }
}

Database *Session::findDatabase(const QString &databaseName) const
{
    const auto it = std::find_if(m_databases.cbegin(), m_databases.cend(), [&](Database *db) {
        return db->databaseName().compare(databaseName, Qt::CaseInsensitive) == 0;
    });
    return it == m_databases.cend() ? nullptr : *it;
}

bool Session::passwordMatches(const QByteArray &verifier)
{
    const auto known = m_verified.constFind(verifier);
    // A cached match counts only while its password is still among the session's passwords.
    if (known != m_verified.constEnd() && m_passwords.contains(known.value()))
        return true;
    if (!sodiumReady())
        throw EngineError(ErrorKind::Other, QStringLiteral("The password library could not be initialised"));
    // The cost check comes before any hashing, so a verifier that does not fit the form, or asks
    // too much, is refused without running Argon2.
    if (!verifierCostAcceptable(verifier))
        return false;
    // crypto_pwhash_str_verify wants the zero-terminated string form.
    const QByteArray hash = verifier + '\0';
    // Passwords are tried in the order they were added; the first one that verifies is cached
    // against this verifier.
    for (const QString &password : std::as_const(m_passwords)) {
        const QByteArray utf8 = password.toUtf8();
        if (crypto_pwhash_str_verify(hash.constData(), utf8.constData(),
                                     static_cast<unsigned long long>(utf8.size())) == 0) {
            m_verified.insert(verifier, password);
            return true;
        }
    }
    return false;
}

} // namespace data
