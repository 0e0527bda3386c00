/*
 * Reads the password from a file only its owner can read, from the terminal without echo, or from
 * the first line of standard input, in that order of choice.
 */
#include "cli/Password.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

QString withoutLineEnd(QByteArray line)
{
    // Drops every trailing newline and carriage return, so "secret\r\n" becomes "secret".
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return QString::fromLocal8Bit(line);
}

QString fromFile(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0)
        throw UsageError(QStringLiteral("cannot read the password file %1: %2")
                             .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    // Any group or other permission bit refuses the file; the mode is shown in octal, so 0644
    // reads "644".
    if (st.st_mode & (S_IRWXG | S_IRWXO))
        throw UsageError(QStringLiteral("the password file %1 may be read or changed by others (mode %2): make it "
                                        "readable by its owner alone (chmod 600)")
                             .arg(path)
                             .arg(st.st_mode & 0777, 3, 8, QLatin1Char('0')));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw UsageError(QStringLiteral("cannot read the password file %1: %2").arg(path, file.errorString()));
    // Only the first line of the file is the password.
    return withoutLineEnd(file.readLine());
}

// Typed on the terminal, without echo; the echo comes back however it ends.
QString fromTerminal(const QString &user)
{
    std::fprintf(stderr, "Password for %s: ", qPrintable(user));
    std::fflush(stderr);
    termios saved {};
    // When the terminal settings cannot be read, the password is read with echo left as it is.
    const bool canHide = ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (canHide) {
        termios quiet = saved;
        quiet.c_lflag &= tcflag_t(~ECHO);
        // ECHONL still echoes the newline, so whatever follows starts on a fresh line.
        quiet.c_lflag |= ECHONL;
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    int c;
    while ((c = std::fgetc(stdin)) != EOF && c != '\n')
        line.push_back(char(c));
    if (canHide)
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    return withoutLineEnd(QByteArray::fromStdString(line));
}

QString fromStandardInput()
{
    std::string line;
    int c;
    bool any = false;
    while ((c = std::fgetc(stdin)) != EOF && c != '\n') {
        line.push_back(char(c));
        any = true;
    }
    // Only an input that ends with no character at all is refused; an empty line ended by a
    // newline gives an empty password.
    if (!any && c == EOF)
        throw UsageError(QStringLiteral("no password on standard input"));
    return withoutLineEnd(QByteArray::fromStdString(line));
}

} // namespace

QString readPassword(const QString &passwordFile, const QString &user)
{
    if (!passwordFile.isEmpty())
        return fromFile(passwordFile);
    // The terminal is tried only when no file was named, and standard input is read only when it
    // is not a terminal.
    if (::isatty(STDIN_FILENO))
        return fromTerminal(user);
    return fromStandardInput();
}
