/*
 * Tests TzeltLabel's hot tracking, cursor rule, disabled painting and size hint. Stage puts the
 * label at a known rectangle inside a larger window and logs its mouse-enter and mouse-leave
 * callbacks. The hover and emboss tests move the pointer in and out through Stage, grab the label
 * as an image, and use count and inkBounds to find pixels of given colours. The cursor and
 * measuring tests need no window and are driven by data rows.
 */
#include "controls/zeltLabel.h"

#include <QImage>
#include <QTest>

namespace {

// A window with the label at a known place and room to move the pointer
// around it.
struct Stage {
    QWidget window;
    // Built in the member initialiser after window, since members are initialised in declaration
    // order; the window is its parent and deletes it.
    TzeltLabel *label = new TzeltLabel(&window);
    bool exposed = false;
    // Shared by the enter and leave callbacks and, in hover(), by the paint filter, so a single
    // list shows the order of all three.
    QList<QString> events;

    Stage()
    {
        window.resize(200, 100);
        // The label covers x 20..139 and y 20..59 of the 200 by 100 window, so (60, 40) lies
        // inside it and (190, 90) outside.
        label->setGeometry(20, 20, 120, 40);
        label->setText(QStringLiteral("Hot label"));
        QPalette p = label->palette();
        // Black text lets the cold look be told from the blue hot colour; hover() looks for dark
        // pixels after the pointer leaves.
        p.setColor(QPalette::WindowText, Qt::black);
        label->setPalette(p);
        label->setOnMouseEnter([this](QObject *sender) {
            // The "enter?" and "leave?" variants record a callback that arrived with some other
            // sender, which the exact counts in hover() would then catch.
            events.append(sender == label ? QStringLiteral("enter") : QStringLiteral("enter?"));
        });
        label->setOnMouseLeave([this](QObject *sender) {
            events.append(sender == label ? QStringLiteral("leave") : QStringLiteral("leave?"));
        });
        window.show();
        exposed = QTest::qWaitForWindowExposed(&window);
        // Starting the pointer outside the label makes the first enter() a real crossing into it.
        QTest::mouseMove(&window, QPoint(190, 90));
    }

    void enter() { QTest::mouseMove(&window, QPoint(60, 40)); }
    void leave() { QTest::mouseMove(&window, QPoint(190, 90)); }
};

// Scans every row and column and counts the pixels that pred accepts; an empty image gives 0.
int count(const QImage &image, const std::function<bool(QRgb)> &pred)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += pred(image.pixel(x, y)) ? 1 : 0;
    return n;
}

// Accepts pure blue and strongly blue blends of it; the default hot colour checked in newLabel()
// is (0, 0, 255).
bool isBlue(QRgb c) { return qBlue(c) > 200 && qRed(c) < 80 && qGreen(c) < 80; }

// Unites a 1x1 rectangle for each matching pixel, giving their bounding box; the result is a null
// QRect when no pixel matches.
QRect inkBounds(const QImage &image, const std::function<bool(QRgb)> &pred)
{
    QRect r;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (pred(image.pixel(x, y)))
                r |= QRect(x, y, 1, 1);
    return r;
}

} // namespace

class tst_ZeltLabel : public QObject {
    Q_OBJECT
private slots:
    void newLabel();
    void cursorRule_data();
    void cursorRule();
    void hover_data();
    void hover();
    void disabledIsEmbossed();
    void measure_data();
    void measure();
};

void tst_ZeltLabel::newLabel()
{
    TzeltLabel label;
    QVERIFY(!label.HotTrack());
    // WA_SetCursor still false means no cursor has been set on a new label.
    QVERIFY(!label.testAttribute(Qt::WA_SetCursor));
    QVERIFY(label.HotFont().underline());
    QVERIFY(!label.HotFont().bold());
    QCOMPARE(label.HotFontColor(), QColor(0, 0, 255));
    QVERIFY(!label.MouseOver());
}

