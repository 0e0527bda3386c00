/*
 * Draws the caption itself rather than through QLabel, and switches to the hot font and colour
 * while hot tracking is on and the pointer is over the label. enterEvent and leaveEvent set the
 * pointer state, call the optional callbacks and repaint. paintEvent and sizeHint both go through
 * DoDrawText, one to draw and one to measure, so the size matches what is drawn. The setters store
 * a value and ask for a repaint; the accelerator setter also asks for a relayout.
 */
#include "controls/zeltLabel.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

TzeltLabel::TzeltLabel(QWidget *parent)
    : QLabel(parent), FHotFont(QApplication::font()), FHotFontColor(0, 0, 255)
{
    FHotFont.setUnderline(true);
    FHotFont.setBold(false);
    FHotFont.setItalic(false);
    FHotFont.setStrikeOut(false);
    // No background of its own: whatever lies beneath shows through.
    setAutoFillBackground(false);
}

TzeltLabel::~TzeltLabel() = default;

void TzeltLabel::setHotFont(const QFont &font)
{
    // Only assigning the label's own font to itself is skipped; an equal font still counts as a
    // change and repaints.
    if (&font == &FHotFont)
        return;
    FHotFont = font;
    HotFontChanged(this);
}

void TzeltLabel::setHotFontColor(const QColor &color)
{
    if (color == FHotFontColor)
        return;
    FHotFontColor = color;
    HotFontChanged(this);
}

void TzeltLabel::setHotTrack(bool value)
{
    if (value == FHotTrack)
        return;
    FHotTrack = value;
    // Only the default pointer and the hand are switched; a shape chosen for
    // the label stays.
    const bool defaultCursor = !testAttribute(Qt::WA_SetCursor) || cursor().shape() == Qt::ArrowCursor;
    if (FHotTrack && defaultCursor)
        setCursor(Qt::PointingHandCursor);
    else if (!FHotTrack && testAttribute(Qt::WA_SetCursor) && cursor().shape() == Qt::PointingHandCursor)
        unsetCursor();
    update();
}

void TzeltLabel::setShowAccelChar(bool value)
{
    if (value == FShowAccelChar)
        return;
    FShowAccelChar = value;
    // The accelerator rule changes the measured text ("&&" draws one character), so the size hint
    // must be refreshed as well.
    updateGeometry();
    update();
}

void TzeltLabel::DoMouseEnter()
{
    FMouseOver = true;
    if (FOnMouseEnter)
        FOnMouseEnter(this);
    // The callback fires either way, but only hot tracking changes how the label looks.
    if (FHotTrack)
        update();
}

void TzeltLabel::DoMouseLeave()
{
    FMouseOver = false;
    if (FOnMouseLeave)
        FOnMouseLeave(this);
    if (FHotTrack)
        update();
}

void TzeltLabel::HotFontChanged(QObject *sender)
{
    Q_UNUSED(sender);
    update();
}

void TzeltLabel::enterEvent(QEnterEvent *event)
{
    QLabel::enterEvent(event);
    DoMouseEnter();
}

void TzeltLabel::leaveEvent(QEvent *event)
{
    QLabel::leaveEvent(event);
    DoMouseLeave();
}

int TzeltLabel::textFlags() const
{
    int flags = int(alignment());
    if (wordWrap())
        flags |= Qt::TextWordWrap;
    return flags;
}

void TzeltLabel::DoDrawText(QPainter *painter, QRect &rect, int flags, bool calcRect) const
{
    QString caption = text();
    // A carriage return alone breaks the line, as in the suite's captions.
    caption.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    caption.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Measuring an empty caption, or a lone "&" that draws nothing, would give zero height; the
    // added space keeps one line's height.
    if (calcRect && (caption.isEmpty() || (FShowAccelChar && caption == QLatin1String("&"))))
        caption += QLatin1Char(' ');
    if (FShowAccelChar)
        flags |= Qt::TextShowMnemonic;
    // Only the horizontal bits are swapped for their visual form, so in a right-to-left layout
    // AlignLeft draws on the right; the vertical bits stay.
    flags = (flags & ~int(Qt::AlignHorizontal_Mask))
            | int(QStyle::visualAlignment(layoutDirection(), Qt::Alignment(flags & Qt::AlignHorizontal_Mask)));

    const bool hot = FMouseOver && FHotTrack;
    const QFont &font = hot ? FHotFont : this->font();
    if (calcRect) {
        const QFontMetrics metrics(font);
        const QRect extent = metrics.boundingRect(rect, flags, caption);
        rect.setSize(extent.size());
        return;
    }

    painter->setFont(font);
    if (isEnabled()) {
        painter->setPen(hot ? FHotFontColor : palette().color(QPalette::WindowText));
        painter->drawText(rect, flags, caption);
        return;
    }
    // Embossed: the highlight one pixel down and right, the shadow on top.
    const QPalette &p = palette();
    painter->setPen(p.color(QPalette::Disabled, QPalette::Light));
    painter->drawText(rect.translated(1, 1), flags, caption);
    painter->setPen(p.color(QPalette::Disabled, QPalette::Dark));
    painter->drawText(rect, flags, caption);
}

void TzeltLabel::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    drawFrame(&painter);
    QRect rect = contentsRect();
    const int m = margin();
    rect.adjust(m, m, -m, -m);
    DoDrawText(&painter, rect, textFlags(), false);
}

QSize TzeltLabel::sizeHint() const
{
    // The width bound is the current text width when a shown label wraps, and 65535 otherwise,
    // which in effect lets one line run unbroken. The height bound is 65535.
    QRect rect(0, 0, wordWrap() && width() > 0 ? contentsRect().width() - 2 * margin() : 0xFFFF, 0xFFFF);
    DoDrawText(nullptr, rect, textFlags(), true);
    const QMargins frame = contentsMargins();
    return rect.size() + QSize(frame.left() + frame.right() + 2 * margin(),
                               frame.top() + frame.bottom() + 2 * margin());
}

QSize TzeltLabel::minimumSizeHint() const
{
    // Layouts get the full text size as the minimum, so they never shrink the label below its
    // caption.
    return sizeHint();
}

#include "moc_zeltLabel.cpp"
