/*
 * Checks the conversions between text and numbers with tables of input and expected result.
 * Quantities go through two levels: isNumeric() says whether a text reads as a number, and
 * toQuantity() gives a value only if that number is whole and fits 32 bits. toId() is stricter
 * about spelling but takes 64-bit values, and grouped() writes a number with commas between
 * thousands. The functions are called directly, with no store or window.
 */
#include "toolkit/numbers.h"

#include <QTest>

#include <limits>

using namespace toolkit;

class TestNumbers : public QObject {
    Q_OBJECT
private slots:
    void quantityRule_data();
    void quantityRule();
    void ids_data();
    void ids();
    void grouped_data();
    void grouped();
};

// A row is numeric and whole, numeric only, or neither. Whole without numeric does not occur.
void TestNumbers::quantityRule_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("numeric");
    QTest::addColumn<bool>("whole");
    // Compared only when whole is true; the 0 in other rows just fills the column. The LL suffix
    // on the values is needed, as QtTest insists that the data has exactly the column's type.
    QTest::addColumn<qint64>("value");

    // clang-format off
    QTest::newRow("digits") << "42" << true << true << 42LL;
    QTest::newRow("plus") << "+5" << true << true << 5LL;
    QTest::newRow("minus zero") << "-0" << true << true << 0LL;
    QTest::newRow("negative") << "-17" << true << true << -17LL;
    // A point is fine as long as nothing but zeros follows it, or nothing at all.
    QTest::newRow("point zero") << "5.0" << true << true << 5LL;
    QTest::newRow("trailing point") << "5." << true << true << 5LL;
    QTest::newRow("blanks around") << " 5 " << true << true << 5LL;
    QTest::newRow("leading zeros") << "007" << true << true << 7LL;
    // The limits of a signed 32-bit integer are still quantities; one step beyond either, as in
    // "2147483648", is numeric but has no quantity.
    QTest::newRow("max") << "2147483647" << true << true << 2147483647LL;
    QTest::newRow("min") << "-2147483648" << true << true << -2147483648LL;
    QTest::newRow("fraction") << "2.5" << true << false << 0LL;
    QTest::newRow("leading point") << ".5" << true << false << 0LL;
    QTest::newRow("above max") << "2147483648" << true << false << 0LL;
    QTest::newRow("below min") << "-2147483649" << true << false << 0LL;
    // Too long even for 64 bits, yet still numeric: isNumeric() goes by the spelling and not by
    // the size.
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
    // Full-width digits, sign, point and comma count like their ASCII forms, and the ideographic
    // space is trimmed like a blank.
    QTest::newRow("full-width digits") << "１２３" << true << true << 123LL;
    QTest::newRow("full-width sign and point") << "－５．０" << true << true << -5LL;
    QTest::newRow("ideographic space around") << "\u3000１２\u3000" << true << true << 12LL;
    // Commas must split the whole part properly: one to three digits first, then groups of exactly
    // three. So "12,345" is 12345, while "1,23" and "1234,567" are not numbers at all.
    QTest::newRow("thousands") << "12,345" << true << true << 12345LL;
    QTest::newRow("millions") << "-1,234,567" << true << true << -1234567LL;
    QTest::newRow("thousands with point") << "1,000.0" << true << true << 1000LL;
    QTest::newRow("full-width comma") << "１２，３４５" << true << true << 12345LL;
    QTest::newRow("max grouped") << "2,147,483,647" << true << true << 2147483647LL;
    QTest::newRow("above max grouped") << "2,147,483,648" << true << false << 0LL;
    QTest::newRow("group of two") << "1,23" << false << false << 0LL;
    QTest::newRow("group of four") << "1,2345" << false << false << 0LL;
    QTest::newRow("first group of four") << "1234,567" << false << false << 0LL;
    QTest::newRow("leading comma") << ",123" << false << false << 0LL;
    QTest::newRow("trailing comma") << "123," << false << false << 0LL;
    QTest::newRow("two commas") << "1,,234" << false << false << 0LL;
    QTest::newRow("comma in fraction") << "1.234,567" << false << false << 0LL;
    QTest::newRow("comma as point") << "1,5" << false << false << 0LL;
    // Unicode calls these digits too, so a check for digits in general would let them through.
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
    // An empty optional must not be read, so the value is looked at only where one is expected.
    if (whole)
        QCOMPARE(qint64(*q), value);
}

void TestNumbers::ids_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qint64>("value");
    // clang-format off
    QTest::newRow("above 16 bits") << "40000" << true << 40000LL;
    QTest::newRow("above 32 bits") << "9000000000" << true << 9000000000LL;
    QTest::newRow("empty cell") << "" << false << 0LL;
    // Refused here although toQuantity() takes "5.0". Separators and full-width digits, further
    // down, are refused in the same way.
    QTest::newRow("decimal") << "3.0" << false << 0LL;
    QTest::newRow("past 64 bits") << "99999999999999999999" << false << 0LL;
    QTest::newRow("thousands separators") << "12,345" << false << 0LL;
    QTest::newRow("full-width digits") << "１２" << false << 0LL;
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

void TestNumbers::grouped_data() {
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QString>("text");
    // clang-format off
    QTest::newRow("zero") << 0LL << "0";
    QTest::newRow("three digits") << 999LL << "999";
    QTest::newRow("four digits") << 1000LL << "1,000";
    QTest::newRow("negative") << -1234567LL << "-1,234,567";
    // This value has no positive counterpart in 64 bits, so code that drops the sign by negating
    // it would overflow.
    QTest::newRow("64-bit min") << std::numeric_limits<qint64>::min() << "-9,223,372,036,854,775,808";
    // clang-format on
}

void TestNumbers::grouped() {
    QFETCH(qint64, value);
    QFETCH(QString, text);
    // The qualifier is needed: inside the class, plain grouped means the test method, which hides
    // the function.
    QCOMPARE(toolkit::grouped(value), text);
}

// Runs on a core application without a GUI, so no display is needed.
QTEST_GUILESS_MAIN(TestNumbers)
#include "test_numbers.moc"
