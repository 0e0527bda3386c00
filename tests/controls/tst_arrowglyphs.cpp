#include "controls/ArrowGlyphs.h"

#include <QImage>
#include <QTest>

Q_DECLARE_METATYPE(ArrowGlyph)

namespace {

// Opaque pixels in each line across the arrow's axis, from the tail's side
// towards the side it points to.
QList<int> profile(const QImage &image, ArrowGlyph glyph)
{
    const bool horizontal = glyph == ArrowGlyph::Right || glyph == ArrowGlyph::DoubleRight ||
                            glyph == ArrowGlyph::Left || glyph == ArrowGlyph::DoubleLeft;
    const bool reversed = glyph == ArrowGlyph::Left || glyph == ArrowGlyph::DoubleLeft ||
                          glyph == ArrowGlyph::Up;
    QList<int> lines;
    for (int a = 0; a < 16; ++a) {
        int n = 0;
        for (int b = 0; b < 16; ++b) {
            const QPoint p = horizontal ? QPoint(a, b) : QPoint(b, a);
            if (qAlpha(image.pixel(p)) > 128)
                ++n;
        }
        if (n > 0)
            lines.append(n);
    }
    if (reversed)
        std::reverse(lines.begin(), lines.end());
    return lines;
}

bool isRed(QRgb c) { return qRed(c) > 150 && qGreen(c) < 80 && qBlue(c) < 80; }
bool isGrey(QRgb c) { return qRed(c) == qGreen(c) && qGreen(c) == qBlue(c) && qAlpha(c) > 0; }

} // namespace

class tst_ArrowGlyphs : public QObject {
    Q_OBJECT
private slots:
    void looksAndDirection_data();
    void looksAndDirection();
};

void tst_ArrowGlyphs::looksAndDirection_data()
{
    QTest::addColumn<ArrowGlyph>("glyph");
    QTest::newRow("right") << ArrowGlyph::Right;
    QTest::newRow("double right") << ArrowGlyph::DoubleRight;
    QTest::newRow("left") << ArrowGlyph::Left;
    QTest::newRow("double left") << ArrowGlyph::DoubleLeft;
    QTest::newRow("up") << ArrowGlyph::Up;
    QTest::newRow("down") << ArrowGlyph::Down;
}

// A red arrow while enabled, a grey outline with nothing red while disabled,
// and the tip (the narrowest end) on the side the arrow names.
void tst_ArrowGlyphs::looksAndDirection()
{
    QFETCH(ArrowGlyph, glyph);
    const QIcon icon = ArrowIcon(glyph);
    const QImage normal = icon.pixmap(QSize(16, 16), 1.0, QIcon::Normal).toImage();
    const QImage disabled = icon.pixmap(QSize(16, 16), 1.0, QIcon::Disabled).toImage();
    QCOMPARE(normal.size(), QSize(16, 16));

    int red = 0, grey = 0, redWhenDisabled = 0, filledWhenDisabled = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            red += isRed(normal.pixel(x, y));
            grey += isGrey(disabled.pixel(x, y));
            redWhenDisabled += isRed(disabled.pixel(x, y));
            filledWhenDisabled += qAlpha(disabled.pixel(x, y)) > 128;
        }
    QVERIFY2(red >= 12, qPrintable(QString::number(red)));
    QVERIFY(grey > 0);
    QCOMPARE(redWhenDisabled, 0);
    // An outline, not a grey copy of the filled arrow.
    QVERIFY(filledWhenDisabled < red + 20);

    const QList<int> lines = profile(normal, glyph);
    QVERIFY(lines.size() >= 6);
    QVERIFY2(lines.last() < lines.first(),
             qPrintable(QStringLiteral("tail %1, tip %2").arg(lines.first()).arg(lines.last())));
}

QTEST_MAIN(tst_ArrowGlyphs)
#include "tst_arrowglyphs.moc"
