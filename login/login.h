#pragma once

// Unit login: the login gate. The user must give a suite user name and
// password and hold permission 307 before the main window is created.

#include "connect/UserLogin.h"
#include "data/Table.h"

#include <QColor>
#include <QDialog>
#include <QString>
#include <memory>

namespace Ui {
class TfrmLogin;
}
class LockWaitIndicator;

// Runs the login dialog once. True when the user logged in; false after
// Cancel or the close box. A non-empty caption replaces the dialog's own.
bool ExecuteLogin(const QString &caption);

// a * b / c on a 64-bit product, rounded to the nearest integer with halves
// away from zero; -1 when c is 0 (the Windows MulDiv).
int MulDiv(int a, int b, int c);

// One band of the login dialog's background. Bands 0 to 1023 run from the
// start colour towards the end colour; their edges are spaced by a 256th of
// the height, so only the first quarter of them falls within the window.
struct GradientBand {
    int top = 0;
    int bottom = 0;
    QColor color;
};
GradientBand LoginGradientBand(int i, const QColor &start, const QColor &end, int outerHeight);

class TfrmLogin : public QDialog {
    Q_OBJECT
public:
    static constexpr int mrOk = 1;
    static constexpr int mrCancel = 2;
    static constexpr int kPermission = UserLogin::kPermission;

    explicit TfrmLogin(QWidget *parent = nullptr);
    ~TfrmLogin() override;

    // The controls are the form's own. The line of a lock wait, made here
    // below the buttons, is named "lblLockWait" as they are named.
    data::Table dtbUser;          // awusrmst through byUserName
    data::Table dtbPermissions;   // awusrpfl, primary index

    bool CheckPermission();

    // Handlers. The key handlers take the typed character (13 for Enter).
    void btnOkClick();
    void btnCancelClick();
    void edtNameKeyPress(QChar &key);
    void edtPasswordKeyPress(QChar &key);
    void FormPaint();

    // Colours of the gradient, read afresh on every paint: the desktop
    // colour and the window-text colour of the system palette.
    static QColor DesktopColor();
    static QColor WindowTextColor();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

public:
    // Cancel, and the close box, also end a wait for a locked table.
    void done(int result) override;
    LockWaitIndicator &lockWait() { return *m_lockWait; }

private:
    std::unique_ptr<Ui::TfrmLogin> ui;
    std::unique_ptr<LockWaitIndicator> m_lockWait;
    // Set when the dialog ends while OK's lookups wait for a lock.
    bool m_ended = false;
};
