/*
 * Paints the toolkit's grid and scroll bar next to plain Qt ones and compares the pictures pixel
 * by pixel. Both sides get the same style object, sizes and contents, so a difference can only
 * come from how they draw: the toolkit's grid keeps its own delegate, while the reference grids
 * get a QStyledItemDelegate. Grids are painted twice, since the first paint lays the texts out and
 * the second draws from what was kept. The test data runs through styles, cut and uncut texts,
 * selection and bar lengths.
 */
#include "toolkit/fonts.h"
#include "toolkit/grid.h"
#include "toolkit/grid_delegate.h"
#include "toolkit/grid_scroll_bar.h"

#include <QApplication>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <QStyledItemDelegate>
#include <QTest>

#include <memory>

// Cells drawn from kept text layouts, and scroll bars drawn in bands, look exactly as the style
// draws them.

namespace {

using base::CellKind;
using base::CellTable;

// Rows of a name and a quantity, "|" between the cells.
CellTable cells(const QStringList& rows) {
    // Cells are appended one after another and wrap into rows of three, so a row must add exactly
    // three, even when it is short of text.
    CellTable t(3);
    for (const QString& row : rows) {
        const QStringList c = row.split('|');
        t.append(c.value(0).toUtf8(), CellKind::Integer);
        t.append(c.value(1).toUtf8(), CellKind::Text);
        // Only an empty quantity becomes Null. Other text goes in as Integer unchecked, which lets
        // the rows below put 1.5 or ? into a number column.
        t.append(c.value(2).toUtf8(), c.value(2).isEmpty() ? CellKind::Null : CellKind::Integer);
    }
    return t;
}

// A widget does not own the style it is given.
void lay(toolkit::Grid& g, QStyle* style) {
    // Column widths are in twips, the grid's own size in pixels. A test that wants another width
    // for column 1 has to set it after this call.
    g.setStyle(style);
    g.setCols(3);
    g.setColWidth(0, 600);
    g.setColWidth(1, 1500);
    g.setColWidth(2, 500);
    g.setNumberColumn(2, 1);
    g.resize(260, 120);
}

} // namespace

class TestGridDrawing : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the first test, so the fonts are settled before a grid measures or keeps a
    // text.
    void initTestCase() { toolkit::installKoreanFallback(); }
    void drawnAsTheStyleDraws_data();
    void drawnAsTheStyleDraws();
    void narrowCellsClipTheirText_data();
    void narrowCellsClipTheirText();
    void scrollBarAsTheStyleDraws_data();
    void scrollBarAsTheStyleDraws();
};

void TestGridDrawing::drawnAsTheStyleDraws_data() {
    QTest::addColumn<QString>("style");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("selected"); // the row selected, or -1
    QTest::addColumn<bool>("middle");  // cut in the middle
    // clang-format off
    QTest::newRow("short") << "Fusion" << QStringList{"1|포션|5", "2|검|1"} << -1 << false;
    QTest::newRow("cut") << "Fusion" << QStringList{"1|아주 아주 긴 이름을 가진 전설의 붉은 물약 상자|5"} << -1 << false;
    QTest::newRow("latin cut") << "Fusion" << QStringList{"1|An extraordinarily long item name|5"} << -1 << false;
    QTest::newRow("mixed") << "Fusion" << QStringList{"1|붉은 Potion (대) 3개|12", "2|x|0"} << -1 << false;
    QTest::newRow("numbers") << "Fusion" << QStringList{"1|a|1200", "2|b|-2147483648", "3|c|2147483647"} << -1 << false;
    // Texts in the number column that are no whole number must still come out as the plain
    // delegate draws them.
    QTest::newRow("not a number") << "Fusion" << QStringList{"1|a|1.5", "2|b|?"} << -1 << false;
    QTest::newRow("empty") << "Fusion" << QStringList{"1||", "||"} << -1 << false;
    // Rows count from 0, so 1 selects the second one, where a cut name and a long number are both
    // drawn in the selection's colours.
    QTest::newRow("selected row") << "Fusion" << QStringList{"1|포션|5", "2|아주 아주 긴 이름을 가진 전설의 물약|1234567"} << 1 << false;
    QTest::newRow("windows short") << "Windows" << QStringList{"1|포션|5", "2|검|1"} << -1 << false;
    QTest::newRow("windows cut") << "Windows" << QStringList{"1|아주 아주 긴 이름을 가진 전설의 붉은 물약 상자|5"} << -1 << false;
    // This quantity already has its separator when it goes into the table.
    QTest::newRow("windows selected") << "Windows" << QStringList{"1|포션|5", "2|붉은 Potion 상자 세트 (대)|1,200"} << 1 << false;
        QTest::newRow("middle cut") << "Fusion" << QStringList{"1|아주 아주 긴 이름을 가진 전설의 붉은 물약 상자|5", "2|Blessed Scroll of Enchant Weapon (A)|1"} << -1 << true;
    QTest::newRow("middle cut, selected") << "Fusion" << QStringList{"1|포션|5", "2|축복받은 무기 마법 주문서 (상급)|1,200"} << 1 << true;
    QTest::newRow("windows middle cut") << "Windows" << QStringList{"1|축복받은 무기 마법 주문서 (하급)|5"} << -1 << true;
    QTest::newRow("middle, short") << "Fusion" << QStringList{"1|포션|5", "2|검|1"} << -1 << true;
    // clang-format on
}

