/*
 * Shows a failure to the user through the message host in force and lets the program go on.
 * exceptionMessage rethrows the stored exception to pick its text. runGuarded and guarded catch
 * everything and route it through showException. The title falls back to the application name
 * while none is set.
 */
#include "platform/ErrorHandler.h"

#include "platform/Error.h"
#include "platform/MessageHost.h"

#include <QCoreApplication>

#include <cstdio>

namespace platform {

namespace {

QString &titleStorage()
{
    static QString title;
    return title;
}

void showErrorText(const QString &message)
{
    try {
        showMessage(MessageKind::Error, applicationTitle(), message, MessageButton::Ok);
    } catch (...) {
        // The box itself failed: the message must not be lost.
        std::fprintf(stderr, "%s: %s\n", qPrintable(applicationTitle()), qPrintable(message));
    }
}

} // namespace

void setApplicationTitle(const QString &title)
{
    titleStorage() = title;
}

QString applicationTitle()
{
    if (!titleStorage().isEmpty())
        return titleStorage();
    return QCoreApplication::applicationName();
}

// Error is caught before std::exception, its base, so its own message() decides the text. Anything
// not derived from std::exception gets a fixed sentence.
QString exceptionMessage(std::exception_ptr failure)
{
    if (!failure)
        return {};
    try {
        std::rethrow_exception(failure);
    } catch (const Error &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("An unexpected error occurred.");
    }
}

void showException(std::exception_ptr failure)
{
    if (failure)
        showErrorText(exceptionMessage(failure));
}

void handleException(const std::exception &failure)
{
    // Not through an exception_ptr: a copy would slice off the message.
    showErrorText(QString::fromUtf8(failure.what()));
}

// A non-template entry to runGuarded, for callers holding a std::function.
bool guarded(const std::function<void()> &f)
{
    return runGuarded(f);
}

} // namespace platform