void tst_ZeltLabel::cursorRule_data()
{
    QTest::addColumn<int>("initial"); // -1: never set
    QTest::addColumn<int>("whenOn");
    QTest::addColumn<int>("whenOff");
    QTest::newRow("default pointer") << -1 << int(Qt::PointingHandCursor) << int(Qt::ArrowCursor);
    QTest::newRow("arrow set") << int(Qt::ArrowCursor) << int(Qt::PointingHandCursor) << int(Qt::ArrowCursor);
    // A shape other than arrow or hand survives both switches unchanged, while a hand set
    // beforehand still turns into an arrow when tracking stops.
    QTest::newRow("other shape kept") << int(Qt::CrossCursor) << int(Qt::CrossCursor) << int(Qt::CrossCursor);
    QTest::newRow("hand beforehand") << int(Qt::PointingHandCursor) << int(Qt::PointingHandCursor)
                                     << int(Qt::ArrowCursor);
}

void tst_ZeltLabel::cursorRule()
{
    QFETCH(int, initial);
    QFETCH(int, whenOn);
    QFETCH(int, whenOff);
    TzeltLabel label;
    if (initial >= 0)
        label.setCursor(Qt::CursorShape(initial));
    label.setHotTrack(true);
    QCOMPARE(int(label.cursor().shape()), whenOn);
    label.setHotTrack(true); // no change the second time
    QCOMPARE(int(label.cursor().shape()), whenOn);
    label.setHotTrack(false);
    QCOMPARE(int(label.cursor().shape()), whenOff);
}

void tst_ZeltLabel::hover_data()
{
    QTest::addColumn<bool>("hotTrack");
    QTest::addColumn<bool>("blueWhileOver");
    QTest::newRow("hot tracking on") << true << true;
    QTest::newRow("hot tracking off") << false << false;
}

void tst_ZeltLabel::hover()
{
    QFETCH(bool, hotTrack);
    QFETCH(bool, blueWhileOver);
    Stage s;
    QVERIFY(s.exposed);
    s.label->setHotTrack(hotTrack);
    // Every paint after a handler call lands in the same log, so the log
    // shows whether the handler ran before the repaint.
    struct PaintLog : QObject {
        QList<QString> *log;
        explicit PaintLog(QList<QString> *l) : log(l) {}
        bool eventFilter(QObject *, QEvent *e) override
        {
            // Logs "paint" only when the last entry is not already "paint", so a burst of paints
            // collapses into one entry; returning false lets each paint go through.
            if (e->type() == QEvent::Paint && (log->isEmpty() || log->last() != QLatin1String("paint")))
                log->append(QStringLiteral("paint"));
            return false;
        }
    } paintLog(&s.events);
    s.label->installEventFilter(&paintLog);
    QTest::qWait(20);
    // Paints caused by showing the window and setting hot tracking have had 20 ms to pass, so
    // clearing leaves only what the crossing itself causes.
    s.events.clear();

    s.enter();
    QTRY_VERIFY(s.label->MouseOver());
    // Lets the repaint queued by the crossing run before the label is grabbed.
    QCoreApplication::processEvents();
    const QImage over = s.label->grab().toImage();
    QCOMPARE(count(over, isBlue) > 0, blueWhileOver);
    QCOMPARE(s.events.count(QStringLiteral("enter")), 1);
    QCOMPARE(s.events.first(), QStringLiteral("enter"));
    if (hotTrack) {
        QTRY_VERIFY(s.events.contains(QStringLiteral("paint")));
        // "enter" at index 0 means the callback ran before the first repaint that followed it.
        QCOMPARE(s.events.indexOf(QStringLiteral("enter")), 0);
    }

    s.events.clear();
    // (70, 20) in label coordinates lies inside the 120 by 40 label, so this move must log neither
    // enter nor leave.
    QTest::mouseMove(s.label, QPoint(70, 20)); // moving inside is no new crossing
    s.leave();
    QTRY_VERIFY(!s.label->MouseOver());
    QCoreApplication::processEvents();
    QCOMPARE(s.events.count(QStringLiteral("enter")), 0);
    QCOMPARE(s.events.count(QStringLiteral("leave")), 1);
    QCOMPARE(s.events.first(), QStringLiteral("leave"));
    QCOMPARE(count(s.label->grab().toImage(), isBlue), 0);
    // Gray below 60 picks out the black text, which must be back once the hot colour is gone.
    QVERIFY(count(s.label->grab().toImage(), [](QRgb c) { return qGray(c) < 60; }) > 0);
}

