/*
 * Checks a typed user name and password against the users table and a permission record, and keeps
 * the name of the logged-in user for the process. Name and password are both lowered with
 * LowerCaseAZ before use. check runs three steps in order (user, then password, then permission),
 * and the first one that fails decides the outcome.
 */
#include "connect/UserLogin.h"

namespace {

QString &currentUser()
{
    // A function-local static, so the name exists on first use and stays until the process ends.
    static QString name;
    return name;
}

} // namespace

QString LowerCaseAZ(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        // Only ASCII A to Z are lowered: "AdminÉ" becomes "adminÉ".
        if (u >= u'A' && u <= u'Z')
            c = QChar(char16_t(u + (u'a' - u'A')));
    }
    return out;
}

UserLogin::UserLogin(data::Table &users, data::Table &permissions) : m_users(users), m_permissions(permissions) {}

bool UserLogin::findUser(const QString &lowerName)
{
    // Either table is opened here if it is not already active, so a caller may pass them closed.
    if (!m_users.active())
        m_users.open();
    if (!m_permissions.active())
        m_permissions.open();
    return m_users.findKey({lowerName});
}

bool UserLogin::passwordMatches(const QString &lowerPassword) const
{
    // The stored password is compared as it stands: neither lowered nor decoded.
    return m_users.fieldByName(QStringLiteral("Password")).asString() == lowerPassword;
}

bool UserLogin::hasPermission()
{
    const qint32 userId = m_users.fieldByName(QStringLiteral("UserID")).asInteger();
    // The permission record is keyed by the user's UserID together with kPermission, and only a
    // Value of 1 grants it.
    if (!m_permissions.findKey({userId, kPermission}))
        return false;
    return m_permissions.fieldByName(QStringLiteral("Value")).asInteger() == 1;
}

UserLogin::Outcome UserLogin::check(const QString &typedName, const QString &typedPassword)
{
    if (!findUser(LowerCaseAZ(typedName)))
        return Outcome::UnknownUser;
    if (!passwordMatches(LowerCaseAZ(typedPassword)))
        return Outcome::WrongPassword;
    return hasPermission() ? Outcome::Permitted : Outcome::NoPermission;
}

QString UserLogin::refusalText(Outcome outcome)
{
    switch (outcome) {
    case Outcome::UnknownUser: return QString::fromLatin1(kInvalidUsername);
    case Outcome::WrongPassword: return QString::fromLatin1(kIncorrectPassword);
    case Outcome::NoPermission: return QString::fromLatin1(kNoPermission);
    case Outcome::Permitted: break;
    }
    // Permitted has no refusal, so its text is empty.
    return {};
}

QString CurrentUserName()
{
    return currentUser();
}

void SetCurrentUserName(const QString &lowerName)
{
    currentUser() = lowerName;
}

void ClearCurrentUserName()
{
    currentUser().clear();
}
