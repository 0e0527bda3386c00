#pragma once

// A label that shows what the window is doing ("Building File", a wait for a
// locked table). Assistive technology reads it as a status bar: its name is
// its accessible name (the label's text when it has none), its text is the
// status, and each status the label shows is announced as a text change when
// it is painted, however the text was set.

#include <QLabel>

class StatusLabel : public QLabel {
    Q_OBJECT
public:
    explicit StatusLabel(QWidget *parent = nullptr, Qt::WindowFlags flags = {});

    // The text last announced to assistive technology.
    QString announcedText() const { return m_announced; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QString m_announced;
};
