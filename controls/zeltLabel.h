#pragma once

// Unit zeltLabel: a text label that can switch to a second font, its hot
// font, while the mouse pointer is over it, and that reports the pointer
// entering and leaving.

#include <QColor>
#include <QFont>
#include <QLabel>

#include <functional>

class TzeltLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(QFont HotFont READ HotFont WRITE setHotFont)
    Q_PROPERTY(QColor HotFontColor READ HotFontColor WRITE setHotFontColor)
    Q_PROPERTY(bool HotTrack READ HotTrack WRITE setHotTrack)
    Q_PROPERTY(bool ShowAccelChar READ ShowAccelChar WRITE setShowAccelChar)
public:
    using TNotifyEvent = std::function<void(QObject *sender)>;

    explicit TzeltLabel(QWidget *parent = nullptr);
    ~TzeltLabel() override;

    const QFont &HotFont() const { return FHotFont; }
    // Copies the attributes of font; the label keeps its own font object.
    void setHotFont(const QFont &font);

    // The hot font's colour (a font here carries no colour of its own).
    const QColor &HotFontColor() const { return FHotFontColor; }
    void setHotFontColor(const QColor &color);

    bool HotTrack() const { return FHotTrack; }
    void setHotTrack(bool value);

    // On: "&" underlines the next character and "&&" draws one "&". Off: drawn
    // as it stands.
    bool ShowAccelChar() const { return FShowAccelChar; }
    void setShowAccelChar(bool value);

    const TNotifyEvent &OnMouseEnter() const { return FOnMouseEnter; }
    void setOnMouseEnter(TNotifyEvent handler) { FOnMouseEnter = std::move(handler); }
    const TNotifyEvent &OnMouseLeave() const { return FOnMouseLeave; }
    void setOnMouseLeave(TNotifyEvent handler) { FOnMouseLeave = std::move(handler); }

    // True between the pointer entering and leaving.
    bool MouseOver() const { return FMouseOver; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    virtual void DoMouseEnter();
    virtual void DoMouseLeave();
    virtual void HotFontChanged(QObject *sender);

    // Measures (calcRect) or draws the caption into rect with the Qt
    // alignment and text flags. Measuring changes rect to the text's extent.
    void DoDrawText(QPainter *painter, QRect &rect, int flags, bool calcRect) const;

    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int textFlags() const;

    bool FMouseOver = false;
    TNotifyEvent FOnMouseLeave;
    TNotifyEvent FOnMouseEnter;
    bool FHotTrack = false;
    QFont FHotFont;
    QColor FHotFontColor;
    bool FShowAccelChar = true;
};
