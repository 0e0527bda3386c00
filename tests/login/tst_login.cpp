/*
 * Exercises the login dialog and the helpers behind it: LowerCaseAZ, MulDiv, the gradient bands,
 * the fixed form layout and fonts, and ExecuteLogin against users in the suite's tables. Each
 * dialog test hands runLogin a script that ModalDriver runs inside the dialog's modal loop. The
 * script types and clicks as a user would and copies the dialog's state into locals, which are
 * checked after ExecuteLogin returns. ScriptedMessageHost instances record the message boxes
 * raised meanwhile, so refusals and engine errors can be compared by title, text, kind and
 * buttons.
 */
#include "login/login.h"

#include "FormChild.h"
#include "LockHolder.h"
#include "LockWaitProbe.h"
#include "ModalDriver.h"
#include "SuiteFixture.h"
#include "controls/FormFonts.h"
#include "data/Catalogue.h"
#include "gui/Application.h"
#include "platform/MessageHost.h"

#include <QApplication>
#include <QFile>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTest>

using platform::MessageKind;
using platform::ScriptedMessageHost;

namespace {

// Runs ExecuteLogin and acts on the dialog from inside its modal loop; a
// dialog the script leaves open is cancelled. The test checks that the
// dialog was shown.
struct LoginRun {
    bool loggedIn = false;
    bool shown = false;
};

// The driver must exist before ExecuteLogin is called, because ExecuteLogin returns only after the
// dialog closes; the script therefore runs while ExecuteLogin is still blocked. shown is true only
// when the dialog came up exactly once.
LoginRun runLogin(const std::function<void(TfrmLogin *)> &script)
{
    ModalDriver<TfrmLogin> driver([&](TfrmLogin &dlg) { script(&dlg); });
    LoginRun run;
    run.loggedIn = ExecuteLogin(QStringLiteral("Login to Tallyport"));
    run.shown = driver.shown() == 1;
    return run;
}

// Types into the dialog's field of that name, as a user would, in place of
// what it held.
void type(TfrmLogin *dlg, const char *field, const QString &text)
{
    // The edit is focused first and then cleared, and the text is sent as real key clicks, so the
    // edit receives one key event per character instead of a setText.
    QLineEdit *edit = child<QLineEdit>(*dlg, field);
    edit->setFocus();
    edit->clear();
    QTest::keyClicks(edit, text);
}

void click(TfrmLogin *dlg, const char *button)
{
    QTest::mouseClick(child<QPushButton>(*dlg, button), Qt::LeftButton);
}

// The control that has the focus within the dialog (the offscreen platform
// may not make the dialog the active window).
QString focusName(TfrmLogin *dlg)
{
    QWidget *w = dlg->focusWidget();
    // Empty when no child of the dialog has focus, which the tests compare as an empty focus name.
    return w ? w->objectName() : QString();
}

// Adds a Users row. When permission holds a value, it also adds a Permissions row with permission
// number 307 and that value; with std::nullopt the user has no permission record at all.
void addUser(int id, const QString &name, const QString &password, std::optional<int> permission)
{
    SuiteFixture::withTable(QString::fromLatin1(data::catalogue::kUsers), [&](data::Table &t) {
        t.append();
        t.fieldByName(QStringLiteral("UserID")).setAsInteger(id);
        t.fieldByName(QStringLiteral("UserName")).setAsString(name);
        t.fieldByName(QStringLiteral("Password")).setAsString(password);
        t.post();
    });
    if (!permission)
        return;
    SuiteFixture::withTable(QString::fromLatin1(data::catalogue::kPermissions), [&](data::Table &t) {
        t.append();
        t.fieldByName(QStringLiteral("UserID")).setAsInteger(id);
        t.fieldByName(QStringLiteral("Permission")).setAsInteger(307);
        t.fieldByName(QStringLiteral("Value")).setAsInteger(*permission);
        t.post();
    });
}

bool loginTablesOpen()
{
    // Returns true if either login table is still open on the database that the data alias names;
    // if there is no such database, none counts as open.
    data::Database *db = data::Session::defaultSession().findDatabase(QString::fromLatin1(data::catalogue::kDataAlias));
    if (!db)
        return false;
    for (data::DataSet *ds : db->openTables()) {
        // Open data sets that are not tables are skipped, and table names are compared without
        // regard to case.
        auto *t = dynamic_cast<data::Table *>(ds);
        if (!t)
            continue;
        if (t->tableName().compare(QString::fromLatin1(data::catalogue::kUsers), Qt::CaseInsensitive) == 0
            || t->tableName().compare(QString::fromLatin1(data::catalogue::kPermissions), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

class TestLogin : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void lowerCase_data();
    void lowerCase();
    void mulDiv_data();
    void mulDiv();
    void gradientBands();

    void formLayout();
    void gradientIsPainted();

    void attempt_data();
    void attempt();
    void enterInNameOnlyMovesOn();
    void retryAfterRefusal();
    void cancelAndCloseBox_data();
    void cancelAndCloseBox();
    void escapeDoesNothing();
    void engineFailureKeepsDialogOpen_data();
    void engineFailureKeepsDialogOpen();
    void lockedUserTable_data();
    void lockedUserTable();
    void formFontFallback();

private:
    SuiteFixture m_suite;
};

void TestLogin::initTestCase()
{
    // Fonts and the application title are set before the fixture and dialogs are built;
    // engineFailureKeepsDialogOpen expects this title on the engine's error box.
    LoadFormFonts();
    gui::Application::setTitle(QStringLiteral("Tallyport"));
    // It is made before setUp, so any box raised while the fixture connects is recorded; its texts
    // are printed if the check fails.
    ScriptedMessageHost host;   // the connection's own boxes, if any
    QVERIFY(m_suite.setUp());
    QVERIFY2(host.boxes().isEmpty(), qPrintable(host.texts().join('\n')));
    // Ärger checks that an accented capital survives lowering. mixed, whose stored password is
    // Secret, checks that a stored capital can never be matched, as the attempt rows expect.
    addUser(901, QStringLiteral("Ärger"), QStringLiteral("pw"), 1);
    addUser(902, QStringLiteral("mixed"), QStringLiteral("Secret"), 1);
}

void TestLogin::lowerCase_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("lowered");
    QTest::addRow("capitals") << "ADMIN" << "admin";
    QTest::addRow("mixed with digits") << "Office7_X" << "office7_x";
    QTest::addRow("accented capitals stay") << QString::fromUtf8("ÄRGER Élan") << QString::fromUtf8("Ärger Élan");
    QTest::addRow("empty") << "" << "";
    // Only A to Z are lowered. @ and [ sit just outside A-Z, and ` and { just outside a-z; all
    // four are left as they are.
    QTest::addRow("edges of A-Z") << "@AZ[`az{" << "@az[`az{";
}

void TestLogin::lowerCase()
{
    QFETCH(QString, typed);
    QFETCH(QString, lowered);
    QCOMPARE(LowerCaseAZ(typed), lowered);
}

void TestLogin::mulDiv_data()
{
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<int>("c");
    QTest::addColumn<int>("result");
    // Results round to the nearest integer, with halves going away from zero: 1*128/256 = 0.5
    // gives 1, and 1*-128/256 = -0.5 gives -1.
    QTest::addRow("exact") << 4 << 6 << 3 << 8;
    QTest::addRow("half rounds up") << 1 << 128 << 256 << 1;
    QTest::addRow("below half rounds down") << 1 << 127 << 256 << 0;
    QTest::addRow("negative half away from zero") << 1 << -128 << 256 << -1;
    QTest::addRow("negative below half") << 1 << -127 << 256 << 0;
    // 3*1/-2 = -1.5, which rounds away from zero to -2.
    QTest::addRow("negative divisor") << 3 << 1 << -2 << -2;
    // 2000000000*3 = 6000000000 does not fit in an int, so the product must be kept in 64 bits
    // before it is divided by 4.
    QTest::addRow("64-bit product") << 2000000000 << 3 << 4 << 1500000000;
    QTest::addRow("odd divisor") << 255 << -187 << 1023 << -47;   // -46.61...
    // A zero divisor gives -1 instead of failing.
    QTest::addRow("zero divisor") << 5 << 5 << 0 << -1;
}

void TestLogin::mulDiv()
{
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(int, c);
    QFETCH(int, result);
    QCOMPARE(MulDiv(a, b, c), result);
}

void TestLogin::gradientBands()
{
    const QColor start(10, 200, 30);
    const QColor end(250, 0, 30);
    const int H = 150;
    const GradientBand first = LoginGradientBand(0, start, end, H);
    QCOMPARE(first.color, start);
    QCOMPARE(first.top, 0);
    // Band 0 takes the start colour and spans one 256th of the height: 150/256 = 0.59, which
    // rounds to 1.
    QCOMPARE(first.bottom, MulDiv(1, H, 256));
    // Band 255 reaches the outer height; its colour is only a quarter of the way.
    const GradientBand last = LoginGradientBand(255, start, end, H);
    QCOMPARE(last.bottom, H);
    // The colour steps over 1023 while the bands step over 256. 255*240/1023 = 59.8 rounds to 60,
    // and 255*-200/1023 = -49.9 rounds to -50, giving 70, 150, 30.
    QCOMPARE(last.color, QColor(10 + MulDiv(255, 240, 1023), 200 + MulDiv(255, -200, 1023), 30));
    QCOMPARE(last.color, QColor(70, 150, 30));
    // Band 256 lies wholly at or below the height, so callers can stop at band 255.
    QVERIFY(LoginGradientBand(256, start, end, H).top >= H);
    // Bands meet without gaps.
    for (int i = 0; i < 255; ++i)
        QCOMPARE(LoginGradientBand(i, start, end, H).bottom, LoginGradientBand(i + 1, start, end, H).top);
}

void TestLogin::formLayout()
{
    TfrmLogin dlg;
    // The dialog's size is fixed at 250 by 113; the minimum equals the maximum, so it cannot be
    // resized.
    QCOMPARE(dlg.size(), QSize(250, 113));
    QCOMPARE(dlg.minimumSize(), dlg.maximumSize());
    // Neither minimize nor maximize is offered in the title bar.
    QVERIFY(!(dlg.windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(dlg.windowFlags() & Qt::WindowMaximizeButtonHint));

    QLabel *label1 = child<QLabel>(dlg, "Label1");
    QLabel *label2 = child<QLabel>(dlg, "Label2");
    QLineEdit *name = child<QLineEdit>(dlg, "edtName");
    QLineEdit *password = child<QLineEdit>(dlg, "edtPassword");
    QPushButton *ok = child<QPushButton>(dlg, "btnOk");
    QPushButton *cancel = child<QPushButton>(dlg, "btnCancel");
    struct Expect {
        QWidget *w;
        QRect geometry;
        QString text;
    };
    const Expect expected[] = {
        {label1, QRect(8, 14, 64, 13), QStringLiteral("User Name:")},
        {label2, QRect(10, 43, 57, 13), QStringLiteral("Password:")},
        {ok, QRect(78, 74, 75, 25), QStringLiteral("&OK")},
        {cancel, QRect(160, 74, 75, 25), QStringLiteral("&Cancel")},
        {password, QRect(78, 37, 157, 24), QString()},
        {name, QRect(78, 8, 157, 24), QString()},
    };
    // Each control's geometry is checked first, then its text according to its class; the edits
    // must start empty.
    for (const Expect &e : expected) {
        QCOMPARE(e.w->geometry(), e.geometry);
        if (auto *label = qobject_cast<QLabel *>(e.w))
            QCOMPARE(label->text(), e.text);
        else if (auto *button = qobject_cast<QPushButton *>(e.w))
            QCOMPARE(button->text(), e.text);
        else
            QVERIFY(qobject_cast<QLineEdit *>(e.w)->text().isEmpty());
    }
    // Tab order: name, password, OK, Cancel.
    QCOMPARE(name->nextInFocusChain(), password);
    QCOMPARE(password->nextInFocusChain(), ok);
    QCOMPARE(ok->nextInFocusChain(), cancel);
    // Neither button is a default button.
    for (QPushButton *b : {ok, cancel}) {
        // With no default or auto-default button, QDialog's own Enter handling presses no button,
        // so what Enter does in attempt and enterInNameOnlyMovesOn is up to the dialog.
        QVERIFY(!b->isDefault());
        QVERIFY(!b->autoDefault());
    }
    // Fonts in pixels: bold Tahoma 11 for the labels, Arial 13 for the edits.
    for (QLabel *l : {label1, label2}) {
        QCOMPARE(l->font().pixelSize(), 11);
        QVERIFY(l->font().bold());
        QCOMPARE(l->font().family(), QStringLiteral("Tahoma"));
        // The labels must not fill their own background, so the painted gradient shows behind
        // them.
        QVERIFY(!l->autoFillBackground());
    }
    for (QLineEdit *e : {name, password}) {
        QCOMPARE(e->font().pixelSize(), 13);
        QCOMPARE(e->font().family(), QStringLiteral("Arial"));
    }
    // The dialog's own font is also 11 pixels, for any control that inherits it.
    QCOMPARE(dlg.font().pixelSize(), 11);
    // The password shows a star for every character.
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    // The star is asked of the edit's style, which is what draws the masked characters.
    QCOMPARE(password->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, password), int('*'));
    // Every control can be named by assistive technology; labels name their edits.
    QCOMPARE(label1->buddy(), name);
    QCOMPARE(label2->buddy(), password);
    for (QWidget *w : std::initializer_list<QWidget *>{name, password, ok, cancel})
        QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->objectName()));
    QCOMPARE(name->accessibleName(), QStringLiteral("User Name"));
    QCOMPARE(password->accessibleName(), QStringLiteral("Password"));
}

void TestLogin::gradientIsPainted()
{
    // Shows the dialog and grabs its pixels. For several heights it works out which band should
    // cover that row and compares the colour at x = 2.
    TfrmLogin dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    const QImage image = dlg.grab().toImage();
    // H is the frame's outer height; the expected colours assume the dialog lays its bands over
    // that height.
    const int H = dlg.frameGeometry().height();
    const QColor start = TfrmLogin::DesktopColor();
    const QColor end = TfrmLogin::WindowTextColor();
    const qreal dpr = image.devicePixelRatio();
    for (int y : {0, 30, 60, 100, 112}) {
        int band = 0;
        // Stops at the first band whose bottom is greater than y, which is the band that covers
        // row y.
        while (LoginGradientBand(band, start, end, H).bottom <= y)
            ++band;
        // The grab may have a device pixel ratio above 1, so the logical row is scaled to image
        // pixels.
        QCOMPARE(image.pixelColor(QPoint(2, int(y * dpr))).rgb(),
                 LoginGradientBand(band, start, end, H).color.rgb());
    }
}

void TestLogin::attempt_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("submitWithEnter");
    QTest::addColumn<QString>("refusal");     // empty: logged in
    QTest::addColumn<QString>("focus");
    // passwordAfter is what the password edit holds after a refusal: the typed text after a wrong
    // password, and empty otherwise.
    QTest::addColumn<QString>("passwordAfter");
    QTest::addColumn<QString>("userName");    // CurrentUserName afterwards

