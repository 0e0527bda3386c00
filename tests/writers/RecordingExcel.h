#pragma once

// A spreadsheet application for tests, registered as "Excel.Application":
// every object it hands out writes each call made on it into one log, as
//   <object path> <member as called> <kind> (<type>:<value>, ...) [<named args>]
// where an object's path is how it was reached ("app.Workbooks(1).Sheets(1)").
// It keeps a count of workbooks, names the new sheet, reports a version,
// writes a small file at the path on SaveAs (in one step, over whatever stood
// there, as the tool's own server saves) and can be told to fail a call.
// Calls it does not know fail as the real application would, so a wrong
// member, index or sheet name shows in the test. Every object handed out is
// remembered weakly, to check that none outlives the writer.

#include "platform/Automation.h"

#include <QFile>
#include <QList>
#include <QStringList>

#include <memory>

namespace recording {

using platform::automation::AutomationError;
using platform::automation::Dispatch;
using platform::automation::DispatchRef;
using platform::automation::InvokeKind;
using platform::automation::VarType;
using platform::automation::Variant;

inline const QString kProgId = QStringLiteral("Excel.Application");
inline const QByteArray kSavedBytes = "workbook saved by the recording server";

struct Excel {
    // What the application is to answer.
    QString version = QStringLiteral("16.0");
    QString sheetName = QStringLiteral("Sheet1");
    int workbooks = 0;            // open before the writer adds its own
    bool saveWritesFile = true;
    // The call to fail: the member (without regard to case) and which of
    // its calls, counted from 1. The call is logged, then raises the
    // description. A failed SaveAs leaves the path as it was.
    QString failMember;
    int failAt = 1;
    QString failDescription = QStringLiteral("The recording server refuses.");

    // What happened.
    QStringList log;
    int created = 0;
    QList<std::weak_ptr<Dispatch>> handedOut;
    int calls(const QString &member) const
    {
        int n = 0;
        for (const QString &line : log)
            if (line.section(u' ', 1, 1).compare(member, Qt::CaseInsensitive) == 0)
                ++n;
        return n;
    }
    int alive() const
    {
        int n = 0;
        for (const auto &w : handedOut)
            n += w.expired() ? 0 : 1;
        return n;
    }
};

class Object : public Dispatch, public std::enable_shared_from_this<Object> {
public:
    enum class Kind { Application, Workbooks, Workbook, Sheet, Range, Interior, Font };

    Object(std::shared_ptr<Excel> excel, Kind kind, QString path, std::shared_ptr<Object> parent)
        : m_excel(std::move(excel)), m_kind(kind), m_path(std::move(path)), m_parent(std::move(parent))
    {
    }

    int memberId(const QString &name) override
    {
        for (const char *member : members()) {
            if (name.compare(QLatin1String(member), Qt::CaseInsensitive) == 0) {
                m_called.append(name);
                return int(m_called.size() - 1);
            }
        }
        return -1;
    }

    Variant invoke(int id, InvokeKind kind, platform::automation::Arguments args, const QList<int> &named) override
    {
        const QString name = m_called.value(id);
        QStringList shown;
        QStringList values;
        for (const Variant &a : args) {
            const QString value = a.type() == VarType::String ? a.toString() : QString::number(a.toInt());
            shown.append(QStringLiteral("%1:%2").arg(a.typeCode()).arg(value));
            values.append(value);
        }
        QString line = QStringLiteral("%1 %2 %3 (%4)").arg(m_path, name).arg(int(kind)).arg(shown.join(u", "));
        if (!named.isEmpty()) {
            QStringList n;
            for (int d : named)
                n.append(QString::number(d));
            line += QStringLiteral(" [%1]").arg(n.join(u", "));
        }
        m_excel->log.append(line);
        const QString member = name.toLower();
        if (!m_excel->failMember.isEmpty() && member == m_excel->failMember.toLower()
            && m_excel->calls(name) == m_excel->failAt) {
            throw AutomationError(m_excel->failDescription);
        }
        return answer(member, kind, args, values);
    }

