/*
 * Runs the main window on a temporary store and checks the column widths, cell texts and tooltips
 * of its grids. A test adds its items to the fixture's store, starts the window, picks 가나 and then
 * reads FGItem, FGDisItem or FGCName; after a later change to the store it calls a refill such as
 * ReqItem before it looks again. init builds a new fixture for each test row and clears the
 * settings, which outlive the fixture and would otherwise carry a dragged width into the next
 * test.
 */
#include "support/temp_settings.h"
#include "support/ui.h"

#include "toolkit/window_geometry.h"

#include "toolkit/twips.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QSettings>
#include <QSignalSpy>
#include <QToolTip>

// Quantity columns that never cut a number, tooltips for cut cells, and dragged widths.

class TestGridColumns : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void quantitiesAreNeverCut_data();
    void quantitiesAreNeverCut();
    void smallQuantitiesKeepTheLayout();
    void widthsFollowTheFont();
    void cutCellsShowTheirText();
    void longNamesKeepTheirEnds_data();
    void longNamesKeepTheirEnds();
    void draggedWidthsAreKept();

private:
    // Hidden columns count as zero, so the sum is the width the columns take on screen. Compared
    // before and after a fill, it shows whether a widened column took its room from another one or
    // made the whole table wider.
    static int widthOf(toolkit::Grid* g) {
        int w = 0;
        for (int c = 0; c < g->cols(); ++c)
            w += g->isColumnHidden(c) ? 0 : g->columnWidth(c);
        return w;
    }
    // Asks for a cell's tooltip as a resting mouse would, and returns its text, or an empty string
    // when none appears. A tip left from an earlier call must be gone first, or its text would be
    // taken for this cell's; if it stays, the text returned matches no expected one and the
    // comparison fails.
    static QString tipAt(toolkit::Grid* g, int row, int col) {
        QToolTip::hideText();
        if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }))
            return "(a tooltip stays)";
        // visualRect is in the viewport's coordinates, so the event goes to the viewport and not
        // to the grid itself.
        const QRect r = g->visualRect(g->model()->index(row, col));
        QHelpEvent e(QEvent::ToolTip, r.center(), g->viewport()->mapToGlobal(r.center()));
        QApplication::sendEvent(g->viewport(), &e);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    }
    // Declared before the fixture and so destroyed after it: a window still open at the end finds
    // its settings in place.
    TempSettings m_settings;
    std::unique_ptr<MainFixture> f;
};

// The window is not started here, so that a test can fill the store before the window first reads
// it.
void TestGridColumns::init() {
    m_settings.settings().clear();
    f = std::make_unique<MainFixture>();
    f->store.addCharacter("계정", "가나");
    f->store.addCharacter("계정", "다라");
}

void TestGridColumns::cleanup() {
    QVERIFY2(f->boxes.unexpected().isEmpty(), qPrintable(f->boxes.unexpected().join(" / ")));
    f.reset();
}

void TestGridColumns::quantitiesAreNeverCut_data() {
    QTest::addColumn<qint64>("quantity");
    QTest::addColumn<QString>("shown");
    // clang-format off
    QTest::newRow("thousands") << qint64(1200) << "1,200";
    QTest::newRow("millions") << qint64(1234567) << "1,234,567";
    QTest::newRow("largest") << qint64(2147483647) << "2,147,483,647";
    // The widest text a 32-bit number can need: a sign, ten digits and three separators, 14
    // characters.
    QTest::newRow("smallest") << qint64(-2147483648LL) << "-2,147,483,648";
    // clang-format on
}

