#pragma once

// Late-bound automation: objects reached through a dispatch interface by
// member name, with arguments and results in variants, and servers found by
// their registered name. The Excel writer drives a spreadsheet this way; the
// spreadsheet server and the tests' recording servers answer it.

#include "platform/Error.h"

#include <QList>
#include <QString>

#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <variant>

namespace platform::automation {

class Dispatch;
using DispatchRef = std::shared_ptr<Dispatch>;

// The variant types the tool uses, with their automation type numbers.
enum class VarType : quint16 { Empty = 0, I2 = 2, I4 = 3, String = 8, Dispatch = 9, Bool = 11 };

// Added to the type of a variant that points at the caller's own variable.
inline constexpr quint16 kByRefFlag = 0x4000;

// How a member is invoked.
enum class InvokeKind { Method = 1, PropertyGet = 2, GetOrMethod = 3, PropertyPut = 4 };

// The argument identifier that marks the value of a property put.
inline constexpr int kDispidPropertyPut = -3;

// A failed automation call; the text is the server's description.
class AutomationError : public Error {
public:
    using Error::Error;
};

class Variant {
public:
    Variant() = default;   // empty

    static Variant i2(qint16 value);
    static Variant i4(qint32 value);
    static Variant boolean(bool value);   // stored as -1 for true, as automation does
    static Variant string(const QString &value);
    static Variant dispatch(DispatchRef value);
    // By reference: the variant points at the caller's variable, which must
    // outlive the call.
    static Variant byRef(qint32 *variable);
    static Variant byRef(QString *variable);

    VarType type() const;
    bool isByRef() const;
    quint16 typeCode() const { return quint16(type()) | (isByRef() ? kByRefFlag : 0); }
    bool isEmpty() const { return type() == VarType::Empty; }

    // The value as asked, converted as automation converts (a string holding
    // a whole number reads as an integer, an integer as its decimal text, a
    // boolean as -1 or 0); AutomationError "Type mismatch" when it cannot be.
    qint32 toInt() const;
    bool toBool() const;
    QString toString() const;
    DispatchRef toDispatch() const;   // AutomationError unless a dispatch reference

    // For a by-reference string: where the server writes back.
    QString *stringRef() const;

private:
    std::variant<std::monostate, qint16, qint32, bool, QString, DispatchRef, qint32 *, QString *> m_value;
};

// The arguments of one invocation, in the order of the member's parameters.
using Arguments = std::span<const Variant>;

// An automation object.
class Dispatch {
public:
    virtual ~Dispatch();
    // The member's identifier for its name, found without regard to case;
    // -1 when the object has no such member.
    virtual int memberId(const QString &name) = 0;
    // Invokes a member. Arguments come in the order of the member's
    // parameters; for a property put the value is the last one, and
    // namedArgs holds kDispidPropertyPut. Raises AutomationError with a
    // description on failure.
    virtual Variant invoke(int memberId, InvokeKind kind, Arguments args, const QList<int> &namedArgs) = 0;
};

// A call by name: the name is looked up anew on every call, then invoked with
// the kind. A property put passes kDispidPropertyPut for its value. A string
// passed by reference goes to the server as a copy, which is copied back into
// the caller's variable after the call. An unknown name raises
// AutomationError "Unknown name." naming the member.
Variant call(Dispatch &target, const QString &name, InvokeKind kind, Arguments args);
Variant call(const DispatchRef &target, const QString &name, InvokeKind kind, Arguments args);
// The same with the arguments written in place, as most calls are.
inline Variant call(Dispatch &target, const QString &name, InvokeKind kind, std::initializer_list<Variant> args = {})
{
    return call(target, name, kind, Arguments(args.begin(), args.size()));
}
inline Variant call(const DispatchRef &target, const QString &name, InvokeKind kind,
                    std::initializer_list<Variant> args = {})
{
    return call(target, name, kind, Arguments(args.begin(), args.size()));
}
inline Variant call(const DispatchRef &target, const QString &name, InvokeKind kind, const QList<Variant> &args)
{
    return call(target, name, kind, Arguments(args.constData(), size_t(args.size())));
}

// The class registry: a server answers to its registered name.
using ServerFactory = std::function<DispatchRef()>;
void registerServer(const QString &progId, ServerFactory factory);
void unregisterServer(const QString &progId);

// Creates the object registered under the name. A name nobody registered
// fails as a missing application does: AutomationError "Invalid class string".
DispatchRef CreateOleObject(const QString &progId);

} // namespace platform::automation
