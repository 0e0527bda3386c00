/*
 * Runs late-bound automation calls and keeps the table of servers by name. A Variant wraps one
 * value of the supported types and converts it on request, raising "Type mismatch" when it cannot.
 * call looks up the member id by name on the target's Dispatch and invokes it; by-reference
 * strings are swapped for local copies around the invoke. registerServer fills a mutex-guarded
 * name-to-factory table, and CreateOleObject finds a factory there and runs it.
 */
#include "platform/Automation.h"

#include <QHash>
#include <QMutex>
#include <QVarLengthArray>

#include <algorithm>

namespace platform::automation {

namespace {

// Made on first use by registry(), so it exists before the first registerServer however early that
// comes; the mutex guards servers across threads.
struct Registry {
    QMutex mutex;
    // Keys are lower-cased on every insert, remove and lookup, so "Excel.Application" and
    // "excel.application" name the same server.
    QHash<QString, ServerFactory> servers;   // by lower-case name
};

Registry &registry()
{
    static Registry r;
    return r;
}

[[noreturn]] void typeMismatch()
{
    throw AutomationError(QStringLiteral("Type mismatch."));
}

} // namespace

Dispatch::~Dispatch() = default;

Variant Variant::i2(qint16 value)
{
    Variant v;
    v.m_value = value;
    return v;
}

Variant Variant::i4(qint32 value)
{
    Variant v;
    v.m_value = value;
    return v;
}

Variant Variant::boolean(bool value)
{
    Variant v;
    v.m_value = value;
    return v;
}

Variant Variant::string(const QString &value)
{
    Variant v;
    v.m_value = value;
    return v;
}

Variant Variant::dispatch(DispatchRef value)
{
    Variant v;
    v.m_value = std::move(value);
    return v;
}

Variant Variant::byRef(qint32 *variable)
{
    Variant v;
    v.m_value = variable;
    return v;
}

Variant Variant::byRef(QString *variable)
{
    Variant v;
    v.m_value = variable;
    return v;
}

// The index follows the order of the alternatives in m_value, so both pointer alternatives (6 and
// 7) report the type they point at; isByRef tells them apart.
VarType Variant::type() const
{
    switch (m_value.index()) {
    case 1: return VarType::I2;
    case 2: return VarType::I4;
    case 3: return VarType::Bool;
    case 4: return VarType::String;
    case 5: return VarType::Dispatch;
    case 6: return VarType::I4;
    case 7: return VarType::String;
    default: return VarType::Empty;
    }
}

bool Variant::isByRef() const
{
    return m_value.index() == 6 || m_value.index() == 7;
}

// A string is trimmed before parsing, so " 42 " gives 42 and "4x" raises Type mismatch. A dispatch
// reference (index 5) falls to default and raises too.
qint32 Variant::toInt() const
{
    switch (m_value.index()) {
    case 0: return 0;
    case 1: return std::get<qint16>(m_value);
    case 2: return std::get<qint32>(m_value);
    case 3: return std::get<bool>(m_value) ? -1 : 0;
    case 6: return *std::get<qint32 *>(m_value);
    case 4:
    case 7: {
        const QString &text = m_value.index() == 4 ? std::get<QString>(m_value) : *std::get<QString *>(m_value);
        bool ok = false;
        const qint32 n = text.trimmed().toInt(&ok);
        if (!ok)
            typeMismatch();
        return n;
    }
    default: typeMismatch();
    }
}

// Only strings get the word check. "TRUE" gives true, "0" goes on to toInt and gives false, and
// "yes" fails in toInt with Type mismatch.
bool Variant::toBool() const
{
    if (type() == VarType::String) {
        const QString text = toString().trimmed();
        if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
    }
    return toInt() != 0;
}

QString Variant::toString() const
{
    switch (m_value.index()) {
    case 0: return {};
    case 1: return QString::number(std::get<qint16>(m_value));
    case 2: return QString::number(std::get<qint32>(m_value));
    case 3: return std::get<bool>(m_value) ? QStringLiteral("True") : QStringLiteral("False");
    case 4: return std::get<QString>(m_value);
    case 6: return QString::number(*std::get<qint32 *>(m_value));
    case 7: return *std::get<QString *>(m_value);
    default: typeMismatch();
    }
}

// An empty DispatchRef raises Type mismatch in the same way as a non-dispatch value.
DispatchRef Variant::toDispatch() const
{
    if (m_value.index() != 5 || !std::get<DispatchRef>(m_value))
        typeMismatch();
    return std::get<DispatchRef>(m_value);
}

QString *Variant::stringRef() const
{
    return m_value.index() == 7 ? std::get<QString *>(m_value) : nullptr;
}

Variant call(Dispatch &target, const QString &name, InvokeKind kind, Arguments args)
{
    const int id = target.memberId(name);
    if (id < 0)
        throw AutomationError(QStringLiteral("Unknown name: %1.").arg(name));
    // Function statics, so `named` can bind a reference to one without a new list on each call.
    static const QList<int> putNamed{kDispidPropertyPut};
    static const QList<int> noNamed;
    const QList<int> &named = kind == InvokeKind::PropertyPut ? putNamed : noNamed;
    // By-reference strings travel as copies of their own, copied back after
    // the call, so the server never holds the caller's variable. Most calls
    // have none: they pass their arguments as they are.
    const bool stringsByRef = std::any_of(args.begin(), args.end(), [](const Variant &v) { return v.stringRef(); });
    if (!stringsByRef)
        return target.invoke(id, kind, args, named);
    QVarLengthArray<Variant, 8> passed(args.begin(), args.end());
    QVarLengthArray<QString, 8> copies(passed.size());   // sized once: the variants point into it
    for (qsizetype i = 0; i < passed.size(); ++i) {
        if (QString *variable = passed[i].stringRef()) {
            copies[i] = *variable;
            passed[i] = Variant::byRef(&copies[i]);
        }
    }
    // If invoke throws, the copy-back loop below never runs and the caller's strings keep their
    // old text.
    Variant result = target.invoke(id, kind, Arguments(passed.data(), size_t(passed.size())), named);
    // This walks the caller's args, not passed: the same positions hold the caller's pointers, so
    // copies[i] goes back to the variable at i.
    for (size_t i = 0; i < args.size(); ++i)
        if (QString *variable = args[i].stringRef())
            *variable = copies[qsizetype(i)];
    return result;
}

Variant call(const DispatchRef &target, const QString &name, InvokeKind kind, Arguments args)
{
    if (!target)
        throw AutomationError(QStringLiteral("Variant does not reference an automation object."));
    return call(*target, name, kind, args);
}

void registerServer(const QString &progId, ServerFactory factory)
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    r.servers.insert(progId.toLower(), std::move(factory));
}

void unregisterServer(const QString &progId)
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    r.servers.remove(progId.toLower());
}

// The factory is copied out under the lock and called after it is released. The QMutex is not
// recursive, so a factory that registers servers itself does not deadlock.
DispatchRef CreateOleObject(const QString &progId)
{
    ServerFactory factory;
    {
        Registry &r = registry();
        QMutexLocker lock(&r.mutex);
        factory = r.servers.value(progId.toLower());
    }
    if (!factory)
        throw AutomationError(QStringLiteral("Invalid class string"));
    DispatchRef object = factory();
    if (!object)
        throw AutomationError(QStringLiteral("Server execution failed"));
    return object;
}

} // namespace platform::automation
