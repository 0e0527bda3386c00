/*
 * Sends every message box through one replaceable MessageHost. A host set by setMessageHost wins
 * over one set by setDefaultMessageHost, which wins over the built-in console host.
 * ScriptedMessageHost puts itself in place while it lives and records each box, answering from its
 * queue.
 */
#include "platform/MessageHost.h"

#include <QStringList>

#include <cstdio>

namespace platform {

namespace {

// Plain pointers, not owned; a caller that destroys its host must clear it first.
MessageHost *g_installed = nullptr;
MessageHost *g_default = nullptr;

} // namespace

MessageHost::~MessageHost() = default;

MessageButton firstButton(MessageButtons buttons)
{
    // The loop order, not the flag values, decides priority: Yes|No answers Yes, and Ok|Cancel
    // answers Ok.
    for (MessageButton b : {MessageButton::Ok, MessageButton::Yes, MessageButton::No, MessageButton::Cancel}) {
        if (buttons.testFlag(b))
            return b;
    }
    return MessageButton::Ok;
}

QString messageKindName(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Information: return QStringLiteral("Information");
    case MessageKind::Warning: return QStringLiteral("Warning");
    case MessageKind::Error: return QStringLiteral("Error");
    case MessageKind::Question: return QStringLiteral("Question");
    case MessageKind::Plain: return QStringLiteral("Plain");
    }
    return {};
}

MessageButton ConsoleMessageHost::show(MessageKind, const QString &title, const QString &text,
                                       MessageButtons buttons)
{
    std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
    return firstButton(buttons);
}

// The console host is a function-level static, made on first need and never replaced, so there is
// always a host to answer.
MessageHost &messageHost()
{
    static ConsoleMessageHost console;
    if (g_installed)
        return *g_installed;
    return g_default ? *g_default : console;
}

void setMessageHost(MessageHost *host)
{
    g_installed = host;
}

void setDefaultMessageHost(MessageHost *host)
{
    g_default = host;
}

MessageButton showMessage(MessageKind kind, const QString &title, const QString &text, MessageButtons buttons)
{
    return messageHost().show(kind, title, text, buttons);
}

// m_previous is taken before installing, so a chain of scripted hosts unwinds to the host that was
// there before each.
ScriptedMessageHost::ScriptedMessageHost() : m_previous(g_installed)
{
    setMessageHost(this);
}

// If another host was installed after this one, it stays; restoring here would discard it.
ScriptedMessageHost::~ScriptedMessageHost()
{
    if (g_installed == this)
        setMessageHost(m_previous);
}

MessageButton ScriptedMessageHost::show(MessageKind kind, const QString &title, const QString &text,
                                        MessageButtons buttons)
{
    // Answers are consumed first in, first out. The answer is recorded with the box even when it
    // came from firstButton.
    const MessageButton answer = m_answers.isEmpty() ? firstButton(buttons) : m_answers.takeFirst();
    m_boxes.append({kind, title, text, buttons, answer});
    return answer;
}

QStringList ScriptedMessageHost::texts() const
{
    QStringList out;
    for (const Box &b : m_boxes)
        out << b.text;
    return out;
}

} // namespace platform
