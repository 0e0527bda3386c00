#pragma once

// A form's widget found by its object name, the name its form file gives it:
//
//     QTest::mouseClick(child<QPushButton>(w, "btnExport"), Qt::LeftButton);
//
// The forms keep their widgets to themselves; tests, benchmarks and the
// screenshots reach them this way. A widget that is missing, of another
// class or there twice is a failure of the test at the caller's line, and an
// exception then ends the program, since the caller cannot go on without the
// widget (QtTest records it and throws it on).

#include <QString>
#include <QTest>
#include <QWidget>

#include <source_location>
#include <stdexcept>

template <class T>
T *child(const QWidget &form, const char *objectName,
         const std::source_location where = std::source_location::current())
{
    const QList<T *> found = form.findChildren<T *>(QString::fromLatin1(objectName));
    if (found.size() == 1)
        return found.first();
    const QString what = QStringLiteral("%1 has %2 %3 named \"%4\"")
                             .arg(QString::fromLatin1(form.metaObject()->className()),
                                  found.isEmpty() ? QStringLiteral("no") : QString::number(found.size()),
                                  QString::fromLatin1(T::staticMetaObject.className()),
                                  QString::fromLatin1(objectName));
    if (QTest::currentTestFunction())
        QTest::qFail(qPrintable(what), where.file_name(), int(where.line()));
    throw std::runtime_error(what.toStdString());
}
