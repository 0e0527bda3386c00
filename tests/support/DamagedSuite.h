#pragma once

// Damages a table of a suite installation the way a disk or a careless
// copy would, and takes the fingerprint of every file of the installation,
// so a test can show that the tool wrote into none of them.

#include "RawTableFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QString>

namespace damage {

enum class Kind {
    Garbage,                // the bytes of something that is not a table file
    Truncated,              // cut off in the middle
    ZeroLength,             // nothing left in it
    Directory,              // a folder of the same name in the file's place
    CatalogueContradicts,   // the catalogue names a field the records lack
};

// Damages the table file; the empty text when it was done, else what failed.
inline QString apply(const QString &file, Kind kind)
{
    QFile f(file);
    switch (kind) {
    case Kind::Garbage: {
        QByteArray bytes(8192, '\0');
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char((i * 7919 + 13) % 251);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            return f.errorString();
        return {};
    }
    case Kind::Truncated:
        return f.resize(f.size() / 2 + 100) ? QString() : f.errorString();
    case Kind::ZeroLength:
        return f.resize(0) ? QString() : f.errorString();
    case Kind::Directory:
        if (!f.remove())
            return f.errorString();
        return QDir().mkdir(file) ? QString() : QStringLiteral("cannot make the folder");
    case Kind::CatalogueContradicts: {
        RawTableFile raw(file);
        return raw.exec("UPDATE zel_fields SET name = name || '_Gone' "
                        "WHERE position = (SELECT max(position) FROM zel_fields)");
    }
    }
    return QStringLiteral("unknown damage");
}

// Every file and folder under root, by its path relative to root: the
// SHA-256 of a file's bytes, "folder" for a folder. `ignore` names files the
// tool may make and remove of its own (its extract table).
inline QMap<QString, QByteArray> fingerprint(const QString &root, const QString &ignore = {})
{
    QMap<QString, QByteArray> out;
    const QDir base(root);
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = base.relativeFilePath(path);
        if (!ignore.isEmpty() && QFileInfo(path).fileName().startsWith(ignore, Qt::CaseInsensitive))
            continue;
        if (QFileInfo(path).isDir()) {
            out.insert(relative, QByteArray("folder"));
            continue;
        }
        QFile f(path);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        if (!f.open(QIODevice::ReadOnly) || !hash.addData(&f))
            out.insert(relative, QByteArray("unreadable"));
        else
            out.insert(relative, hash.result().toHex());
    }
    return out;
}

// The paths whose fingerprint differs, appeared or went.
inline QStringList changes(const QMap<QString, QByteArray> &before, const QMap<QString, QByteArray> &after)
{
    QStringList out;
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        if (after.value(it.key()) != it.value())
            out << it.key();
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        if (!before.contains(it.key()))
            out << it.key() + QStringLiteral(" (new)");
    return out;
}

} // namespace damage
