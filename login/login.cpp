/*
 * Runs the login dialog: OK looks up the typed name, checks the password and then the permission
 * through UserLogin over the users and permissions tables bound in the constructor. A refusal
 * shows a box and puts the focus back for another try, and success ends the dialog with mrOk. The
 * background is painted as a gradient of bands from the selection colour toward the window-text
 * colour. m_ended, set by done(), is what the lock-wait indicator checks to give up, and
 * ExecuteLogin closes both tables once the dialog ends.
 */
#include "login/login.h"

#include "ui_login.h"

#include "controls/FormFonts.h"
#include "controls/FormPosition.h"
#include "controls/LockWaitIndicator.h"
#include "controls/StatusLabel.h"
#include "data/Catalogue.h"
#include "platform/ErrorHandler.h"
#include "platform/MessageHost.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <cstdlib>

// Rounds the exact 64-bit quotient half away from zero and gives -1 when c is zero. Example:
// MulDiv(3, 5, 2) is 15/2 = 7.5, giving 8; MulDiv(-3, 5, 2) gives -8.
int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    const qint64 product = qint64(a) * qint64(b);
    const bool negative = (product < 0) != (c < 0);
    const qint64 num = product < 0 ? -product : product;
    const qint64 den = c < 0 ? -qint64(c) : qint64(c);
    const qint64 q = (num + den / 2) / den;
    return int(negative ? -q : q);
}

GradientBand LoginGradientBand(int i, const QColor &start, const QColor &end, int outerHeight)
{
    const int dr = end.red() - start.red();
    const int dg = end.green() - start.green();
    const int db = end.blue() - start.blue();
    GradientBand band;
    band.color = QColor(start.red() + MulDiv(i, dr, 1023), start.green() + MulDiv(i, dg, 1023),
                        start.blue() + MulDiv(i, db, 1023));
    // Colours step by a 1023rd while heights step by a 256th, so band 256 already starts at the
    // outer height, its colour about a quarter of the way to the end colour.
    band.top = MulDiv(i, outerHeight, 256);
    band.bottom = MulDiv(i + 1, outerHeight, 256);
    return band;
}

namespace {
void showRefusal(const QString &text)
{
    platform::showMessage(platform::MessageKind::Plain, QStringLiteral("Error!"), text,
                          platform::MessageButton::Ok);
}

bool isEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}
} // namespace

TfrmLogin::TfrmLogin(QWidget *parent)
    // Dialog border: fixed size, no minimise or maximise box.
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    , ui(std::make_unique<Ui::TfrmLogin>())
{
    ui->setupUi(this);

    setFixedSize(250, 113);

    // The form file gives points; the suite's forms are laid out in pixels.
    setFont(PixelFont(QStringLiteral("Tahoma"), 11));
    ui->Label1->setFont(PixelFont(QStringLiteral("Tahoma"), 11, true));
    ui->Label2->setFont(PixelFont(QStringLiteral("Tahoma"), 11, true));
    ui->edtName->setFont(PixelFont(QStringLiteral("Arial"), 13));
    ui->edtPassword->setFont(PixelFont(QStringLiteral("Arial"), 13));

    // Labels in the caption-text colour, drawn over the gradient.
    for (QLabel *label : {ui->Label1, ui->Label2}) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, palette().color(QPalette::HighlightedText));
        label->setPalette(p);
        label->setAutoFillBackground(false);
    }
    QPalette namePalette = ui->edtName->palette();
    namePalette.setColor(QPalette::Text, palette().color(QPalette::WindowText));
    ui->edtName->setPalette(namePalette);

    // The line of a lock wait, in the space below the buttons.
    auto *lockWaitLine = new StatusLabel(this);
    lockWaitLine->setObjectName(QStringLiteral("lblLockWait"));
    lockWaitLine->setGeometry(8, 100, 234, 13);
    lockWaitLine->setPalette(ui->Label1->palette());
    m_lockWait = std::make_unique<LockWaitIndicator>(lockWaitLine);
    m_lockWait->setCancelControl(ui->btnCancel);
    m_lockWait->setClosableWindow(this);
    // giveUp reports m_ended, so a lock wait running when done() is called can stop; btnOkClick
    // catches data::LockWaitAbandoned for that case.
    m_lockWait->giveUp = [this] { return m_ended; };

    // Button-face colour beneath the painted gradient.
    QPalette p = palette();
    p.setColor(QPalette::Window, p.color(QPalette::Button));
    setPalette(p);

    data::catalogue::bindToData(dtbUser, data::catalogue::kUsers, data::catalogue::kByUserName);
    data::catalogue::bindToData(dtbPermissions, data::catalogue::kPermissions);

    platform::connectGuarded(ui->btnOk, &QPushButton::clicked, this, &TfrmLogin::btnOkClick);
    platform::connectGuarded(ui->btnCancel, &QPushButton::clicked, this, &TfrmLogin::btnCancelClick);
    // Enter in either edit is routed through eventFilter to edtNameKeyPress or
    // edtPasswordKeyPress.
    ui->edtName->installEventFilter(this);
    ui->edtPassword->installEventFilter(this);

    CenterOnScreen(this);
    ui->edtName->setFocus();
}

