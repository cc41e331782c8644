/*
 * Checks how text becomes numbers: a quantity must be a whole value within 32-bit signed range,
 * while an ID may use 64 bits. Each data function fills a table, and Qt Test runs the slot of the
 * same name without the _data suffix once per row. Every row states whether the text is accepted
 * and, if so, the value it gives.
 */
#include "toolkit/numbers.h"

#include <QTest>

using namespace toolkit;

class TestNumbers : public QObject {
    Q_OBJECT
private slots:
    void quantityRule_data();
    void quantityRule();
    void ids_data();
    void ids();
};

void TestNumbers::quantityRule_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("numeric");
    // False with numeric true marks text that reads as a number but yields no quantity, such as
    // 2.5.
    QTest::addColumn<bool>("whole");
    // The LL suffix on the values below makes them qint64; Qt Test requires streamed data to match
    // the column's type.
    QTest::addColumn<qint64>("value");

    // clang-format off
    QTest::newRow("digits") << "42" << true << true << 42LL;
    QTest::newRow("plus") << "+5" << true << true << 5LL;
    QTest::newRow("minus zero") << "-0" << true << true << 0LL;
    QTest::newRow("negative") << "-17" << true << true << -17LL;
    QTest::newRow("point zero") << "5.0" << true << true << 5LL;
    QTest::newRow("trailing point") << "5." << true << true << 5LL;
    QTest::newRow("blanks around") << " 5 " << true << true << 5LL;
    QTest::newRow("leading zeros") << "007" << true << true << 7LL;
    QTest::newRow("max") << "2147483647" << true << true << 2147483647LL;
    QTest::newRow("min") << "-2147483648" << true << true << -2147483648LL;
    QTest::newRow("fraction") << "2.5" << true << false << 0LL;
    QTest::newRow("leading point") << ".5" << true << false << 0LL;
    // One past 2147483647: still numeric, but toQuantity must return nothing rather than wrap or
    // clamp.
    QTest::newRow("above max") << "2147483648" << true << false << 0LL;
    QTest::newRow("below min") << "-2147483649" << true << false << 0LL;
    QTest::newRow("huge") << "99999999999999999999" << true << false << 0LL;
    QTest::newRow("empty") << "" << false << false << 0LL;
    QTest::newRow("blank") << "   " << false << false << 0LL;
    QTest::newRow("sign only") << "-" << false << false << 0LL;
    QTest::newRow("point only") << "." << false << false << 0LL;
    QTest::newRow("two points") << "1.2.3" << false << false << 0LL;
    QTest::newRow("exponent") << "1e3" << false << false << 0LL;
    QTest::newRow("hex") << "0x10" << false << false << 0LL;
    QTest::newRow("inner blank") << "5 5" << false << false << 0LL;
    QTest::newRow("letters") << "abc" << false << false << 0LL;
    QTest::newRow("placeholder") << "수량" << false << false << 0LL;
    // Digits outside ASCII are refused, although Unicode classes them as decimal digits.
    QTest::newRow("full-width digit") << "５" << false << false << 0LL;
    QTest::newRow("arabic-indic digits") << "١٢٣" << false << false << 0LL;
    QTest::newRow("two signs") << "+-5" << false << false << 0LL;
    // clang-format on
}

void TestNumbers::quantityRule() {
    QFETCH(QString, text);
    QFETCH(bool, numeric);
    QFETCH(bool, whole);
    QFETCH(qint64, value);
    QCOMPARE(isNumeric(text), numeric);
    const auto q = toQuantity(text);
    QCOMPARE(q.has_value(), whole);
    // Rows without a quantity carry a filler 0, and dereferencing an empty optional is undefined.
    if (whole)
        QCOMPARE(qint64(*q), value);
}

void TestNumbers::ids_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qint64>("value");
    // clang-format off
    QTest::newRow("above 16 bits") << "40000" << true << 40000LL;
    // Exceeds 4294967295, so an ID cut to 32 bits would fail here.
    QTest::newRow("above 32 bits") << "9000000000" << true << 9000000000LL;
    QTest::newRow("empty cell") << "" << false << 0LL;
    // Stricter than quantities, where 5.0 gives 5: an ID takes no decimal point.
    QTest::newRow("decimal") << "3.0" << false << 0LL;
    // Beyond 9223372036854775807, the largest qint64, so no ID results.
    QTest::newRow("past 64 bits") << "99999999999999999999" << false << 0LL;
    // clang-format on
}

void TestNumbers::ids() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(qint64, value);
    const auto id = toId(text);
    QCOMPARE(id.has_value(), valid);
    if (valid)
        QCOMPARE(*id, value);
}

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestNumbers)
#include "test_numbers.moc"