    QTest::addRow("granted") << "admin" << "admin" << false << "" << "" << "" << "admin";
    // Capitals in the name and in the password are lowered before checking, so OFFICE with Office
    // logs in, and the current user name becomes office.
    QTest::addRow("granted, capitals typed, Enter") << "OFFICE" << "Office" << true << "" << "" << ""
                                                    << "office";
    QTest::addRow("accented capital kept") << QString::fromUtf8("ÄRGER") << "PW" << false << "" << ""
                                           << "" << QString::fromUtf8("Ärger");
    QTest::addRow("unknown user") << "nobody" << "x" << false << "Invalid Username!" << "edtName" << ""
                                  << "nobody";
    QTest::addRow("empty name") << "" << "" << true << "Invalid Username!" << "edtName" << "" << "";
    // Admin with a wrong password is remembered as admin. Focus goes to the password edit, which
    // keeps its text.
    QTest::addRow("wrong password") << "Admin" << "wrong" << false << "Incorrect Password!"
                                    << "edtPassword" << "wrong" << "admin";
    // The typed Secret is lowered to secret, so it never matches the stored Secret.
    QTest::addRow("stored capitals never match") << "mixed" << "Secret" << true << "Incorrect Password!"
                                                 << "edtPassword" << "Secret" << "mixed";
    // The rows expect a permission value of 0 or 2 to be refused like a missing record, with focus
    // back on the name and the password cleared.
    const QString denied = QStringLiteral("User doesn't have required permissions. Login cancelled");
    QTest::addRow("no permission record") << "visitor" << "visitor" << false << denied << "edtName" << ""
                                          << "visitor";
    QTest::addRow("permission value 0") << "treasurer" << "treasurer" << false << denied << "edtName"
                                        << "" << "treasurer";
    QTest::addRow("permission value 2") << "pastor" << "PASTOR" << true << denied << "edtName" << ""
                                        << "pastor";
}

