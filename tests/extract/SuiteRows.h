#pragma once

// Rows added to the tables of a suite installation through the data layer,
// and raw SQL on a table file for what the data layer rightly refuses.

#include "data/Catalogue.h"
#include "RawTableFile.h"
#include "SuiteFixture.h"

#include <QDebug>
#include <functional>

namespace suiterows {

inline const QString kGifts = QString::fromLatin1(data::catalogue::kGifts);
inline const QString kFunds = QString::fromLatin1(data::catalogue::kFunds);
inline const QString kPeople = QString::fromLatin1(data::catalogue::kPeople);
inline const QString kOrgs = QString::fromLatin1(data::catalogue::kOrganizations);

inline void emptyTable(const QString &name)
{
    SuiteFixture::withTable(name, [](data::Table &t) { t.emptyTable(); });
}

inline void addFund(qint32 number, const QString &code, const QString &description)
{
    SuiteFixture::withTable(kFunds, [&](data::Table &t) {
        t.append();
        t.fieldByName(QStringLiteral("Fund_Number")).setAsInteger(number);
        t.fieldByName(QStringLiteral("Fund_Code")).setAsString(code);
        t.fieldByName(QStringLiteral("Fund_Description")).setAsString(description);
        t.post();
    });
}

// amount: a string like "20.50", or empty for a null amount.
inline void addGift(const QString &family, qint32 individual, const QDate &date, qint32 fund,
                    const QString &amount, const QString &flag = {})
{
    static qint32 nextId = 500000;
    SuiteFixture::withTable(kGifts, [&](data::Table &t) {
        t.append();
        t.fieldByName(QStringLiteral("Detail_ID")).setAsInteger(++nextId);
        t.fieldByName(QStringLiteral("Family_Number")).setAsString(family);
        t.fieldByName(QStringLiteral("Individual_Number")).setAsInteger(individual);
        t.fieldByName(QStringLiteral("Posted_Date")).setAsDate(date);
        t.fieldByName(QStringLiteral("Fund_Number")).setAsInteger(fund);
        if (!amount.isEmpty())
            t.fieldByName(QStringLiteral("Fund_Amount")).setAsString(amount);
        t.fieldByName(QStringLiteral("Posted_Flag")).setAsString(flag);
        t.post();
    });
}

inline void addPerson(const QString &family, qint32 individual, const QString &envelope)
{
    SuiteFixture::withTable(kPeople, [&](data::Table &t) {
        t.append();
        t.fieldByName(QStringLiteral("Family_Number")).setAsString(family);
        t.fieldByName(QStringLiteral("Individual_Number")).setAsInteger(individual);
        t.fieldByName(QStringLiteral("Envelope_Number")).setAsString(envelope);
        t.post();
    });
}

// An organisation whose congregation-id fields read <field><tag>: PS, ES, 1S .. 5S.
inline void addOrg(qint32 id, const QString &tag, qint32 level, qint32 parent)
{
    SuiteFixture::withTable(kOrgs, [&](data::Table &t) {
        t.append();
        t.fieldByName(QStringLiteral("OrgID")).setAsInteger(id);
        t.fieldByName(QStringLiteral("Name")).setAsString(QStringLiteral("Org ") + tag);
        t.fieldByName(QStringLiteral("LevelID")).setAsInteger(level);
        t.fieldByName(QStringLiteral("ParentID")).setAsInteger(parent);
        t.fieldByName(QStringLiteral("Family_Number")).setAsString(QStringLiteral("F") + tag);
        t.fieldByName(QStringLiteral("Pin")).setAsString(QStringLiteral("P") + tag);
        t.fieldByName(QStringLiteral("EnvNbr")).setAsString(QStringLiteral("E") + tag);
        for (int k = 1; k <= 5; ++k)
            t.fieldByName(QStringLiteral("Field%1").arg(k)).setAsString(QString::number(k) + tag);
        t.post();
    });
}

// Runs the SQL on a table file; the empty string when it succeeded, else the failure.
inline QString execOnFile(const QString &file, const char *sql)
{
    RawTableFile raw(file);
    if (!raw.isOpen())
        return QStringLiteral("cannot open ") + file;
    return raw.exec(sql);
}

// Writes as another program of the suite would, without waiting for a lock;
// true when the write got through.
inline bool otherProgramWrites(const std::function<void()> &write)
{
    data::Engine::instance().setLockSettings({0, 1});
    bool done = true;
    try {
        write();
    } catch (const data::EngineError &e) {
        done = false;
        if (!QString::fromUtf8(e.what()).contains(QLatin1String("locked")))
            qWarning() << e.what();
    }
    data::Engine::instance().setLockSettings({});
    return done;
}

// The extract's rows in Sort_Index order: "congregation|project|date|amount".
inline QStringList extractRows(data::Table &t)
{
    QStringList rows;
    if (!t.active())
        t.open();
    for (t.first(); !t.eof(); t.next()) {
        rows << QStringList{t.fieldByName(QStringLiteral("Congregation ID")).asString(),
                            t.fieldByName(QStringLiteral("Project Description")).asString(),
                            t.fieldByName(QStringLiteral("Gift Date")).asDate().toString(Qt::ISODate),
                            t.fieldByName(QStringLiteral("Gift Amount")).asString()}
                    .join(QLatin1Char('|'));
    }
    return rows;
}

} // namespace suiterows