// 붉은 물약 sorts before 포션, so the quantity under test is in row 0 of FGItem. 다라 holds the same item,
// which brings it into FGDisItem too, so one run checks both grids.
void TestGridColumns::quantitiesAreNeverCut() {
    QFETCH(qint64, quantity);
    QFETCH(QString, shown);
    f->store.addItem("가나", "포션", 5, "소모");
    f->store.addItem("가나", "붉은 물약", quantity, "소모");
    f->store.addItem("다라", "붉은 물약", 3, "소모");
    f->store.addItem("다라", "붉은 물약", 4, "소모");
    f->start();
    toolkit::Grid* items = f->grid("FGItem");
    toolkit::Grid* shared = f->grid("FGDisItem");
    const QRect itemsPlace = items->geometry(), sharedPlace = shared->geometry();
    // Measured before a character is picked, while no quantity has yet asked for more room.
    const int itemsWidth = widthOf(items), sharedWidth = widthOf(shared);
    ui::pick(f->combo("CmbCName"), "가나");
    // textMatrix gives the plain digits, such as 1234567, while the display role read below gives
    // 1,234,567.
    QCOMPARE(items->textMatrix(0, 2), QString::number(quantity));
    // Grid, row, quantity column, and the name column that gives up the width.
    for (auto [g, row, col, donor] : {std::tuple{items, 0, 2, 1}, std::tuple{shared, 0, 2, 0}}) {
        const QModelIndex cell = g->model()->index(row, col);
        QCOMPARE(cell.data().toString(), shown);
        // The alignment also holds a vertical flag, so only its horizontal part is compared.
        QCOMPARE(cell.data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask,
                 Qt::AlignRight);
        QVERIFY2(
            g->columnWidth(col) >= g->textWidth(row, col),
            qPrintable(
                QStringLiteral("%1 < %2").arg(g->columnWidth(col)).arg(g->textWidth(row, col))));
        QVERIFY(g->columnWidth(col) > 27);
        // 2200 twips is what FGItem's name column keeps when the quantities are small, as the next
        // test shows; less than that means it gave some up.
        QVERIFY(g->columnWidth(donor) < toolkit::px(2200));
    }
    // The grids keep their width and place; the name columns gave what the numbers took.
    QCOMPARE(widthOf(items), itemsWidth);
    QCOMPARE(widthOf(shared), sharedWidth);
    QCOMPARE(items->geometry(), itemsPlace);
    QCOMPARE(shared->geometry(), sharedPlace);
}

// A quantity of 5 fits in 400 twips, so the columns must have exactly the layout's widths.
void TestGridColumns::smallQuantitiesKeepTheLayout() {
    f->store.addItem("가나", "포션", 5, "소모");
    f->start();
    ui::pick(f->combo("CmbCName"), "가나");
    toolkit::Grid* items = f->grid("FGItem");
    QCOMPARE(items->columnWidth(1), toolkit::px(2200));
    QCOMPARE(items->columnWidth(2), toolkit::px(400));
    QVERIFY(items->isColumnHidden(0));
    // A larger number later widens the column; gone again, the layout's width is back.
    f->store.addItem("가나", "검", 123456789, "무기");
    f->window->ReqItem();
    QVERIFY(items->columnWidth(2) > toolkit::px(400));
    // With the long number gone the widths must be worked out anew from what is left: a column
    // that could only grow would stay wide here.
    f->store.exec("DELETE FROM 아이템T WHERE 아이템 = '검'");
    f->window->ReqItem();
    QCOMPARE(items->columnWidth(2), toolkit::px(400));
    QCOMPARE(items->columnWidth(1), toolkit::px(2200));
}

// A refill after the font changed measures the numbers in it, not as they measured before.
void TestGridColumns::widthsFollowTheFont() {
    f->store.addItem("가나", "붉은 물약", 1234567, "소모");
    f->store.addItem("다라", "붉은 물약", 7654321, "소모");
    f->start();
    ui::pick(f->combo("CmbCName"), "가나");
    toolkit::Grid* items = f->grid("FGItem");
    toolkit::Grid* shared = f->grid("FGDisItem");
    const int itemsBefore = items->columnWidth(2), sharedBefore = shared->columnWidth(2);
    for (toolkit::Grid* g : {items, shared}) {
        QFont larger = g->font();
        // pointSize is -1 for a font set in pixels, so the doubling relies on the grids' fonts
        // being set in points.
        larger.setPointSize(larger.pointSize() * 2);
        g->setFont(larger);
    }
    // The numbers are the same as in the first fill, so a width remembered by text alone would
    // come back too narrow for the doubled font.
    f->window->ReqItem();
    f->window->DisItem();
    for (toolkit::Grid* g : {items, shared})
        QVERIFY2(g->columnWidth(2) >= g->textWidth(0, 2), qPrintable(QStringLiteral("%1: %2 < %3")
                                                                         .arg(g->objectName())
                                                                         .arg(g->columnWidth(2))
                                                                         .arg(g->textWidth(0, 2))));
    QVERIFY(items->columnWidth(2) > itemsBefore);
    QVERIFY(shared->columnWidth(2) > sharedBefore);
}