void TestLogin::attempt()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(bool, submitWithEnter);
    QFETCH(QString, refusal);
    QFETCH(QString, focus);
    QFETCH(QString, passwordAfter);
    QFETCH(QString, userName);

    ScriptedMessageHost host;
    bool stayedOpen = false;
    QString focusAfter, nameAfter, passwordLeft, caption;
    // Everything is read inside the script while the dialog still exists; the results are checked
    // after runLogin returns.
    const LoginRun run = runLogin([&](TfrmLogin *dlg) {
        caption = dlg->windowTitle();
        type(dlg, "edtName", name);
        type(dlg, "edtPassword", password);
        if (submitWithEnter)
            QTest::keyClick(child<QLineEdit>(*dlg, "edtPassword"), Qt::Key_Return);
        else
            click(dlg, "btnOk");
        // Read straight after the submit: a refusal must leave the dialog visible.
        stayedOpen = dlg->isVisible();
        focusAfter = focusName(dlg);
        nameAfter = child<QLineEdit>(*dlg, "edtName")->text();
        passwordLeft = child<QLineEdit>(*dlg, "edtPassword")->text();
    });
    QVERIFY(run.shown);
    QCOMPARE(caption, QStringLiteral("Login to Tallyport"));
    // The current user name comes from the lowered typed name, even when the login is refused.
    QCOMPARE(CurrentUserName(), userName);
    // The login tables must be closed again after every attempt, whether it was granted or
    // refused.
    QVERIFY(!loginTablesOpen());
    if (refusal.isEmpty()) {
        QVERIFY(run.loggedIn);
        QVERIFY(host.boxes().isEmpty());
        return;
    }
    QVERIFY(!run.loggedIn);
    QVERIFY(stayedOpen);
    // A refusal raises exactly one plain box, titled Error!, with only an OK button.
    QCOMPARE(host.boxes().size(), 1);
    QCOMPARE(host.boxes().at(0).title, QStringLiteral("Error!"));
    QCOMPARE(host.boxes().at(0).text, refusal);
    QCOMPARE(host.boxes().at(0).kind, MessageKind::Plain);
    QCOMPARE(host.boxes().at(0).buttons, platform::MessageButtons(platform::MessageButton::Ok));
    QCOMPARE(focusAfter, focus);
    QCOMPARE(nameAfter, name);
    QCOMPARE(passwordLeft, passwordAfter);
}

