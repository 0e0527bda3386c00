#pragma once

// The default error handler: a failure that reaches the top of a handler is
// shown in an error box titled with the application title, and the program
// goes on. Needs no window system: the box goes through the message host.

#include <QObject>
#include <QString>
#include <exception>
#include <functional>
#include <utility>

namespace platform {

// The title of the tool ("Tallyport"): the caption of every error box. Kept
// apart from the application object, so it works before and without one;
// unset, it is the application's name.
void setApplicationTitle(const QString &title);
QString applicationTitle();

// The text the error box shows for a failure.
QString exceptionMessage(std::exception_ptr failure);

// An error box (kind Error, OK) titled with the application title, showing
// the failure's message.
void showException(std::exception_ptr failure);
void handleException(const std::exception &failure);

// Runs f; a failure is shown by the default error handler and false answered.
bool guarded(const std::function<void()> &f);

template <class F>
bool runGuarded(F &&f)
{
    try {
        std::forward<F>(f)();
        return true;
    } catch (...) {
        showException(std::current_exception());
        return false;
    }
}

// Connects a signal to a handler of the receiver, called with args (the
// signal's own arguments are dropped): a failure in the handler is shown by
// the default error handler and the receiver goes on.
template <class Sender, class Signal, class Receiver, class Handler, class... Args>
QMetaObject::Connection connectGuarded(Sender *sender, Signal signal, Receiver *receiver, Handler handler,
                                       Args... args)
{
    return QObject::connect(sender, signal, receiver, [receiver, handler, args...] {
        runGuarded([&] { std::invoke(handler, receiver, args...); });
    });
}

} // namespace platform