void TestGridColumns::cutCellsShowTheirText() {
    const QString longName = "아주 아주 긴 이름을 가진 전설의 붉은 물약 상자 세트";
    f->store.addItem("가나", longName, 5, "소모");
    f->store.addItem("가나", "검", 1, "무기");
    f->start();
    ui::pick(f->combo("CmbCName"), "가나");
    toolkit::Grid* items = f->grid("FGItem");
    // 검 sorts first, which puts the long name in row 1. This makes sure the tooltip below is asked
    // of the right cell.
    QCOMPARE(items->textMatrix(1, 1), longName);
    QCOMPARE(tipAt(items, 1, 1), longName);
    QCOMPARE(tipAt(items, 0, 1), QString()); // "검" fits
    // A server's name, too narrow for a character before an ellipsis, is drawn clipped.
    f->store.addCharacter("계정", "마바", "", "넷마블");
    f->window->ReqCname();
    toolkit::Grid* characters = f->grid("FGCName");
    // The row is looked up by name, so the test does not depend on where the new character is
    // sorted in.
    int row = 0;
    while (row < characters->rows() && characters->textMatrix(row, 2) != "마바")
        ++row;
    QCOMPARE(tipAt(characters, row, 4), QString("넷마블"));
}

void TestGridColumns::longNamesKeepTheirEnds_data() {
    QTest::addColumn<QString>("grid");
    QTest::addColumn<int>("col");
    // clang-format off
    QTest::newRow("holdings") << "FGItem" << 1;
    // The name is in column 0 here but in column 1 of FGItem, whose column 0 is hidden.
    QTest::newRow("shared items") << "FGDisItem" << 0;
    // clang-format on
}

// Two names that differ only at their ends are cut in the middle, so that they show apart.
void TestGridColumns::longNamesKeepTheirEnds() {
    QFETCH(QString, grid);
    QFETCH(int, col);
    const QStringList names = {"축복받은 무기 마법 주문서 (상급)",
                               "축복받은 무기 마법 주문서 (하급)"};
    // Both characters hold both names, so that the names appear in FGDisItem as well as in FGItem.
    for (const QString& name : names) {
        f->store.addItem("가나", name, 1, "주문서");
        f->store.addItem("다라", name, 2, "주문서");
    }
    f->start();
    ui::pick(f->combo("CmbCName"), "가나");
    toolkit::Grid* g = f->grid(grid.toUtf8().constData());
    QImage drawn[2];
    for (int k = 0; k < 2; ++k) {
        int row = 0;
        while (row < g->rows() && g->textMatrix(row, col) != names[k])
            ++row;
        QVERIFY(row < g->rows());
        // Without this the test would prove nothing: names that fit are drawn whole and differ
        // anyway.
        QVERIFY(g->textWidth(row, col) > g->columnWidth(col));
        drawn[k] = g->viewport()->grab(g->visualRect(g->model()->index(row, col))).toImage();
        QCOMPARE(tipAt(g, row, col), names[k]);
    }
    // Cut at the end, both cells would show the same beginning and an ellipsis, and the pictures
    // would be equal.
    QVERIFY(drawn[0] != drawn[1]);
}

// Drags the right edge of the name column inside the rows, not in a header, and expects the new
// width to outlast the window.
void TestGridColumns::draggedWidthsAreKept() {
    f->store.addItem("가나", "포션", 5, "소모");
    f->start();
    ui::pick(f->combo("CmbCName"), "가나");
    toolkit::Grid* items = f->grid("FGItem");
    const int before = items->columnWidth(1);
    // The column's left edge plus its width: the point where the next column begins.
    const int border = items->columnViewportPosition(1) + before;
    const int y = items->visualRect(items->model()->index(0, 1)).center().y();
    QSignalSpy clicks(items, &toolkit::Grid::rowClicked);
    QTest::mousePress(items->viewport(), Qt::LeftButton, {}, QPoint(border, y));
    // During a drag a move event names no button of its own but reports the left one as held, so
    // the event is built with NoButton and LeftButton.
    QMouseEvent move(QEvent::MouseMove, QPointF(border + 40, y),
                     items->viewport()->mapToGlobal(QPointF(border + 40, y)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(items->viewport(), &move);
    QTest::mouseRelease(items->viewport(), Qt::LeftButton, {}, QPoint(border + 40, y));
    QCOMPARE(items->columnWidth(1), before + 40);
    QCOMPARE(clicks.count(), 0); // a drag is no click on a row
    // A new window on the same settings has it so.
    f->window.reset();
    // The fixture and the settings are still the same, as init does not run in between; the width
    // can only come from what the first window stored.
    f->start();
    QCOMPARE(f->grid("FGItem")->columnWidth(1), before + 40);
}

QTEST_MAIN(TestGridColumns)
#include "test_grid_columns.moc"