void TestGridDrawing::drawnAsTheStyleDraws() {
    QFETCH(QString, style);
    QFETCH(QStringList, rows);
    QFETCH(int, selected);
    QFETCH(bool, middle);
    // Declared before the grids, so destroyed after them: they hold only a pointer to the style.
    const std::unique_ptr<QStyle> drawing(QStyleFactory::create(style));
    toolkit::Grid kept, byStyle;
    // A view does not take ownership of its delegate, so the grid is made its parent. The other
    // grid keeps the delegate it was built with.
    byStyle.setItemDelegate(new QStyledItemDelegate(&byStyle));
    for (toolkit::Grid* g : {&kept, &byStyle}) {
        lay(*g, drawing.get());
        if (middle)
            g->setTextElideMode(Qt::ElideMiddle);
        g->fill(cells(rows));
        // Selected after the fill, because the row has to exist first.
        if (selected >= 0)
            g->selectRow(selected);
    }
    // Twice: the second paint draws from the layouts the first one kept.
    QImage first = kept.grab().toImage();
    QCOMPARE(first, byStyle.grab().toImage());
    QCOMPARE(kept.grab().toImage(), byStyle.grab().toImage());
    // Equal pictures alone would also pass if no layout were ever kept, so the delegate is asked.
    // Even the data row with empty cells has one text to keep, the 1 in its first cell.
    auto* delegate = qobject_cast<toolkit::GridDelegate*>(kept.itemDelegate());
    QVERIFY(delegate);
    QVERIFY(delegate->keptTexts() > 0);
}

void TestGridDrawing::narrowCellsClipTheirText_data() {
    QTest::addColumn<QString>("style");
    QTest::addColumn<int>("twips"); // of the name column
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("clipped"); // else cut with an ellipsis, as the style cuts it
    // clang-format off
    QTest::newRow("server column") << "Fusion" << 300 << "넷마블" << false << true;
    QTest::newRow("two syllables") << "Fusion" << 300 << "다음" << false << true;
    QTest::newRow("selected") << "Fusion" << 300 << "넷마블" << true << true;
    QTest::newRow("latin") << "Fusion" << 300 << "Netmarble" << false << true;
    // At 450 twips, 30 pixels at 96 dots per inch, there is still no room for a character before
    // the ellipsis; at 600 twips, 40 pixels, there is.
    QTest::newRow("wider, still only the ellipsis") << "Fusion" << 450 << "넷마블 서버" << false << true;
    QTest::newRow("one character fits") << "Fusion" << 600 << "넷마블 서버" << false << false;
    QTest::newRow("several fit") << "Fusion" << 900 << "넷마블 서버 전체 목록" << false << false;
    QTest::newRow("windows server column") << "Windows" << 300 << "넷마블" << false << true;
    QTest::newRow("windows selected") << "Windows" << 300 << "다음" << true << true;
    QTest::newRow("windows one fits") << "Windows" << 600 << "넷마블 서버" << false << false;
    // clang-format on
}

