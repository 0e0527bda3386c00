#pragma once

// A table file opened with SQLite itself, as another program would: for what
// the data layer rightly refuses (a trigger that refuses rows, a lock held
// elsewhere).

#include "data/SqliteHandle.h"

#include <QFile>
#include <QString>

class RawTableFile {
public:
    explicit RawTableFile(const QString &file)
    {
        sqlite3 *db = nullptr;
        const int rc = sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        m_db.reset(db);
        if (rc != SQLITE_OK)
            m_db.reset();
    }

    bool isOpen() const { return m_db != nullptr; }

    // Runs the SQL; the empty string when it succeeded, else the failure.
    QString exec(const char *sql)
    {
        if (!m_db)
            return QStringLiteral("not open");
        char *error = nullptr;
        const int rc = sqlite3_exec(m_db.get(), sql, nullptr, nullptr, &error);
        QString message = QString::fromUtf8(error ? error : "");
        sqlite3_free(error);
        if (rc == SQLITE_OK)
            return {};
        return message.isEmpty() ? QStringLiteral("failed") : message;
    }

private:
    data::detail::ConnectionHandle m_db;
};

// Holds an exclusive lock on a table file for as long as it lives.
class FileLock {
public:
    explicit FileLock(const QString &file) : m_file(file)
    {
        m_locked = m_file.isOpen() && m_file.exec("BEGIN EXCLUSIVE").isEmpty();
    }
    ~FileLock()
    {
        if (m_locked)
            m_file.exec("ROLLBACK");
    }
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;
    bool locked() const { return m_locked; }

private:
    RawTableFile m_file;
    bool m_locked = false;
};
