#pragma once

class QWidget;

// Places a form of fixed size in the middle of the primary screen's work
// area, as the suite's forms open. Nothing moves when there is no screen.
void CenterOnScreen(QWidget *form);