TfrmLogin::~TfrmLogin() = default;

bool TfrmLogin::CheckPermission()
{
    return UserLogin(dtbUser, dtbPermissions).hasPermission();
}

void TfrmLogin::btnOkClick()
{
    // The name is stored before the lookup, so it stays set even when the login is refused.
    SetCurrentUserName(LowerCaseAZ(ui->edtName->text()));
    const QString typedPassword = LowerCaseAZ(ui->edtPassword->text());
    // Back to false so that a lock wait in this attempt is not given up because of an earlier
    // close.
    m_ended = false;
    UserLogin login(dtbUser, dtbPermissions);
    bool found = false;
    try {
        found = login.findUser(CurrentUserName());
    } catch (const data::LockWaitAbandoned &) {
        // Cancel ended the dialog during the wait: nothing more to say.
        return;
    }
    if (!found) {
        showRefusal(UserLogin::refusalText(UserLogin::Outcome::UnknownUser));
        // An unknown user clears the password and returns to the name; a wrong password keeps both
        // and returns to the password.
        ui->edtPassword->clear();
        ui->edtName->setFocus();
        return;
    }
    if (!login.passwordMatches(typedPassword)) {
        showRefusal(UserLogin::refusalText(UserLogin::Outcome::WrongPassword));
        ui->edtPassword->setFocus();
        return;
    }
    bool permitted = false;
    try {
        permitted = CheckPermission();
    } catch (const data::LockWaitAbandoned &) {
        return;
    }
    if (permitted) {
        done(mrOk);
        return;
    }
    showRefusal(UserLogin::refusalText(UserLogin::Outcome::NoPermission));
    ui->edtPassword->clear();
    ui->edtName->setFocus();
}

void TfrmLogin::btnCancelClick()
{
    done(mrCancel);
}

void TfrmLogin::done(int result)
{
    // Set before QDialog::done so the lock-wait indicator already sees the dialog as ended.
    m_ended = true;
    QDialog::done(result);
}

void TfrmLogin::edtNameKeyPress(QChar &key)
{
    if (key == QChar(13))
        ui->edtPassword->setFocus();
}

void TfrmLogin::edtPasswordKeyPress(QChar &key)
{
    if (key == QChar(13)) {
        ui->btnOk->setFocus();
        // Enter in the password edit moves the focus to OK, then logs in as a click would.
        btnOkClick();
    }
}

QColor TfrmLogin::DesktopColor()
{
    // No desktop colour in the palette: the selection colour is the nearest.
    return QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight);
}

QColor TfrmLogin::WindowTextColor()
{
    return QGuiApplication::palette().color(QPalette::Active, QPalette::WindowText);
}

void TfrmLogin::FormPaint()
{
    const QColor start = DesktopColor();
    const QColor end = WindowTextColor();
    const int outerHeight = frameGeometry().height();
    const int outerWidth = frameGeometry().width();
    QPainter painter(this);
    // The bands are scaled to the outer frame height and span the frame width, so the loop stops
    // at the first band that starts below the client area.
    for (int i = 0; i < 1024; ++i) {
        const GradientBand band = LoginGradientBand(i, start, end, outerHeight);
        if (band.top >= height())
            break;   // the rest lies below the window
        painter.fillRect(QRect(0, band.top, outerWidth, band.bottom - band.top), band.color);
    }
}

void TfrmLogin::paintEvent(QPaintEvent *)
{
    platform::guarded([this] { FormPaint(); });
}

void TfrmLogin::keyPressEvent(QKeyEvent *event)
{
    // Neither button is the default or the cancel button: Enter and Escape
    // reaching the dialog itself do nothing.
    if (event->key() == Qt::Key_Escape || isEnter(event->key())) {
        // A focused button is the one Enter presses, as the system does.
        if (isEnter(event->key()))
            if (auto *button = qobject_cast<QPushButton *>(focusWidget()))
                button->click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TfrmLogin::eventFilter(QObject *watched, QEvent *event)
{
    // Enter in either edit is handled and consumed here, so it never reaches keyPressEvent, which
    // would otherwise click a focused button.
    if (event->type() == QEvent::KeyPress && isEnter(static_cast<QKeyEvent *>(event)->key())) {
        QChar key(13);
        if (watched == ui->edtName)
            platform::guarded([&] { edtNameKeyPress(key); });
        else if (watched == ui->edtPassword)
            platform::guarded([&] { edtPasswordKeyPress(key); });
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

bool ExecuteLogin(const QString &caption)
{
    auto dlg = std::make_unique<TfrmLogin>();
    if (!caption.isEmpty())
        dlg->setWindowTitle(caption);
    const bool loggedIn = dlg->exec() == TfrmLogin::mrOk;
    // The tables are closed whichever way the dialog ended; dlg still owns them until it goes out
    // of scope.
    dlg->dtbUser.close();
    dlg->dtbPermissions.close();
    return loggedIn;
}

#include "moc_login.cpp"