    static DispatchRef application(const std::shared_ptr<Excel> &excel)
    {
        ++excel->created;
        auto app = std::make_shared<Object>(excel, Kind::Application, QStringLiteral("app"), nullptr);
        excel->handedOut.append(app);
        return app;
    }

private:
    QList<const char *> members() const
    {
        switch (m_kind) {
        case Kind::Application: return {"Workbooks", "Version", "Quit"};
        case Kind::Workbooks: return {"Add", "Count"};
        case Kind::Workbook: return {"Sheets", "WorkSheets"};
        case Kind::Sheet: return {"Name", "Cells", "Rows", "Columns", "SaveAs"};
        case Kind::Range: return {"Interior", "Font", "Orientation", "AutoFit"};
        case Kind::Interior: return {"ColorIndex"};
        case Kind::Font: return {"Bold"};
        }
        return {};
    }

    Variant child(Kind kind, const QString &name, const QStringList &values)
    {
        QString path = m_path + u'.' + name;
        if (!values.isEmpty())
            path += u'(' + values.join(u',') + u')';
        auto object = std::make_shared<Object>(m_excel, kind, path, shared_from_this());
        m_excel->handedOut.append(object);
        return Variant::dispatch(object);
    }

    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw AutomationError(QStringLiteral("Cannot access '%1'.").arg(path));
        file.write(bytes);
    }

    static void needKind(bool ok)
    {
        if (!ok)
            throw AutomationError(QStringLiteral("Member not found."));
    }

    Variant answer(const QString &member, InvokeKind kind, platform::automation::Arguments args, const QStringList &values)
    {
        const bool put = kind == InvokeKind::PropertyPut;
        Excel &excel = *m_excel;
        if (member == u"workbooks") {
            needKind(!put);
            if (args.empty())
                return child(Kind::Workbooks, QStringLiteral("Workbooks"), {});
            const int index = args.front().toInt();
            if (index < 1 || index > excel.workbooks)
                throw AutomationError(QStringLiteral("Subscript out of range"));
            return child(Kind::Workbook, QStringLiteral("Workbooks"), values);
        }
        if (member == u"add") {
            ++excel.workbooks;
            return {};
        }
        if (member == u"count")
            return Variant::i4(excel.workbooks);
        if (member == u"sheets" || member == u"worksheets") {
            const bool byName = (!args.empty() && args.front().type() == VarType::String);
            if (args.size() != 1 || (byName ? args.front().toString() != excel.sheetName : args.front().toInt() != 1))
                throw AutomationError(QStringLiteral("Subscript out of range"));
            return child(Kind::Sheet, member == u"sheets" ? QStringLiteral("Sheets") : QStringLiteral("WorkSheets"), values);
        }
        if (member == u"name")
            return Variant::string(excel.sheetName);
        if (member == u"rows" || member == u"columns") {
            needKind(!put && args.size() == 1);
            return child(Kind::Range, member == u"rows" ? QStringLiteral("Rows") : QStringLiteral("Columns"), values);
        }
        if (member == u"interior")
            return child(Kind::Interior, QStringLiteral("Interior"), {});
        if (member == u"font")
            return child(Kind::Font, QStringLiteral("Font"), {});
        if (member == u"version")
            return Variant::string(excel.version);
        if (member == u"saveas") {
            if (excel.saveWritesFile) {
                const QString path = values.value(0);
                writeFile(path + QStringLiteral(".saving"), kSavedBytes);
                QFile::remove(path);
                QFile::rename(path + QStringLiteral(".saving"), path);
            }
            return {};
        }
        if (member == u"cells" || member == u"colorindex" || member == u"bold" || member == u"orientation")
            needKind(put);
        return {};
    }

    std::shared_ptr<Excel> m_excel;
    Kind m_kind;
    QString m_path;
    std::shared_ptr<Object> m_parent;   // a part keeps what it belongs to alive
    QStringList m_called;               // names as looked up; the id is the index
};

// Registers the application for as long as it exists.
class Registration {
public:
    explicit Registration(std::shared_ptr<Excel> excel)
    {
        platform::automation::registerServer(kProgId, [excel] { return Object::application(excel); });
    }
    ~Registration() { platform::automation::unregisterServer(kProgId); }
    Registration(const Registration &) = delete;
    Registration &operator=(const Registration &) = delete;
};

} // namespace recording