void TestLogin::enterInNameOnlyMovesOn()
{
    ScriptedMessageHost host;
    bool stillOpen = false;
    QString focusAfter;
    const LoginRun run = runLogin([&](TfrmLogin *dlg) {
        type(dlg, "edtName", QStringLiteral("admin"));
        // Enter in the name edit only moves focus to the password edit; it does not submit, so no
        // box appears and the dialog stays open.
        QTest::keyClick(child<QLineEdit>(*dlg, "edtName"), Qt::Key_Return);
        focusAfter = focusName(dlg);
        stillOpen = dlg->isVisible();
    });
    QVERIFY(run.shown);
    QVERIFY(stillOpen);
    QCOMPARE(focusAfter, QStringLiteral("edtPassword"));
    QVERIFY(host.boxes().isEmpty());
}

void TestLogin::retryAfterRefusal()
{
    ScriptedMessageHost host;
    // A refused password can be corrected in the same dialog. The first Enter is refused and the
    // second logs in, so only the one refusal text is recorded.
    const LoginRun run = runLogin([&](TfrmLogin *dlg) {
        type(dlg, "edtName", QStringLiteral("admin"));
        type(dlg, "edtPassword", QStringLiteral("nope"));
        QTest::keyClick(child<QLineEdit>(*dlg, "edtPassword"), Qt::Key_Return);
        type(dlg, "edtPassword", QStringLiteral("admin"));
        QTest::keyClick(child<QLineEdit>(*dlg, "edtPassword"), Qt::Key_Return);
    });
    QVERIFY(run.shown);
    QVERIFY(run.loggedIn);
    QCOMPARE(host.texts(), QStringList{QStringLiteral("Incorrect Password!")});
}