// Where the style would show an ellipsis alone, the cell shows the text clipped at its edge, as
// the style draws it uncut; elsewhere as the style cuts it.
void TestGridDrawing::narrowCellsClipTheirText() {
    QFETCH(QString, style);
    QFETCH(int, twips);
    QFETCH(QString, text);
    QFETCH(bool, selected);
    QFETCH(bool, clipped);
    const std::unique_ptr<QStyle> drawing(QStyleFactory::create(style));
    // The grid under test and three references drawn by the style: the text not shortened, the
    // text cut as usual, and an ellipsis in place of the text.
    toolkit::Grid kept, uncut, cut, ellipsis;
    for (toolkit::Grid* g : {&uncut, &cut, &ellipsis})
        g->setItemDelegate(new QStyledItemDelegate(g));
    uncut.setTextElideMode(Qt::ElideNone);
    for (toolkit::Grid* g : {&kept, &uncut, &cut, &ellipsis}) {
        lay(*g, drawing.get());
        // Must follow lay, which sets this column to 1500 twips.
        g->setColWidth(1, twips);
        // The second row is the same in all four grids, so their pictures can differ only in the
        // first row's name cell.
        g->fill(cells({"1|" + (g == &ellipsis ? QStringLiteral("…") : text) + "|5", "2|검|1"}));
        if (selected)
            g->selectRow(0);
    }
    const QImage want = (clipped ? uncut : cut).grab().toImage();
    QCOMPARE(kept.grab().toImage(), want);
    QCOMPARE(kept.grab().toImage(), want); // from the layouts the first paint kept
    // The case is the one it claims: the style cuts the text, to an ellipsis alone where
    // clipped.
    QVERIFY(uncut.grab().toImage() != cut.grab().toImage());
    // Compares two truth values. At 300 twips the cut text looks just like the lone ellipsis, and
    // clipped is true; at 600 twips a character stands before it, the pictures differ, and clipped
    // is false. A font that moves this limit fails the row.
    QCOMPARE(cut.grab().toImage() == ellipsis.grab().toImage(), clipped);
    // The whole text is still its tooltip's.
    QVERIFY(kept.textWidth(0, 1) > kept.columnWidth(1));
}

void TestGridDrawing::scrollBarAsTheStyleDraws_data() {
    QTest::addColumn<QString>("style");
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("value"); // of 0 to 1000
    // clang-format off
    QTest::newRow("one band") << "Fusion" << true << 90 << 0;
    QTest::newRow("just past a band") << "Fusion" << true << 91 << 500;
    QTest::newRow("two bands and a row") << "Fusion" << true << 181 << 1000;
    QTest::newRow("tall, at the top") << "Fusion" << true << 700 << 0;
    QTest::newRow("tall, slider across bands") << "Fusion" << true << 700 << 377;
    QTest::newRow("tall, at the end") << "Fusion" << true << 1000 << 1000;
    QTest::newRow("windows tall") << "Windows" << true << 700 << 500;
    QTest::newRow("horizontal") << "Fusion" << false << 900 << 250;
    // clang-format on
}

void TestGridDrawing::scrollBarAsTheStyleDraws() {
    QFETCH(QString, style);
    QFETCH(bool, vertical);
    QFETCH(int, length);
    QFETCH(int, value);
    const std::unique_ptr<QStyle> drawing(QStyleFactory::create(style));
    const Qt::Orientation o = vertical ? Qt::Vertical : Qt::Horizontal;
    toolkit::GridScrollBar kept(o);
    QScrollBar plain(o);
    // The cast gives both pointers one type, without which the list's type could not be deduced.
    for (QScrollBar* bar : {static_cast<QScrollBar*>(&kept), &plain}) {
        bar->setStyle(drawing.get());
        // Pixels the style leaves unpainted then get the same background in both bars.
        bar->setAutoFillBackground(true);
        bar->resize(vertical ? QSize(17, length) : QSize(length, 17));
        bar->setRange(0, 1000);
        // The slider takes page step over range plus page step, here 100 of 1100, about an
        // eleventh of the groove on a long bar.
        bar->setPageStep(100);
        // Comes after the range: a new scroll bar ends at 99 and would cut a value of 500 down to
        // that.
        bar->setValue(value);
    }
    QCOMPARE(kept.grab().toImage(), plain.grab().toImage());
    // One grab counts as one drawing, even for a bar 1000 pixels long that spans many bands.
    QCOMPARE(kept.drawings(), 1);
}

QTEST_MAIN(TestGridDrawing)
#include "test_grid_drawing.moc"
