/*
 * Checks the scrambler's decoding against fixed expected bytes, the two-way mapping between hex
 * digits and table indices, the errors for bad digits and indices, and that encoding followed by
 * hex decoding gives back the input. The data functions supply rows that Qt Test feeds one at a
 * time into the matching test slots. The shape test shows how an encoded string is laid out: two
 * hex characters per input byte plus two for the key. In that layout the key's digits sit in
 * different places depending on whether the encoded string is longer than eight characters.
 */
#include "connect/zeltEncrypt.h"
#include "platform/Error.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

// Builds a byte array from integer codes so expected output can be written as numbers. Codes above
// 127 become negative chars but keep the same byte value, as in the rows using 210 or 239.
QByteArray bytes(std::initializer_list<int> codes)
{
    QByteArray out;
    for (int c : codes)
        out.append(char(c));
    return out;
}

} // namespace

class TestZeltEncrypt : public QObject {
    Q_OBJECT

private slots:
    void decode_data();
    void decode();
    void digitIndex_data();
    void digitIndex();
    void digitErrors();
    void roundTrip_data();
    void roundTrip();
    void encodedShape();
};

void TestZeltEncrypt::decode_data()
{
    // hexInput selects how DecodeString reads its input. Rows with it false treat the input as
    // plain text.
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("hexInput");
    QTest::addColumn<QByteArray>("expected");

    // Empty input gives empty output in both modes, and a single character comes back unchanged.
    QTest::addRow("empty, hex") << QByteArray() << true << QByteArray();
    QTest::addRow("empty, text") << QByteArray() << false << QByteArray();
    QTest::addRow("one digit") << QByteArray("7") << true << QByteArray("7");
    QTest::addRow("two digits") << QByteArray("AB") << true << QByteArray("AB");
    QTest::addRow("one char, text") << QByteArray("A") << false << QByteArray("A");
    QTest::addRow("AB, text") << QByteArray("AB") << false << bytes({210});
    QTest::addRow("Hi, text") << QByteArray("Hi") << false << bytes({61});
    QTest::addRow("Hello, text: long branch") << QByteArray("Hello") << false
                                              << bytes({135, 12, 81, 168});
    QTest::addRow("odd W of one digit") << QByteArray("123") << true << bytes({239});
    QTest::addRow("8 digits: body unchanged") << QByteArray("01234567") << true
                                              << bytes({79, 38, 253});
    QTest::addRow("short body, lower case") << QByteArray("1ab2") << true << bytes({153});
    // The rows that expect the input back unchanged cover non-hex digits, an upper-case G in a
    // short or long string, and lower case in a long body or at a copied position. A lower-case
    // key in a long string is still decoded, as the row before shows.
    QTest::addRow("short body, non-hex") << QByteArray("1xy2") << true << QByteArray("1xy2");
    QTest::addRow("key G, short") << QByteArray("G1234") << true << QByteArray("G1234");
    QTest::addRow("key G, long") << QByteArray("012G456789") << true << QByteArray("012G456789");
    QTest::addRow("lower-case key, long") << QByteArray("012a456789") << true
                                          << bytes({183, 10, 45, 239});
    QTest::addRow("lower-case in long body") << QByteArray("0123456a89") << true
                                             << QByteArray("0123456a89");
    QTest::addRow("lower-case at copied position 3")
        << QByteArray("01a3456789") << true << QByteArray("01a3456789");
    // Rows are named for the branch they take. Nine hex characters is the shortest input that
    // takes the long branch, and eight leaves the body unchanged.
    QTest::addRow("9 digits: shortest long branch") << QByteArray("012345678") << true
                                                    << bytes({55, 221, 106, 40});
    QTest::addRow("0123456789, forward table") << QByteArray("0123456789") << true
                                               << bytes({39, 234, 125, 175});
    QTest::addRow("1234567890, reversed table") << QByteArray("1234567890") << true
                                                << bytes({113, 229, 121, 108});
    QTest::addRow("odd W, long") << QByteArray("0123456789A") << true
                                 << bytes({85, 237, 21, 234, 228});
    QTest::addRow("17 digits") << QByteArray("0123456789ABCDEF0") << true
                               << bytes({191, 109, 27, 201, 119, 37, 194, 128});
}

void TestZeltEncrypt::decode()
{
    QFETCH(QByteArray, input);
    QFETCH(bool, hexInput);
    QFETCH(QByteArray, expected);
    QCOMPARE(DecodeString(input, hexInput), expected);
}

