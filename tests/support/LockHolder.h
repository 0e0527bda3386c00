#pragma once

// Another program holding a table file's write lock, as a program of the
// suite would: a second process (table_peer) that takes an exclusive lock
// and keeps it until it is released or the holder goes. Tests that use it
// define TALLYPORT_TABLE_PEER as the helper's path.

#include <QByteArray>
#include <QProcess>
#include <QString>

class LockHolder {
public:
    explicit LockHolder(const QString &file)
    {
        m_peer.start(QStringLiteral(TALLYPORT_TABLE_PEER), {QStringLiteral("hold"), file});
        m_locked = m_peer.waitForReadyRead(10000) && m_peer.readLine().trimmed() == QByteArray("locked");
    }
    ~LockHolder() { release(); }
    LockHolder(const LockHolder &) = delete;
    LockHolder &operator=(const LockHolder &) = delete;

    bool locked() const { return m_locked; }

    // The other program gives the lock back and ends.
    void release()
    {
        if (m_peer.state() == QProcess::NotRunning)
            return;
        m_peer.closeWriteChannel();
        if (!m_peer.waitForFinished(10000))
            m_peer.kill();
        m_locked = false;
    }

private:
    QProcess m_peer;
    bool m_locked = false;
};
