/*
 * Checks that a TzeltButton has taken the keyboard focus before its OnClick handler runs, whatever
 * starts the click. It also checks that the click is dropped when the widget losing the focus
 * refuses to let it go. Edit plays that widget: on focus-out it lets the focus go, takes it back,
 * or passes it to another edit. Each data row gives the starting focus, the edit's behaviour, the
 * trigger, how many handler calls to expect and which widget holds the focus at the end.
 */
#include "controls/zeltButtons.h"

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

namespace {

enum class OnLeaving { Nothing, KeepFocus, MoveFocus };

// An edit whose focus-leaving handler may keep the focus or hand it on.
class Edit : public QLineEdit {
public:
    OnLeaving onLeaving = OnLeaving::Nothing;
    // Read only when onLeaving is MoveFocus, and it must then point at a live widget.
    QWidget *elsewhere = nullptr;

protected:
    void focusOutEvent(QFocusEvent *event) override
    {
        // The base handler runs first, so the edit's own focus-out handling is finished before the
        // focus is taken back or moved on.
        QLineEdit::focusOutEvent(event);
        if (onLeaving == OnLeaving::KeepFocus)
            setFocus();
        else if (onLeaving == OnLeaving::MoveFocus)
            elsewhere->setFocus();
    }
};

enum class Trigger { Mouse, Space, Accelerator, Call };

} // namespace

Q_DECLARE_METATYPE(OnLeaving)
Q_DECLARE_METATYPE(Trigger)

class tst_ZeltButtons : public QObject {
    Q_OBJECT
private slots:
    void focusBeforeClick_data();
    void focusBeforeClick();
};

void tst_ZeltButtons::focusBeforeClick_data()
{
    QTest::addColumn<bool>("buttonFocused");
    QTest::addColumn<OnLeaving>("onLeaving");
    QTest::addColumn<Trigger>("trigger");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<QString>("focusAfter");

    QTest::newRow("space on the focused button") << true << OnLeaving::Nothing << Trigger::Space << 1 << "button";
    QTest::newRow("focused button clicked in code") << true << OnLeaving::KeepFocus << Trigger::Call << 1 << "button";
    QTest::newRow("accelerator from the edit") << false << OnLeaving::Nothing << Trigger::Accelerator << 1 << "button";
    QTest::newRow("mouse from the edit") << false << OnLeaving::Nothing << Trigger::Mouse << 1 << "button";
    QTest::newRow("clicked in code from the edit") << false << OnLeaving::Nothing << Trigger::Call << 1 << "button";
    // In the rows expecting 0 clicks, the edit keeps or redirects the focus while the button tries
    // to take it, and the handler must not run at all.
    QTest::newRow("edit keeps the focus") << false << OnLeaving::KeepFocus << Trigger::Accelerator << 0 << "edit";
    QTest::newRow("edit hands the focus on") << false << OnLeaving::MoveFocus << Trigger::Accelerator << 0 << "other";
    QTest::newRow("edit keeps the focus from the mouse") << false << OnLeaving::KeepFocus << Trigger::Mouse << 0 << "edit";
    QTest::newRow("edit keeps the focus from a call") << false << OnLeaving::KeepFocus << Trigger::Call << 0 << "edit";
}

void tst_ZeltButtons::focusBeforeClick()
{
    QFETCH(bool, buttonFocused);
    QFETCH(OnLeaving, onLeaving);
    QFETCH(Trigger, trigger);
    QFETCH(int, clicks);
    QFETCH(QString, focusAfter);

    QWidget form;
    auto *layout = new QVBoxLayout(&form);
    auto *edit = new Edit;
    edit->setObjectName(QStringLiteral("edit"));
    auto *other = new QLineEdit;
    other->setObjectName(QStringLiteral("other"));
    auto *button = new TzeltButton;
    button->setObjectName(QStringLiteral("button"));
    button->setText(QStringLiteral("Clo&se"));
    layout->addWidget(edit);
    layout->addWidget(other);
    layout->addWidget(button);
    edit->elsewhere = other;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));

    (buttonFocused ? static_cast<QWidget *>(button) : edit)->setFocus();
    QTRY_VERIFY(QApplication::focusWidget() == (buttonFocused ? static_cast<QWidget *>(button) : edit));
    // Armed only after the starting focus has settled, so moving the focus to the button in the
    // first rows does not already trigger the edit's handler.
    edit->onLeaving = onLeaving;

    QStringList focusAtClick;
    // Each handler call appends the name of the widget holding the focus at that moment, so the
    // list's size counts the calls.
    connect(button, &TzeltButton::OnClick, button,
            [&] { focusAtClick.append(QApplication::focusWidget()->objectName()); });

    switch (trigger) {
    case Trigger::Mouse: QTest::mouseClick(button, Qt::LeftButton); break;
    case Trigger::Space: QTest::keyClick(button, Qt::Key_Space); break;
    // Sent to the form rather than the button: Alt+S reaches the button through the "&s" in
    // "Clo&se".
    case Trigger::Accelerator: QTest::keyClick(&form, Qt::Key_S, Qt::AltModifier); break;
    case Trigger::Call: button->click(); break;
    }
    // The accelerator path gets a longer wait (300 ms against 20) before the calls are counted.
    QTest::qWait(trigger == Trigger::Accelerator ? 300 : 20);

    QCOMPARE(focusAtClick.size(), clicks);
    // The focus has moved to the button before the handler runs.
    for (const QString &name : std::as_const(focusAtClick))
        QCOMPARE(name, QStringLiteral("button"));
    QCOMPARE(QApplication::focusWidget()->objectName(), focusAfter);
    // Reset so that focus changes while the form is torn down do not run the edit's handler again.
    edit->onLeaving = OnLeaving::Nothing;
}

QTEST_MAIN(tst_ZeltButtons)
#include "tst_zeltbuttons.moc"
