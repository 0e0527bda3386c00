#pragma once

// Unit zeltButtons: a push button that takes the keyboard focus before it
// acts on a click, so that the control it leaves finishes its own work first.

#include <QPushButton>

class TzeltButton : public QPushButton {
    Q_OBJECT
public:
    explicit TzeltButton(QWidget *parent = nullptr);

signals:
    // The click that survived the focus rule: connect handlers here, not to
    // clicked().
    void OnClick();

protected:
    // Runs for every click (mouse, space bar, accelerator, click()).
    virtual void Click();
};
