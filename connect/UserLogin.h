#pragma once

// The suite's login rule, the same for the login dialog and the command
// line: the user name looked up in lower case, the stored password compared
// with the typed one in lower case, and permission 307 granted by the value 1.
// The user who logged in is the one program-wide user of the tool.

#include "data/Table.h"

#include <QString>

// Lower case as the suite stores names: only A to Z become a to z; every
// other character, accented capitals included, stays as typed.
QString LowerCaseAZ(const QString &text);

// What a refused login says, word for word.
inline constexpr char kInvalidUsername[] = "Invalid Username!";
inline constexpr char kIncorrectPassword[] = "Incorrect Password!";
inline constexpr char kNoPermission[] = "User doesn't have required permissions. Login cancelled";

class UserLogin {
public:
    static constexpr int kPermission = 307;

    // users: awusrmst through byUserName; permissions: awusrpfl on its
    // primary index. Both are opened when first needed.
    UserLogin(data::Table &users, data::Table &permissions);

    // The steps, for a dialog that answers each on its own. Engine errors
    // (a locked table, a wait given up) pass to the caller.
    bool findUser(const QString &lowerName);            // positions the users table
    bool passwordMatches(const QString &lowerPassword) const;   // of the user found
    bool hasPermission();                               // of the user found

    enum class Outcome { Permitted, UnknownUser, WrongPassword, NoPermission };
    // The whole rule on what was typed (lowered here).
    Outcome check(const QString &typedName, const QString &typedPassword);
    // The refusal's words; empty for Permitted.
    static QString refusalText(Outcome outcome);

private:
    data::Table &m_users;
    data::Table &m_permissions;
};

// The user name typed at the last login, in lower case; empty before one and
// after shutdown.
QString CurrentUserName();
void SetCurrentUserName(const QString &lowerName);
void ClearCurrentUserName();
