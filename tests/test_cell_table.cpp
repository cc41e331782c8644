#include "base/cell_table.h"

#include <QTest>

// The one buffer of cells the store reads listings into and the grids show.

using base::CellKind;
using base::CellTable;

namespace {

// Rows of two cells: a text of the row's length in Hangul and Latin, and a kind that turns.
CellTable source(int rows) {
    CellTable t(2);
    const CellKind kinds[] = {CellKind::Text, CellKind::Integer, CellKind::Null, CellKind::Real,
                              CellKind::Blob};
    for (int r = 0; r < rows; ++r) {
        t.append(QString(r, QChar(r % 2 ? u'가' : u'a')).toUtf8(), kinds[r % 5]);
        t.append(QByteArray::number(r * 7), CellKind::Integer);
    }
    return t;
}

// Each cell as kind:text.
QStringList cells(const CellTable& t) {
    QStringList out;
    for (int r = 0; r < t.rows(); ++r)
        for (int c = 0; c < t.cols(); ++c)
            out << QString::number(t.type(r, c)) + ":" + t.text(r, c);
    return out;
}

} // namespace

class TestCellTable : public QObject {
    Q_OBJECT
private slots:
    void rowsCopiedAsAppendedOneByOne_data();
    void rowsCopiedAsAppendedOneByOne();
    void aCopyKeepsItsCells();
};

void TestCellTable::rowsCopiedAsAppendedOneByOne_data() {
    QTest::addColumn<int>("before"); // rows already in the table copied into
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("count");
    // clang-format off
    QTest::newRow("from the top")           << 0 << 0 << 4;
    QTest::newRow("from the middle")        << 0 << 3 << 5;
    QTest::newRow("behind rows")            << 3 << 2 << 6;
    QTest::newRow("behind rows, the last")  << 5 << 9 << 1;
    QTest::newRow("none")                   << 2 << 4 << 0;
    // clang-format on
}

// The cell ends of rows copied whole are moved by where their bytes land.
void TestCellTable::rowsCopiedAsAppendedOneByOne() {
    QFETCH(int, before);
    QFETCH(int, first);
    QFETCH(int, count);
    const CellTable from = source(10);
    CellTable copied = source(before), appended = source(before);
    copied.appendRows(from, first, count);
    for (int r = first; r < first + count; ++r)
        for (int c = 0; c < from.cols(); ++c)
            appended.appendCell(from, r, c);
    QCOMPARE(copied.rows(), before + count);
    QCOMPARE(cells(copied), cells(appended));
    QCOMPARE(copied.commonLeadingRows(appended), before + count);
    QCOMPARE(copied.byteSize(), appended.byteSize());
}

// A listing handed to a view holds its cells while the store's own copy grows.
void TestCellTable::aCopyKeepsItsCells() {
    CellTable t = source(3);
    const CellTable shown = t;
    const QStringList was = cells(shown);
    t.append("새 칸", CellKind::Text);
    t.append({}, CellKind::Null);
    t.appendRow(shown, 1);
    QCOMPARE(cells(shown), was);
    QCOMPARE(t.rows(), 5);
    QCOMPARE(t.text(3, 0), QString("새 칸"));
    QCOMPARE(t.kind(3, 1), CellKind::Null);
    QCOMPARE(t.commonLeadingRows(shown), 3);
}

QTEST_APPLESS_MAIN(TestCellTable)
#include "test_cell_table.moc"