void TestZeltEncrypt::digitIndex_data()
{
    // Qt Test has no built-in column type for char beyond what QMetaType registers, so char is
    // used directly here.
    QTest::addColumn<char>("digit");
    QTest::addColumn<bool>("reversed");
    QTest::addColumn<int>("index");

    // The forward table maps '0'..'F' to 0..15 and the reversed table maps each digit to 15 minus
    // that. For example, 'A' is 10 forward and 15 - 10 = 5 reversed.
    QTest::addRow("0 forward") << '0' << false << 0;
    QTest::addRow("0 reversed") << '0' << true << 15;
    QTest::addRow("A forward") << 'A' << false << 10;
    QTest::addRow("A reversed") << 'A' << true << 5;
    QTest::addRow("F forward") << 'F' << false << 15;
    QTest::addRow("F reversed") << 'F' << true << 0;
}

void TestZeltEncrypt::digitIndex()
{
    QFETCH(char, digit);
    QFETCH(bool, reversed);
    QFETCH(int, index);
    // Checking DigitAt on the same index proves it is the exact inverse of DigitIndex for both
    // tables.
    QCOMPARE(DigitIndex(digit, reversed), index);
    QCOMPARE(DigitAt(index, reversed), digit);
}

void TestZeltEncrypt::digitErrors()
{
    // Only upper-case hex digits are accepted. Lower case, 'G', space and NUL must all throw
    // platform::Error in both table orders.
    for (char c : {'a', 'f', 'G', ' ', '\0'}) {
        for (bool reversed : {false, true}) {
            try {
                DigitIndex(c, reversed);
                QFAIL("DigitIndex accepted a non-digit");
            } catch (const platform::Error &e) {
                QCOMPARE(e.message(), QStringLiteral("Invalid Char"));
            }
        }
    }
    // Valid indices are 0..15. The message carries the rejected index, so -1 yields "Index Out of
    // Bounds -1".
    for (int index : {-1, 16, 255}) {
        try {
            DigitAt(index, false);
            QFAIL("DigitAt accepted an index out of range");
        } catch (const platform::Error &e) {
            QCOMPARE(e.message(), QStringLiteral("Index Out of Bounds %1").arg(index));
        }
    }
}

void TestZeltEncrypt::roundTrip_data()
{
    QTest::addColumn<int>("key");
    for (int key : {0, 1, 2, 57, 64, 127, 128, 200, 254, 255})
        QTest::addRow("key %d", key) << key;
}

void TestZeltEncrypt::roundTrip()
{
    QFETCH(int, key);
    // Deriving the seed from the key keeps each row reproducible while giving each key a different
    // byte stream. Key 2, for example, seeds 2 × 7919 + 1 = 15839.
    QRandomGenerator rng(quint32(key) * 7919u + 1u);
    // Covers 40 lengths × 25 samples = 1000 random strings per key, spanning both the short and
    // the long layouts.
    for (int length = 1; length <= 40; ++length) {
        for (int sample = 0; sample < 25; ++sample) {
            QByteArray plain(length, '\0');
            for (char &c : plain)
                c = char(rng.bounded(256));
            const QByteArray scrambled = EncodeString(plain, quint8(key));
            QCOMPARE(DecodeString(scrambled, true), plain);
        }
    }
}

void TestZeltEncrypt::encodedShape()
{
    // Encoding nothing yields nothing, whatever the key.
    QCOMPARE(EncodeString(QByteArray(), 42), QByteArray());
    const QRegularExpression upperHex(QStringLiteral("^[0-9A-F]+$"));
    for (int length : {1, 3, 4, 12, 14}) {
        const QByteArray scrambled = EncodeString(QByteArray(length, 'x'), 0xA7);
        // Length 3 gives 8 characters and the short layout, while length 4 gives 10 and the long
        // one. So the lengths chosen straddle the boundary of the size > 8 check below.
        QCOMPARE(scrambled.size(), 2 * length + 2);
        QVERIFY(upperHex.match(QString::fromLatin1(scrambled)).hasMatch());
        // The key sits at positions 4 and L in long strings, at 1 and L in short ones.
        const QByteArray keyText = scrambled.size() > 8
                                       ? QByteArray() + scrambled.at(3) + scrambled.back()
                                       : QByteArray() + scrambled.front() + scrambled.back();
        // Key 0xA7 prints as the upper-case digits "A7", which the regular expression above also
        // requires of every character.
        QCOMPARE(keyText, QByteArray("A7"));
    }
}

QTEST_GUILESS_MAIN(TestZeltEncrypt)
#include "tst_zeltEncrypt.moc"
