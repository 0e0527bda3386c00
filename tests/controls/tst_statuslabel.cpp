/*
 * Tests StatusLabel from the outside, through its accessibility interface and its announcedText().
 * The first test reads a label's role, name and text the way a screen reader would. The second
 * shows a window and checks that each text change reaches announcedText() only after the label has
 * been painted. It also checks that a hidden label announces nothing until it is shown again.
 */
#include "controls/StatusLabel.h"

#include <QAccessible>
#include <QTest>

class tst_StatusLabel : public QObject {
    Q_OBJECT
private slots:
    void readAsStatusBar();
    void changesAreAnnouncedAsShown();
};

void tst_StatusLabel::readAsStatusBar()
{
    QWidget window;
    auto *status = new StatusLabel(&window);
    status->setObjectName(QStringLiteral("status"));
    status->setAccessibleName(QStringLiteral("Export status"));
    auto *line = new StatusLabel(&window);
    line->setObjectName(QStringLiteral("line"));

    auto *label = window.findChild<StatusLabel *>(QStringLiteral("status"));
    label->setText(QStringLiteral("Building File"));
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(label);
    QCOMPARE(iface->role(), QAccessible::StatusBar);
    // The accessible name set on the label takes precedence over its text as the Name, yet the
    // text interface below still returns the displayed text.
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Export status"));
    QVERIFY(iface->textInterface());
    QCOMPARE(iface->textInterface()->text(0, iface->textInterface()->characterCount()),
             QStringLiteral("Building File"));
    // Offsets are half-open. In "Building File", "Building" fills 0..7 and the space is 8, so
    // 9..13 picks out "File".
    QCOMPARE(iface->textInterface()->text(9, 13), QStringLiteral("File"));
    label->clear();
    // Clearing leaves zero characters, so a query over the whole range now returns an empty
    // string.
    QCOMPARE(iface->textInterface()->characterCount(), 0);

    // Without an accessible name the line's text names it.
    auto *unnamed = window.findChild<StatusLabel *>(QStringLiteral("line"));
    unnamed->setText(QStringLiteral("Waiting for AWCBDET1, in use elsewhere..."));
    QCOMPARE(QAccessible::queryAccessibleInterface(unnamed)->text(QAccessible::Name),
             QStringLiteral("Waiting for AWCBDET1, in use elsewhere..."));
}

void tst_StatusLabel::changesAreAnnouncedAsShown()
{
    QWidget window;
    window.resize(200, 40);
    auto *created = new StatusLabel(&window);
    created->setObjectName(QStringLiteral("status"));
    created->setGeometry(5, 5, 190, 20);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *label = window.findChild<StatusLabel *>(QStringLiteral("status"));

    // Set, changed, cleared: each told once it is painted, not before.
    for (const QString &text : {QStringLiteral("Building File"), QStringLiteral("Creating Extract File"), QString()}) {
        // Each pass starts from whatever the previous pass announced; the third pass sets an empty
        // QString, so clearing must be announced too.
        const QString before = label->announcedText();
        label->setText(text);
        // Right after setText the old text is still the announced one, so the change is held back
        // until a paint; QTRY_COMPARE then waits for it.
        QCOMPARE(label->announcedText(), before);
        QTRY_COMPARE(label->announcedText(), text);
    }

    // Hidden, it tells nothing; shown again, its text is told whole.
    label->setText(QStringLiteral("two"));
    QTRY_COMPARE(label->announcedText(), QStringLiteral("two"));
    label->hide();
    // Hiding empties the announced text at once, without waiting for a paint.
    QVERIFY(label->announcedText().isEmpty());
    label->setText(QStringLiteral("three"));
    // The 50 ms wait gives any pending announcement time to arrive, so the next check shows that
    // none comes while the label is hidden.
    QTest::qWait(50);
    QVERIFY(label->announcedText().isEmpty());
    label->show();
    QTRY_COMPARE(label->announcedText(), QStringLiteral("three"));
}

QTEST_MAIN(tst_StatusLabel)
#include "tst_statuslabel.moc"