void TestLogin::cancelAndCloseBox_data()
{
    QTest::addColumn<bool>("closeBox");
    QTest::addRow("Cancel button") << false;
    QTest::addRow("close box") << true;
}

void TestLogin::cancelAndCloseBox()
{
    QFETCH(bool, closeBox);
    ScriptedMessageHost host;
    int result = -1;
    const LoginRun run = runLogin([&](TfrmLogin *dlg) {
        type(dlg, "edtName", QStringLiteral("admin"));
        type(dlg, "edtPassword", QStringLiteral("admin"));
        // Both the close box and the Cancel button end without a login and without a box. result
        // is compared only for Cancel; the close path's result is not checked.
        if (closeBox)
            dlg->close();
        else
            click(dlg, "btnCancel");
        result = dlg->result();
    });
    QVERIFY(run.shown);
    QVERIFY(!run.loggedIn);
    if (!closeBox)
        QCOMPARE(result, TfrmLogin::mrCancel);
    QVERIFY(host.boxes().isEmpty());
}

void TestLogin::escapeDoesNothing()
{
    bool stillOpen = false;
    const LoginRun run = runLogin([&](TfrmLogin *dlg) {
        // Escape, which rejects a plain QDialog, must leave this dialog open.
        QTest::keyClick(child<QLineEdit>(*dlg, "edtName"), Qt::Key_Escape);
        stillOpen = dlg->isVisible();
    });
    QVERIFY(run.shown);
    QVERIFY(stillOpen);
}

