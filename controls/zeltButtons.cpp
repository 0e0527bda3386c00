/*
 * Sends each click through a focus step: the button takes the keyboard focus first, and emits
 * OnClick only if it still holds the focus afterwards, so the control it leaves can react to
 * losing focus first.
 */
#include "controls/zeltButtons.h"

#include <QApplication>

TzeltButton::TzeltButton(QWidget *parent) : QPushButton(parent)
{
    setAutoDefault(false);
    connect(this, &QAbstractButton::clicked, this, [this] { Click(); });
}

void TzeltButton::Click()
{
    const auto canAct = [this] {
        return focusPolicy() != Qt::NoFocus && isVisible() && isEnabled();
    };
    QWidget *form = QApplication::activeWindow();
    // If there is no active window, the focus is already here, or the button cannot take the
    // focus, the click goes straight to OnClick.
    if (form && form->focusWidget() != this && canAct()) {
        setFocus(Qt::OtherFocusReason);
        if (!form->focusWidget() && canAct())
            setFocus(Qt::OtherFocusReason);
        // A control that kept or moved the focus as it left drops the click.
        if (form->focusWidget() == this)
            emit OnClick();
        return;
    }
    emit OnClick();
}

#include "moc_zeltButtons.cpp"
