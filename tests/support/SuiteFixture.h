#pragma once

// A tiny suite installation in a temporary folder, with the connection module
// pointed at it, and small helpers to read and change its tables.

#include "DemoSuite.h"
#include "PristineSuite.h"
#include "connect/CustomConnect.h"
#include "data/Catalogue.h"
#include "data/Table.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

class SuiteFixture {
public:
    // Writes the installation (the gifts run up to `today`; -1 gifts takes
    // the tiny size's count) and connects.
    bool setUp(const QDate &today = QDate(2024, 3, 15), int gifts = -1)
    {
        m_dir = std::make_unique<QTemporaryDir>();
        if (!m_dir->isValid())
            return false;
        // Written once a program, copied for every fixture.
        install = PristineSuite::of(today, gifts).copyTo(m_dir->filePath(QStringLiteral("suite")));
        install.applyEnvironment();
        return GetConnection() != nullptr;
    }

    // As setUp, in place of the installation this one held, with the
    // connection pointed at the new data folder: the connection is made once
    // a program and otherwise stays where the first installation put it.
    // The old installation goes once the new one is in use.
    bool setUpConnected(const QDate &today = QDate(2024, 3, 15), int gifts = -1)
    {
        SuiteFixture fresh;
        if (!fresh.setUp(today, gifts))
            return false;
        GetConnection()->DBISAMDatabase.setDirectory(fresh.install.peopleDataDirectory);
        *this = std::move(fresh);
        return true;
    }

    QString dataFile(const QString &table) const
    {
        return QDir(install.peopleDataDirectory).filePath(table + QStringLiteral(".zeldat"));
    }

    // Runs f on the named table, opened through ZEL_DATA, and closes it again.
    static void withTable(const QString &name, const std::function<void(data::Table &)> &f,
                          const QString &index = {})
    {
        data::Table t;
        data::catalogue::bindToData(t, name.toLatin1().constData(),
                                    index.isEmpty() ? nullptr : index.toLatin1().constData());
        t.open();
        f(t);
        t.close();
    }

    DemoSuite::Installation install;

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};