void TestLogin::engineFailureKeepsDialogOpen_data()
{
    QTest::addColumn<bool>("missingTable");
    QTest::addRow("user table missing") << true;
    QTest::addRow("table passwords unknown") << false;
}

void TestLogin::engineFailureKeepsDialogOpen()
{
    QFETCH(bool, missingTable);
    ScriptedMessageHost host;
    // There are two ways to make the engine fail: move the user table's file aside, or remove
    // every password the session knows. movedAside starts true for the password case, so its later
    // check can fail only when the rename fails.
    const QString file = m_suite.dataFile(QString::fromLatin1(data::catalogue::kUsers));
    const QString aside = file + QStringLiteral(".aside");
    const QStringList passwords = data::Session::defaultSession().passwords();
    bool movedAside = !missingTable;
    auto breakIt = [&] {
        if (missingTable)
            movedAside = QFile::rename(file, aside);
        else
            for (const QString &p : passwords)
                data::Session::defaultSession().removePassword(p);
    };
    auto mendIt = [&] {
        if (missingTable)
            QFile::rename(aside, file);
        else
            for (const QString &p : passwords)
                data::Session::defaultSession().addPassword(p);
    };
    bool stayedOpen = false;
    const LoginRun run = runLogin([&](TfrmLogin *dlg) {
        // The damage is done once the dialog is already up, so the first OK meets it. The repair
        // comes before the second OK, which must then succeed.
        breakIt();
        type(dlg, "edtName", QStringLiteral("Admin"));
        type(dlg, "edtPassword", QStringLiteral("admin"));
        click(dlg, "btnOk");
        stayedOpen = dlg->isVisible();
        mendIt();
        // The next attempt opens the tables afresh.
        click(dlg, "btnOk");
    });
    QVERIFY(run.shown);
    // Restores once more outside the dialog; when the file is already back, the rename finds
    // nothing at the aside path and fails.
    mendIt();
    QVERIFY(movedAside);
    QVERIFY(stayedOpen);
    QVERIFY(run.loggedIn);
    QCOMPARE(CurrentUserName(), QStringLiteral("admin"));
    // Only the first, failed attempt raises a box: an Error box titled with the application title
    // set in initTestCase.
    QCOMPARE(host.boxes().size(), 1);
    QCOMPARE(host.boxes().at(0).kind, MessageKind::Error);
    QCOMPARE(host.boxes().at(0).title, QStringLiteral("Tallyport"));
    QVERIFY(!host.boxes().at(0).text.isEmpty());
}

void TestLogin::lockedUserTable_data()
{
    // How the wait ends: the Cancel button, the close box, or the tries running out.
    QTest::addColumn<QString>("ending");
    QTest::addRow("Cancel button") << "cancel";
    QTest::addRow("close box") << "close";
    QTest::addRow("tries run out") << "out";
}

