/*
 * Drives WidgetMessageHost::show through a real QMessageBox for each kind of message and set of
 * buttons. ModalDriver's callback acts inside the box's modal loop. It records the title, text,
 * icon and button count the box shows, then clicks the row's button or presses Escape. After show
 * returns, the test compares its answer and the recorded values with the data row.
 */
#include "gui/WidgetMessageHost.h"

#include "ModalDriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>

using gui::WidgetMessageHost;
using platform::MessageButton;
using platform::MessageButtons;
using platform::MessageKind;

// Registering these types lets them serve as QTest data columns and be read back with QFETCH.
Q_DECLARE_METATYPE(platform::MessageButtons)
Q_DECLARE_METATYPE(platform::MessageButton)
Q_DECLARE_METATYPE(platform::MessageKind)

namespace platform {
// QTest finds this overload by argument-dependent lookup to print a MessageButton when a QCOMPARE
// fails, and it frees the qstrdup copy with delete[].
char *toString(MessageButton button)
{
    return qstrdup(QByteArray::number(int(button)).constData());
}
} // namespace platform

class TestWidgetMessageHost : public QObject {
    Q_OBJECT
private slots:
    void realHostShowsStandardBox_data()
    {
        QTest::addColumn<MessageKind>("kind");
        QTest::addColumn<MessageButtons>("buttons");
        QTest::addColumn<int>("click");   // QMessageBox::StandardButton, or 0 to press Escape
        QTest::addColumn<int>("icon");
        QTest::addColumn<MessageButton>("answer");
        QTest::addRow("error, OK") << MessageKind::Error << MessageButtons(MessageButton::Ok) << int(QMessageBox::Ok)
                                   << int(QMessageBox::Critical) << MessageButton::Ok;
        QTest::addRow("question, No") << MessageKind::Question << (MessageButton::Yes | MessageButton::No)
                                      << int(QMessageBox::No) << int(QMessageBox::Question) << MessageButton::No;
        // With Yes and No, Escape is expected to answer No; with OK alone (the next row) Escape
        // answers Ok.
        QTest::addRow("question, Escape") << MessageKind::Question << (MessageButton::Yes | MessageButton::No) << 0
                                          << int(QMessageBox::Question) << MessageButton::No;
        QTest::addRow("information, Escape") << MessageKind::Information << MessageButtons(MessageButton::Ok) << 0
                                             << int(QMessageBox::Information) << MessageButton::Ok;
        QTest::addRow("plain, OK") << MessageKind::Plain << MessageButtons(MessageButton::Ok) << int(QMessageBox::Ok)
                                   << int(QMessageBox::NoIcon) << MessageButton::Ok;
        QTest::addRow("warning, Cancel") << MessageKind::Warning << (MessageButton::Ok | MessageButton::Cancel)
                                         << int(QMessageBox::Cancel) << int(QMessageBox::Warning)
                                         << MessageButton::Cancel;
    }

    void realHostShowsStandardBox()
    {
        QFETCH(MessageKind, kind);
        QFETCH(MessageButtons, buttons);
        QFETCH(int, click);
        QFETCH(int, icon);
        QFETCH(MessageButton, answer);
        QString seenTitle, seenText;
        int seenIcon = -1;
        int buttonCount = -1;
        ModalDriver<QMessageBox> driver([&](QMessageBox &box) {
            seenTitle = box.windowTitle();
            seenText = box.text();
            seenIcon = int(box.icon());
            buttonCount = int(box.buttons().size());
            // Zero in the click column selects Escape; any other value is cast back to the
            // StandardButton whose widget is clicked.
            if (click)
                box.button(QMessageBox::StandardButton(click))->click();
            else
                QTest::keyClick(&box, Qt::Key_Escape);
        });
        QCOMPARE(WidgetMessageHost().show(kind, "Tallyport", "Some text.", buttons), answer);
        QCOMPARE(driver.shown(), 1);
        QCOMPARE(seenTitle, QString("Tallyport"));
        QCOMPARE(seenText, QString("Some text."));
        QCOMPARE(seenIcon, icon);
        // Each MessageButton flag is expected to add one button, so the box's count must equal the
        // number of set bits: Yes|No gives 2.
        QCOMPARE(buttonCount, int(qPopulationCount(quint32(buttons.toInt()))));
    }
};

QTEST_MAIN(TestWidgetMessageHost)
#include "tst_widgetmessagehost.moc"