void tst_ZeltLabel::disabledIsEmbossed()
{
    Stage s;
    QVERIFY(s.exposed);
    QFont font = s.label->font();
    font.setPixelSize(20);
    // Without antialiasing the text pixels are exactly the palette colours, which the exact
    // equality tests for green and red rely on.
    font.setStyleStrategy(QFont::NoAntialias);
    s.label->setFont(font);
    QFont hot = font;
    hot.setUnderline(true);
    s.label->setHotFont(hot);
    s.label->setHotTrack(true);
    QPalette p = s.label->palette();
    // Pure, distinct colours for Light and Dark let the two copies of the disabled text be told
    // apart pixel by pixel.
    p.setColor(QPalette::Disabled, QPalette::Light, Qt::green);
    p.setColor(QPalette::Disabled, QPalette::Dark, Qt::red);
    s.label->setPalette(p);
    s.label->setEnabled(false);

    const auto isGreen = [](QRgb c) { return c == qRgb(0, 255, 0); };
    const auto isRed = [](QRgb c) { return c == qRgb(255, 0, 0); };
    const auto inked = [&](QRgb c) { return isGreen(c) || isRed(c); };
    for (bool over : {false, true}) {
        if (over) {
            s.enter();
            QTRY_VERIFY(s.label->MouseOver());
        }
        const QImage image = s.label->grab().toImage();
        // No blue even while the pointer is over the label: a disabled label shows no hot colour.
        QVERIFY(count(image, isBlue) == 0);
        QVERIFY(count(image, isGreen) > 0);
        const QRect shadow = inkBounds(image, isRed);
        const QRect all = inkBounds(image, inked);
        QVERIFY(!shadow.isEmpty());
        // The highlight copy lies one pixel down and right of the shadow.
        QCOMPARE(all.topLeft(), shadow.topLeft());
        // If the red shadow spans (10,5)-(40,20), all the ink must span (10,5)-(41,21).
        QCOMPARE(all.bottomRight(), shadow.bottomRight() + QPoint(1, 1));
        // Every shadow pixel has ink one pixel down and right of it.
        for (int y = 0; y < image.height() - 1; ++y)
            for (int x = 0; x < image.width() - 1; ++x)
                if (isRed(image.pixel(x, y)))
                    QVERIFY(inked(image.pixel(x + 1, y + 1)));
        if (over) {
            // The hot font's underline widens the ink downwards.
            s.leave();
            QTRY_VERIFY(!s.label->MouseOver());
            const QRect cold = inkBounds(s.label->grab().toImage(), isRed);
            QVERIFY(shadow.height() > cold.height());
        }
    }
}

void tst_ZeltLabel::measure_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("showAccelChar");
    QTest::addColumn<QString>("measuredAs");
    // An empty caption is measured as one space, so the hint keeps a size. With accelerators on, a
    // lone "&" vanishes into that same space, "&&" shows as one "&", and "Clo&se" as "Close".
    QTest::newRow("empty") << QString() << true << QStringLiteral(" ");
    QTest::newRow("empty, accelerators off") << QString() << false << QStringLiteral(" ");
    QTest::newRow("lone ampersand") << QStringLiteral("&") << true << QStringLiteral(" ");
    QTest::newRow("lone ampersand drawn as is") << QStringLiteral("&") << false << QStringLiteral("&");
    QTest::newRow("double ampersand") << QStringLiteral("&&") << true << QStringLiteral("&");
    QTest::newRow("accelerator") << QStringLiteral("Clo&se") << true << QStringLiteral("Close");
}

void tst_ZeltLabel::measure()
{
    QFETCH(QString, caption);
    QFETCH(bool, showAccelChar);
    QFETCH(QString, measuredAs);
    TzeltLabel label;
    label.setShowAccelChar(showAccelChar);
    label.setText(caption);
    const QFontMetrics metrics(label.font());
    // The hint's width must equal the width of measuredAs in the label's font, measured with
    // 0xFFFF by 0xFFFF of room and no flags.
    QCOMPARE(label.sizeHint().width(), metrics.boundingRect(QRect(0, 0, 0xFFFF, 0xFFFF), 0, measuredAs).width());
    QVERIFY(label.sizeHint().height() >= metrics.height());
}

QTEST_MAIN(tst_ZeltLabel)
#include "tst_zeltlabel.moc"
