#pragma once

// The password of the command line's user, never from the command line
// itself: from a file only its owner can read, typed on the terminal without
// echo, or the first line of standard input when that is no terminal.

#include "cli/CommandLine.h"

#include <QString>

// Raises UsageError when the file is readable by its group or by others, or
// cannot be read, or when no password comes.
QString readPassword(const QString &passwordFile, const QString &user);
