/*
 * A label that assistive technology sees as a read-only status bar with a text interface. The
 * factory that supplies this interface is installed once, on the first construction. Each paint
 * compares the text on screen with the text last announced and sends a text-update event when they
 * differ; hiding the label forgets the announced text so the next one is announced whole.
 */
#include "controls/StatusLabel.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>

namespace {

// A status bar whose text interface reads the label's plain text.
class StatusLabelAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit StatusLabelAccessible(StatusLabel *label) : QAccessibleWidget(label, QAccessible::StatusBar) {}

    QString text(QAccessible::Text t) const override
    {
        // When no accessible name is set, the name is the text itself, so the status is still read
        // out.
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return label()->text();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        return state;
    }

    // Without this, a screen reader asking for the text interface would get the widget's default,
    // which has none.
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // The text interface: plain text, nothing selected, the caret at the start.
    QString text(int startOffset, int endOffset) const override
    {
        // endOffset is exclusive: for the text "Waiting", offsets 0 and 4 give "Wait".
        return label()->text().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(label()->text().size()); }
    // Both ends are zero, matching a selection count of zero.
    void selection(int, int *startOffset, int *endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    void scrollToSubstring(int, int) override {}
    // No attributes; the reported range is empty and sits at the offset asked about.
    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        *startOffset = offset;
        *endOffset = offset;
        return {};
    }

    QRect characterRect(int offset) const override
    {
        const QString text = label()->text();
        // A negative offset or one past the last character gives an empty rectangle.
        if (offset < 0 || offset >= text.size())
            return {};
        const QFontMetrics metrics(label()->font());
        const QRect contents = label()->contentsRect();
        // Left-aligned text is assumed. The character starts after the width of everything before
        // it; with a contents left of 2 and "Wa" 15 pixels wide, offset 2 starts at x = 17 before
        // mapping to the screen.
        const int x = contents.x() + metrics.horizontalAdvance(text.left(offset));
        const QRect local(x, contents.y(), metrics.horizontalAdvance(text.at(offset)), contents.height());
        return QRect(label()->mapToGlobal(local.topLeft()), local.size());
    }

    int offsetAtPoint(const QPoint &point) const override
    {
        const QString text = label()->text();
        const QFontMetrics metrics(label()->font());
        // The result is the first character whose cumulative width passes x; a point beyond the
        // text gives -1.
        const int x = label()->mapFromGlobal(point).x() - label()->contentsRect().x();
        for (int i = 0; i < text.size(); ++i) {
            if (x < metrics.horizontalAdvance(text.left(i + 1)))
                return i;
        }
        return -1;
    }

private:
    StatusLabel *label() const { return static_cast<StatusLabel *>(widget()); }
};

QAccessibleInterface *statusLabelFactory(const QString &className, QObject *object)
{
    // The interface is made only when Qt asks under StatusLabel's own class name, and only for a
    // widget.
    if (className == QLatin1String(StatusLabel::staticMetaObject.className()) && object
        && object->isWidgetType())
        return new StatusLabelAccessible(static_cast<StatusLabel *>(object));
    return nullptr;
}

} // namespace

StatusLabel::StatusLabel(QWidget *parent, Qt::WindowFlags flags) : QLabel(parent, flags)
{
    // Before the label is first asked for its interface, which is when the
    // form sets its name.
    static const bool installed = [] {
        QAccessible::installFactory(statusLabelFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

void StatusLabel::paintEvent(QPaintEvent *event)
{
    QLabel::paintEvent(event);
    const QString shown = text();
    // An unchanged text returns here, so repaints from resizing or exposure announce nothing.
    if (shown == m_announced)
        return;
    // The event reports that the whole old text, starting at position 0, was replaced by the new
    // one.
    QAccessibleTextUpdateEvent update(this, 0, m_announced, shown);
    m_announced = shown;
    QAccessible::updateAccessibility(&update);
}

void StatusLabel::hideEvent(QHideEvent *event)
{
    // A hidden label says nothing; what it shows next is announced whole.
    m_announced.clear();
    QLabel::hideEvent(event);
}

#include "moc_StatusLabel.cpp"
