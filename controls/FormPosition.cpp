/*
 * Moves a form so that its centre lands on the centre of the primary screen's work area.
 */
#include "controls/FormPosition.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

void CenterOnScreen(QWidget *form)
{
    if (QScreen *screen = QGuiApplication::primaryScreen())
        form->move(screen->availableGeometry().center() - form->rect().center());
}
