#include "support/ui.h"

#include "main/grid_cells.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QWheelEvent>

// FGDisItem reads the shared-items listing a page at a time. Wherever it is scrolled to, and
// however, it must show what a grid holding the whole listing shows there, and a click on any
// row must pick that row's character.

namespace {

// A few pages of shared rows: 300 names held by three characters each, in five categories.
// The widest quantity sits near the end, far from the first page, and must still size the
// column.
void seed(TempStore& store) {
    for (int i = 0; i < 30; ++i)
        store.addCharacter("계정", QStringLiteral("캐릭%1").arg(i, 2, 10, QChar('0')));
    store.exec("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 899)"
               " INSERT INTO 아이템T (캐릭명, 아이템, 수량, 분류)"
               " SELECT printf('캐릭%02d', i % 30), printf('아이템%03d', i / 3),"
               " 1 + (i * 7919) % 100000, printf('분류%d', (i / 3) % 5) FROM n");
    store.exec("UPDATE 아이템T SET 수량 = 2147483647 WHERE ID = 898");
}

} // namespace

class TestSharedPages : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void scrolledAsTheWholeListing_data();
    void scrolledAsTheWholeListing();
    void clickBeyondTheFirstPage_data();
    void clickBeyondTheFirstPage();
    void unreadablePageShowsEmpty();

private:
    std::unique_ptr<MainFixture> f;
    QStringList m_listing; // as the statement that states it gives it
};

void TestSharedPages::init() {
    f = std::make_unique<MainFixture>();
    seed(f->store);
    m_listing = lines(f->store.inventory().sharedItemsTable().value);
    QVERIFY(m_listing.size() > 800);
    f->start();
}

void TestSharedPages::cleanup() {
    QVERIFY2(f->boxes.unexpected().isEmpty(), qPrintable(f->boxes.unexpected().join(" / ")));
    f.reset();
}

void TestSharedPages::scrolledAsTheWholeListing_data() {
    QTest::addColumn<QString>("how");
    // clang-format off
    QTest::newRow("wheel") << "wheel";
    QTest::newRow("scroll bar page") << "page";
    QTest::newRow("scroll bar dragged") << "drag";
    QTest::newRow("page down key") << "key";
    // clang-format on
}

void TestSharedPages::scrolledAsTheWholeListing() {
    QFETCH(QString, how);
    toolkit::Grid* grid = f->grid("FGDisItem");
    QCOMPARE(grid->rows(), m_listing.size());
    // The grid as it was made before: every row held, sized and measured over all of them.
    toolkit::Grid whole(grid->parentWidget());
    whole.setGeometry(grid->geometry());
    whole.setCols(4);
    for (auto [col, twips] : {std::pair{0, 2200}, {1, 1800}, {2, 400}})
        whole.setColWidth(col, twips);
    whole.setNumberColumn(2, 0);
    whole.fill(gridCells(f->store.inventory().sharedItemsTable().value));
    whole.lower();
    for (int c = 0; c < grid->cols(); ++c)
        QCOMPARE(grid->columnWidth(c), whole.columnWidth(c));

    QScrollBar* bar = grid->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    if (how == "key")
        grid->setFocus();
    for (int step = 0; step < 400; ++step) {
        const int top = grid->rowAt(0);
        const int bottom = grid->rowAt(grid->viewport()->height() - 1);
        QVERIFY(top >= 0);
        for (int r = top; r <= (bottom < 0 ? grid->rows() - 1 : bottom); ++r) {
            QStringList cells;
            for (int c = 0; c < grid->cols(); ++c) {
                const QModelIndex i = grid->model()->index(r, c);
                cells << grid->textMatrix(r, c);
                QCOMPARE(i.data().toString(), whole.model()->index(r, c).data().toString());
            }
            QCOMPARE(cells.join('|'), m_listing[r]);
        }
        if (how != "key") {
            whole.verticalScrollBar()->setValue(bar->value());
            QCOMPARE(grid->viewport()->grab().toImage(), whole.viewport()->grab().toImage());
        }
        if (bar->value() == bar->maximum())
            return;
        const int before = bar->value();
        if (how == "wheel") {
            const QPointF at = grid->viewport()->rect().center();
            QWheelEvent wheel(at, grid->viewport()->mapToGlobal(at), {}, {0, -120}, Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(grid->viewport(), &wheel);
        } else if (how == "page") {
            bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        } else if (how == "drag") {
            bar->setSliderDown(true);
            bar->setSliderPosition(std::min(bar->maximum(), before + bar->maximum() / 7));
            bar->setSliderDown(false);
        } else {
            QTest::keyClick(grid, Qt::Key_PageDown);
        }
        QTRY_VERIFY(bar->value() > before);
    }
    QFAIL("never reached the end of the listing");
}

void TestSharedPages::clickBeyondTheFirstPage_data() {
    QTest::addColumn<int>("row");
    // clang-format off
    QTest::newRow("second page") << 201;
    QTest::newRow("fourth page") << 650;
    QTest::newRow("last row") << -1;
    // clang-format on
}

void TestSharedPages::clickBeyondTheFirstPage() {
    QFETCH(int, row);
    toolkit::Grid* grid = f->grid("FGDisItem");
    if (row < 0)
        row = grid->rows() - 1;
    const QStringList cells = m_listing[row].split('|');
    ui::clickRow(grid, row);
    QCOMPARE(grid->currentIndex().row(), row);
    QCOMPARE(f->combo("CmbCName")->currentText(), cells[1]);
    QVERIFY2(ui::rows(f->grid("FGItem")).join('/').contains(cells[0] + '|' + cells[2]),
             qPrintable(ui::rows(f->grid("FGItem")).join('/')));
}

void TestSharedPages::unreadablePageShowsEmpty() {
    toolkit::Grid* grid = f->grid("FGDisItem");
    const int last = grid->rows() - 1;
    (void)grid->viewport()->grab();
    // The holdings gone under the window's own connection, and no refresh since: the rows
    // not yet read cannot be.
    f->store.exec("DROP TABLE 아이템T");
    f->boxes.then(toolkit::MessageBox::Ok);
    for (int row : {last, last / 2}) {
        grid->scrollTo(grid->model()->index(row, 0));
        (void)grid->viewport()->grab();
        // Nothing shown from inside the paint.
        QCOMPARE(f->boxes.shown().size(), size_t(0));
        QCOMPARE(grid->model()->index(row, 0).data().toString(), QString());
        QCOMPARE(grid->textMatrix(row, 1), QString());
    }
    QTRY_COMPARE(f->boxes.shown().size(), size_t(1));
    QVERIFY2(f->boxes.texts()[0].startsWith("목록을 데이터 파일에서 읽지 못했습니다."),
             qPrintable(f->boxes.texts()[0]));
    // Once: another page that cannot be read says nothing more.
    grid->scrollTo(grid->model()->index(last / 4, 0));
    (void)grid->viewport()->grab();
    QCoreApplication::processEvents();
    QCOMPARE(f->boxes.shown().size(), size_t(1));
}

QTEST_MAIN(TestSharedPages)
#include "test_shared_pages.moc"
