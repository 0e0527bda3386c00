/*
 * A group box that paints its frame and caption itself instead of using the style. The frame is
 * etched and its top edge runs through the middle of the caption line. The caption is bold, drawn
 * 8 pixels in from the left, and takes the palette's highlight colour, which dims when the box is
 * disabled.
 */
#include "controls/CaptionGroupBox.h"

#include <QPainter>

CaptionGroupBox::CaptionGroupBox(QWidget *parent)
    : QGroupBox(parent)
{
}

CaptionGroupBox::CaptionGroupBox(const QString &title, QWidget *parent)
    : QGroupBox(title, parent)
{
}

QFont CaptionGroupBox::captionFont() const
{
    QFont f = font();
    f.setBold(true);
    return f;
}

QColor CaptionGroupBox::captionColor() const
{
    // The Disabled colour group is chosen when the box is disabled, so the caption greys with its
    // contents; otherwise the Active group is used, whether or not the window has focus.
    return palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Highlight);
}

void CaptionGroupBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QFont font = captionFont();
    const QFontMetrics fm(font);
    // An etched frame whose top line runs through the middle of the caption.
    const int top = fm.height() / 2;
    // With a font 13 pixels high, top is 6, so the frame starts 6 pixels down and the caption's
    // middle sits on its top line.
    const QRect box = rect().adjusted(0, top, -1, -1);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    painter.setPen(palette().color(QPalette::Light));
    painter.drawRect(box.adjusted(1, 1, 0, 0));

    const QString caption = title();
    if (caption.isEmpty())
        return;
    // A rectangle exactly as wide as the caption text. Filling it with the widget's background
    // blanks the part of the frame line that would otherwise run through the letters.
    const QRect captionRect(8, 0, fm.horizontalAdvance(caption), fm.height());
    painter.fillRect(captionRect, palette().brush(backgroundRole()));
    painter.setFont(font);
    painter.setPen(captionColor());
    // TextShowMnemonic underlines the letter after an ampersand instead of showing the ampersand.
    painter.drawText(captionRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, caption);
}

#include "moc_CaptionGroupBox.cpp"
