#pragma once

#include <QString>

namespace writers {

// Files that stand in for another one for a while live beside it: in the same
// folder, so that one rename puts them in its place, under a hidden name of
// their own (".name.XXXXXX") that no user picked.

// Creates such a file for path, exclusively, with the given permission bits
// (the umask applies) and returns its open descriptor with its name in
// *created; -1 with errno set when it cannot.
int createBeside(const QString &path, unsigned mode, QString *created);

// rename(2): from takes the place of to in one step, replacing what is there.
// False with the system's reason in *error (when given).
bool moveOver(const QString &from, const QString &to, QString *error);

} // namespace writers