void TestLogin::lockedUserTable()
{
    QFETCH(QString, ending);
    ScriptedMessageHost host;
    // Enough tries to outlast the half second before the wait shows.
    if (ending == QLatin1String("out"))
        data::Engine::instance().setLockSettings({3, 400});
    // Holds a lock on the user table's file for the whole run, so the first OK has to wait on it.
    LockHolder holder(m_suite.dataFile(QString::fromLatin1(data::catalogue::kUsers)));
    QVERIFY(holder.locked());
    std::unique_ptr<LockWaitProbe> probe;
    bool reentered = false;
    bool stillOpenAfterWait = false;
    const LoginRun run = runLogin([&](TfrmLogin *dlg) {
        type(dlg, "edtName", QStringLiteral("admin"));
        type(dlg, "edtPassword", QStringLiteral("admin"));
        // The probe can be made only inside the script, where the dialog and its lockWait exist.
        // The unique_ptr keeps it alive so its observations can be read after the run. Its
        // callback runs while the first lookup is still waiting.
        probe = std::make_unique<LockWaitProbe>(dlg->lockWait(), [&, dlg] {
            // A second OK while the first waits does not start another lookup.
            child<QLineEdit>(*dlg, "edtName")->setText(QStringLiteral("visitor"));
            click(dlg, "btnOk");
            // Had the second OK started another lookup, the current user would have become
            // visitor.
            reentered = CurrentUserName() == QLatin1String("visitor");
            if (ending == QLatin1String("cancel"))
                click(dlg, "btnCancel");
            else if (ending == QLatin1String("close"))
                dlg->close();
        });
        click(dlg, "btnOk");
        // Read after the first OK returns, which is after the wait has ended.
        stillOpenAfterWait = dlg->isVisible();
    });
    // Puts the engine's lock settings back to their defaults so later tests are unaffected.
    data::Engine::instance().setLockSettings({});
    QVERIFY(run.shown);
    QVERIFY(!run.loggedIn);
    const LockWaitProbe::Seen seen = probe->seen();
    QVERIFY(seen.shown);
    // The wait notice must not appear before kLockWaitNoticeMs, with 50 ms allowed for timer
    // slack.
    QVERIFY2(seen.afterMs >= platform::kLockWaitNoticeMs - 50, qPrintable(QString::number(seen.afterMs)));
    QVERIFY(seen.busyCursor);
    QVERIFY(seen.lineVisible);
    QVERIFY2(seen.line.contains(QLatin1String("awusrmst")), qPrintable(seen.line));
    // During the wait the probe must have seen a busy cursor, a visible line with the expected
    // text, and at least one paint.
    QVERIFY(seen.paints > 0);
    QVERIFY(!reentered);
    // The name is still the one typed before the wait, lowered to admin.
    QCOMPARE(CurrentUserName(), QStringLiteral("admin"));
    // After the wait: normal cursor, no line.
    QVERIFY(!QApplication::overrideCursor());
    if (ending == QLatin1String("out")) {
        // The engine's error as before, and the dialog stays for another try.
        QVERIFY(stillOpenAfterWait);
        QCOMPARE(host.boxes().size(), 1);
        QCOMPARE(host.boxes().at(0).kind, MessageKind::Error);
        QVERIFY2(host.boxes().at(0).text.contains(QLatin1String("locked")), qPrintable(host.texts().join('\n')));
    } else {
        // The wait and the login end as Cancel always ends them: no box.
        QVERIFY(!stillOpenAfterWait);
        QVERIFY2(host.boxes().isEmpty(), qPrintable(host.texts().join('\n')));
    }
    QVERIFY(!loginTablesOpen());
}

void TestLogin::formFontFallback()
{
    QTemporaryDir dir;
    // The temporary directory is empty, so the named font file is missing. LoadFormFonts falls
    // back to DejaVu Sans, reports nothing loaded and maps Tahoma onto the fallback.
    QCOMPARE(LoadFormFonts({dir.filePath(QStringLiteral("tahoma.ttf"))}), QStringLiteral("DejaVu Sans"));
    QVERIFY(!FormFontsLoaded());
    QCOMPARE(QFont::substitute(QStringLiteral("Tahoma")).toLower(), QStringLiteral("dejavu sans"));
    // The rest needs the real font file; without it the test is skipped instead of failed.
    if (!QFile::exists(QStringLiteral("/usr/share/wine/fonts/tahoma.ttf")))
        QSKIP("fonts-wine is not installed");
    QCOMPARE(LoadFormFonts(), QStringLiteral("Tahoma"));
    QVERIFY(FormFontsLoaded());
    // QFontInfo reports the family actually resolved, so this shows that Tahoma itself is in use
    // and not a substitute.
    QCOMPARE(QFontInfo(PixelFont(QStringLiteral("Tahoma"), 11)).family(), QStringLiteral("Tahoma"));
}

QTEST_MAIN(TestLogin)
#include "tst_login.moc"
