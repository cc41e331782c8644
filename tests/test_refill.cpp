#include "support/ui.h"

#include "toolkit/grid_scroll_bar.h"
#include "toolkit/pick_list.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QPaintEvent>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStringListModel>

// Refills that change a few rows, or none: the grid ends as a fresh fill leaves it, and only
// what changed is painted again; a combo box given the list it holds is left alone.

namespace {

using base::CellKind;
using base::CellTable;

// Row i of the base listing: an ID, a name and a quantity.
QStringList baseRow(int i) {
    return {QString::number(i + 1), QStringLiteral("아이템 %1").arg(i), QString::number(i * 7)};
}

// The base listing of 100 rows with one edit: "same", "set R" (a new quantity in row R),
// "name R" (a new name), "kind R" (the same text of another kind), "insert R", "remove R",
// "rows N" (the first N rows), "wide R" (a quantity that needs a wider column).
CellTable listing(const QString& edit, int count = 100) {
    const QStringList words = edit.split(' ');
    const QString op = words.value(0);
    const int at = words.value(1).toInt();
    QList<QStringList> rows;
    for (int i = 0; i < count; ++i)
        rows << baseRow(i);
    QList<CellKind> kinds(rows.size(), CellKind::Integer);
    if (op == "set")
        rows[at][2] = "999"; // as wide as the widest
    else if (op == "name")
        rows[at][1] = "새 이름";
    else if (op == "kind")
        kinds[at] = CellKind::Text;
    else if (op == "wide")
        rows[at][2] = "1234567890";
    else if (op == "insert")
        rows.insert(at, {"500", "끼운 줄", "3"}), kinds.insert(at, CellKind::Integer);
    else if (op == "remove")
        rows.remove(at), kinds.remove(at);
    else if (op == "rows")
        rows.resize(at), kinds.resize(at);
    CellTable t(3);
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < 3; ++c)
            t.append(rows[r][c].toUtf8(), c == 1 ? CellKind::Text : kinds[r]);
    return t;
}

bool sameRow(const CellTable& a, int ra, const CellTable& b, int rb) {
    for (int c = 0; c < a.cols(); ++c)
        if (a.kind(ra, c) != b.kind(rb, c) || a.bytes(ra, c) != b.bytes(rb, c))
            return false;
    return true;
}

// A grid laid out as the main window lays out its holdings.
struct ShownGrid {
    toolkit::Grid g;
    QRegion painted;

    ShownGrid() {
        g.setCols(3);
        g.setColWidth(0, 900);
        g.setColWidth(1, 1800);
        g.setColWidth(2, 500);
        g.setNumberColumn(2, 1);
        g.resize(320, 200);
    }
    void show() {
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        settle();
    }
    static void settle() {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
};

// Collects what a widget paints.
class PaintRecorder : public QObject {
public:
    explicit PaintRecorder(QWidget* w) { w->installEventFilter(this); }
    QRegion painted;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent*>(e)->region();
        return false;
    }
};

// The base listing's rows as a source, edited in place as the shared-items listing edits its
// rows.
class ListSource : public toolkit::GridSource {
public:
    explicit ListSource(int count = 100) {
        for (int i = 0; i < count; ++i)
            m_rows << baseRow(i);
    }
    void edit(int top, int removed, int inserted) {
        m_rows.remove(top, removed);
        for (int k = 0; k < inserted; ++k)
            m_rows.insert(top + k, {"500", QStringLiteral("새 줄 %1").arg(k), "3"});
    }
    int rows() const override { return int(m_rows.size()); }
    QString text(int row, int col) const override { return m_rows[row][col]; }
    QList<QByteArray> widestTexts(int col, int) const override {
        QList<QByteArray> texts;
        for (const QStringList& r : m_rows)
            texts << r[col].toUtf8();
        return texts;
    }

private:
    QList<QStringList> m_rows;
};

// A grid reading a source over a frame, as the main window lays its shared items out: the
// grid is not the frame's child but lies above it, and is too narrow for its columns.
struct FramedGrid {
    QWidget window;
    QGroupBox* frame = new QGroupBox(QStringLiteral("중복아이템 전체목록"), &window);
    toolkit::Grid* g = new toolkit::Grid(&window);
    ListSource source;

    FramedGrid() {
        g->setCols(3);
        g->setColWidth(0, 900);
        g->setColWidth(1, 1800);
        g->setColWidth(2, 500);
        g->setNumberColumn(2, 1);
        frame->setGeometry(5, 5, 220, 230);
        g->setGeometry(10, 20, 200, 200);
        g->raise();
        window.resize(240, 240);
        g->setSource(&source);
    }
    void show(int top) {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        g->verticalScrollBar()->setValue(top);
        ShownGrid::settle();
    }
    // Shown with `rows` rows and nothing selected, for its scroll bar alone.
    toolkit::GridScrollBar* showBarOf(int rows) {
        source = ListSource(rows);
        g->setSource(&source);
        show(0);
        g->selectionModel()->clear();
        ShownGrid::settle();
        return qobject_cast<toolkit::GridScrollBar*>(g->verticalScrollBar());
    }
};

// Gives Qt's own bar the place and position of a grid's, hidden, to draw as the grid's should.
void copyBar(const QScrollBar& from, QScrollBar& to) {
    to.setAutoFillBackground(true);
    to.setGeometry(from.geometry());
    to.setRange(from.minimum(), from.maximum());
    to.setPageStep(from.pageStep());
    to.setSingleStep(from.singleStep());
    to.setValue(from.value());
    to.hide();
}

} // namespace

class TestRefill : public QObject {
    Q_OBJECT
private slots:
    void commonRows_data();
    void commonRows();
    void fillEndsAsAFreshFill_data();
    void fillEndsAsAFreshFill();
    void fillPaintsOnlyWhatChanged_data();
    void fillPaintsOnlyWhatChanged();
    void sameEntriesLeaveTheBoxAlone_data();
    void sameEntriesLeaveTheBoxAlone();
    void placesOfAListAreEntries_data();
    void placesOfAListAreEntries();
    void sameTextLeavesTheFieldAlone_data();
    void sameTextLeavesTheFieldAlone();
    void unchangedCharactersPaintNothing();
    void sourceEditPaintsWhatMoved_data();
    void sourceEditPaintsWhatMoved();
    void editKeepsRowsLaidOut_data();
    void editKeepsRowsLaidOut();
    void scrollBarLookShownAgain_data();
    void scrollBarLookShownAgain();
    void scrollBarPaintedWhenItLooksOtherwise_data();
    void scrollBarPaintedWhenItLooksOtherwise();
};

void TestRefill::commonRows_data() {
    QTest::addColumn<QString>("edit");
    QTest::addColumn<int>("count");
    // clang-format off
    QTest::newRow("same") << "same" << 3000;
    QTest::newRow("first row") << "set 0" << 3000;
    QTest::newRow("middle row") << "name 1500" << 3000;
    QTest::newRow("last row") << "set 2999" << 3000;
    QTest::newRow("kind only") << "kind 2000" << 3000;
    QTest::newRow("inserted") << "insert 700" << 3000;
    QTest::newRow("removed") << "remove 2500" << 3000;
    QTest::newRow("cut short") << "rows 1000" << 3000;
    QTest::newRow("emptied") << "rows 0" << 3000;
    QTest::newRow("one row") << "set 0" << 1;
    // clang-format on
}

void TestRefill::commonRows() {
    QFETCH(QString, edit);
    QFETCH(int, count);
    const CellTable a = listing("same", count), b = listing(edit, count);
    const int least = std::min(a.rows(), b.rows());
    int top = 0;
    while (top < least && sameRow(a, top, b, top))
        ++top;
    int bottom = 0;
    while (bottom < least - top && sameRow(a, a.rows() - 1 - bottom, b, b.rows() - 1 - bottom))
        ++bottom;
    QCOMPARE(a.commonLeadingRows(b), top);
    QCOMPARE(b.commonLeadingRows(a), top);
    QCOMPARE(a.commonTrailingRows(b, least - top), bottom);
    QCOMPARE(b.commonTrailingRows(a, least - top), bottom);
}

void TestRefill::fillEndsAsAFreshFill_data() {
    QTest::addColumn<QString>("edit");
    QTest::addColumn<int>("top");    // the row scrolled to the top before the fill
    QTest::addColumn<int>("picked"); // the row selected before it, or -1
    // clang-format off
    QTest::newRow("same") << "same" << 40 << 45;
    QTest::newRow("quantity in view") << "set 42" << 40 << 42;
    QTest::newRow("name out of view") << "name 5" << 40 << -1;
    QTest::newRow("kind only") << "kind 41" << 40 << 41;
    QTest::newRow("wider quantity") << "wide 70" << 40 << 43;
    QTest::newRow("insert above") << "insert 10" << 40 << 45;
    QTest::newRow("insert in view") << "insert 42" << 40 << 42;
    QTest::newRow("insert at the end") << "insert 100" << 90 << 95;
    QTest::newRow("remove above") << "remove 10" << 40 << 45;
    QTest::newRow("remove the picked") << "remove 45" << 40 << 45;
    QTest::newRow("remove the last") << "remove 99" << 91 << 99;
    QTest::newRow("fewer than scrolled") << "rows 20" << 60 << 65;
    QTest::newRow("emptied") << "rows 0" << 30 << 31;
    // clang-format on
}

void TestRefill::fillEndsAsAFreshFill() {
    QFETCH(QString, edit);
    QFETCH(int, top);
    QFETCH(int, picked);
    ShownGrid a;
    a.g.fill(listing("same"));
    a.show();
    a.g.verticalScrollBar()->setValue(top);
    if (picked >= 0)
        ui::clickRow(&a.g, picked);
    ShownGrid::settle();
    QCOMPARE(a.g.verticalScrollBar()->value(), top);

    a.g.fill(listing(edit));
    ShownGrid::settle();
    // Taken before another window shows: this one would be painted whole as it goes inactive.
    const QImage held = a.g.screen()->grabWindow(a.g.winId()).toImage();
    ShownGrid fresh;
    fresh.g.fill(listing(edit));
    fresh.show();

    QCOMPARE(ui::rows(&a.g), ui::rows(&fresh.g));
    for (int c = 0; c < 3; ++c) {
        QCOMPARE(a.g.columnWidth(c), fresh.g.columnWidth(c));
        QCOMPARE(a.g.isColumnHidden(c), fresh.g.isColumnHidden(c));
    }
    QVERIFY(!a.g.selectionModel()->hasSelection());
    QVERIFY(!a.g.currentIndex().isValid());
    QCOMPARE(a.g.verticalScrollBar()->maximum(), fresh.g.verticalScrollBar()->maximum());
    QCOMPARE(a.g.verticalScrollBar()->value(),
             std::min(top, fresh.g.verticalScrollBar()->maximum()));
    QCOMPARE(a.g.grab().toImage(), [&] {
        fresh.g.verticalScrollBar()->setValue(a.g.verticalScrollBar()->value());
        ShownGrid::settle();
        return fresh.g.grab().toImage();
    }());
    // And so do the pixels the window holds, moved or painted.
    QCOMPARE(held.convertToFormat(QImage::Format_RGB32),
             fresh.g.grab().toImage().convertToFormat(QImage::Format_RGB32));
}

void TestRefill::fillPaintsOnlyWhatChanged_data() {
    QTest::addColumn<QString>("edit");
    QTest::addColumn<int>("row"); // the row that may be painted again, or -1 for none
    QTest::addColumn<int>("col"); // its one cell that changed, or -1 for the whole row
    // clang-format off
    QTest::newRow("same cells") << "same" << -1 << -1;
    QTest::newRow("out of view") << "set 80" << -1 << -1;
    QTest::newRow("a quantity") << "set 3" << 3 << 2;
    QTest::newRow("a name") << "name 4" << 4 << 1;
    QTest::newRow("a kind") << "kind 2" << 2 << -1;
    // clang-format on
}

void TestRefill::fillPaintsOnlyWhatChanged() {
    QFETCH(QString, edit);
    QFETCH(int, row);
    QFETCH(int, col);
    ShownGrid a;
    a.g.fill(listing("same"));
    a.show();
    // The cell made current when the grid took the focus on showing.
    a.g.selectionModel()->clear();
    ShownGrid::settle();
    PaintRecorder paints(a.g.viewport());
    a.g.fill(listing(edit));
    ShownGrid::settle();
    QRegion allowed;
    for (int c = 0; c < 3 && row >= 0; ++c)
        if (col < 0 || c == col)
            allowed += a.g.visualRect(a.g.model()->index(row, c));
    QVERIFY2((paints.painted - allowed).isEmpty(),
             qPrintable(QStringLiteral("painted beyond the change: %1 rects, bounds %2,%3 %4x%5")
                            .arg(paints.painted.rectCount())
                            .arg(paints.painted.boundingRect().x())
                            .arg(paints.painted.boundingRect().y())
                            .arg(paints.painted.boundingRect().width())
                            .arg(paints.painted.boundingRect().height())));
    // As fill with the same cells.
    paints.painted = {};
    a.g.refill();
    ShownGrid::settle();
    QVERIFY(paints.painted.isEmpty());
}

void TestRefill::sameEntriesLeaveTheBoxAlone_data() {
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<bool>("shared"); // the very list the box holds
    QTest::addColumn<int>("pickedIndex");
    // clang-format off
    QTest::newRow("the held list") << QStringList{"가나", "다라"} << QStringList{"가나", "다라"} << true << 1;
    QTest::newRow("an equal list") << QStringList{"가나", "다라"} << QStringList{"가나", "다라"} << false << 0;
    QTest::newRow("equal, nothing picked") << QStringList{"가나"} << QStringList{"가나"} << false << -1;
    QTest::newRow("one more") << QStringList{"가나"} << QStringList{"가나", "다라"} << false << 0;
    QTest::newRow("reordered") << QStringList{"가나", "다라"} << QStringList{"다라", "가나"} << false << 1;
    QTest::newRow("emptied") << QStringList{"가나"} << QStringList{} << false << 0;
    // clang-format on
}

void TestRefill::sameEntriesLeaveTheBoxAlone() {
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(bool, shared);
    QFETCH(int, pickedIndex);
    QComboBox box;
    toolkit::setUpPickList(&box, QStringLiteral("캐릭명 선택"));
    toolkit::setEntries(&box, before);
    box.setCurrentIndex(pickedIndex);
    const QString shown = box.currentText();
    const QStringList list = shared ? toolkit::entries(&box) : after;
    QSignalSpy resets(box.model(), &QAbstractItemModel::modelReset);
    QSignalSpy indexes(&box, &QComboBox::currentIndexChanged);
    QSignalSpy texts(&box, &QComboBox::editTextChanged);
    toolkit::setEntries(&box, list);
    QCOMPARE(toolkit::entries(&box), after);
    QCOMPARE(resets.count(), before == after ? 0 : 1);
    QCOMPARE(box.currentIndex(), -1);
    QCOMPARE(box.currentText(), shown);
    QCOMPARE(indexes.count(), 0);
    QCOMPARE(texts.count(), 0);
    // With a text of its own, as empty and then setEntries leave it.
    toolkit::replaceEntries(&box, list);
    QCOMPARE(resets.count(), before == after ? 0 : 1);
    QCOMPARE(box.currentText(), QString());
    QCOMPARE(box.currentIndex(), -1);
    QCOMPARE(indexes.count() + texts.count(), 0);
}

// Entries given as places in a longer list: the box lists those texts as any list of them, and
// the same texts again, however given, leave it alone.
void TestRefill::placesOfAListAreEntries_data() {
    // "가 나" a list of its own; "@1 3" places in the source; "@@1 3" places in a copy of it.
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QStringList>("listed");
    // clang-format off
    QTest::newRow("a part after the whole") << "가나 다라 마바 사아" << "@1 3" << QStringList{"다라", "사아"};
    QTest::newRow("the same places") << "@1 3" << "@1 3" << QStringList{"다라", "사아"};
    QTest::newRow("the same places in a copy") << "@@1 3" << "@1 3" << QStringList{"다라", "사아"};
    QTest::newRow("the same texts as a list") << "다라 사아" << "@1 3" << QStringList{"다라", "사아"};
    QTest::newRow("a list of the texts shown") << "@1 3" << "다라 사아" << QStringList{"다라", "사아"};
    QTest::newRow("other places") << "@1 3" << "@0 1" << QStringList{"가나", "다라"};
    QTest::newRow("one place more") << "@1" << "@1 2" << QStringList{"다라", "마바"};
    QTest::newRow("the same places, fewer") << "@0 1 2" << "@0 1" << QStringList{"가나", "다라"};
    QTest::newRow("the whole after a part") << "@2" << "가나 다라 마바 사아" << QStringList{"가나", "다라", "마바", "사아"};
    QTest::newRow("no place") << "@1 3" << "@" << QStringList{};
    QTest::newRow("a place after none") << "@" << "@3" << QStringList{"사아"};
    // clang-format on
}

void TestRefill::placesOfAListAreEntries() {
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QStringList, listed);
    const QStringList source{"가나", "다라", "마바", "사아"};
    const auto give = [&](QComboBox& box, const QString& entries, const QString& text) {
        if (!entries.startsWith('@')) {
            toolkit::replaceEntries(&box, entries.split(' '), text);
            return;
        }
        const bool copy = entries.startsWith("@@");
        QList<int> places;
        for (const QString& p : entries.mid(copy ? 2 : 1).split(' ', Qt::SkipEmptyParts))
            places << p.toInt();
        toolkit::replaceEntries(&box, copy ? QStringList(source.cbegin(), source.cend()) : source,
                                places, text);
    };
    QComboBox box;
    toolkit::setUpPickList(&box, QStringLiteral("아이템 선택"));
    give(box, before, QStringLiteral("앞의 글"));
    const QStringList was = toolkit::entries(&box);
    box.setCurrentIndex(0);
    QSignalSpy resets(box.model(), &QAbstractItemModel::modelReset);
    QSignalSpy indexes(&box, &QComboBox::currentIndexChanged);
    give(box, after, QStringLiteral("쓴 글"));
    QCOMPARE(toolkit::entries(&box), listed);
    QCOMPARE(resets.count(), was == listed ? 0 : 1);
    QCOMPARE(box.currentIndex(), -1);
    QCOMPARE(box.currentText(), QStringLiteral("쓴 글"));
    QCOMPARE(indexes.count(), 0);
    // The box finds, shows and picks them as entries of its own.
    QCOMPARE(box.count(), listed.size());
    for (int i = 0; i < listed.size(); ++i) {
        QCOMPARE(box.itemText(i), listed[i]);
        QCOMPARE(box.findText(listed[i], Qt::MatchExactly | Qt::MatchCaseSensitive), i);
    }
    QCOMPARE(box.findText(QStringLiteral("없는 이름")), -1);
    if (!listed.isEmpty()) {
        box.setCurrentIndex(listed.size() - 1);
        QCOMPARE(box.currentText(), listed.last());
    }
    toolkit::empty(&box);
    QCOMPARE(box.count(), 0);
    QVERIFY(toolkit::entries(&box).isEmpty());
}

// A box given the text it shows ends as setting the text leaves a field, and is painted again
// only when that differs from what it shows.
void TestRefill::sameTextLeavesTheFieldAlone_data() {
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("state"); // "set", "cursor at 0", "selected", "typed"
    QTest::addColumn<QString>("given");
    QTest::addColumn<bool>("painted");
    // clang-format off
    QTest::newRow("the text as set") << "가나다" << "set" << "가나다" << false;
    QTest::newRow("nothing shown, nothing given") << "" << "set" << "" << false;
    QTest::newRow("another text") << "가나다" << "set" << "가나" << true;
    QTest::newRow("the cursor elsewhere") << "가나다" << "cursor at 0" << "가나다" << true;
    QTest::newRow("a part selected") << "가나다" << "selected" << "가나다" << true;
    QTest::newRow("typed, undo at hand") << "가나다" << "typed" << "가나다" << true;
    // clang-format on
}

void TestRefill::sameTextLeavesTheFieldAlone() {
    QFETCH(QString, shown);
    QFETCH(QString, state);
    QFETCH(QString, given);
    QFETCH(bool, painted);
    QComboBox box;
    toolkit::setUpPickList(&box, QString());
    toolkit::setEntries(&box, {QStringLiteral("가나다"), QStringLiteral("라마")});
    QLineEdit* field = box.lineEdit();
    box.resize(200, 24);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    // As the last refill left it, then as the user left it.
    toolkit::replaceEntries(&box, toolkit::entries(&box),
                            state == "typed" ? shown.chopped(1) : shown);
    if (state == "typed")
        field->insert(shown.right(1)); // undo at hand, the text edited
    else if (state == "cursor at 0")
        field->setCursorPosition(0);
    else if (state == "selected")
        field->setSelection(0, 1);
    QCOMPARE(field->text(), shown);
    ShownGrid::settle();
    PaintRecorder paints(field);
    toolkit::replaceEntries(&box, toolkit::entries(&box), given);
    ShownGrid::settle();
    QCOMPARE(!paints.painted.isEmpty(), painted);
    // As a field given the text anew.
    QLineEdit fresh;
    fresh.setText(given);
    QCOMPARE(field->text(), fresh.text());
    QCOMPARE(field->cursorPosition(), fresh.cursorPosition());
    QCOMPARE(field->hasSelectedText(), fresh.hasSelectedText());
    QCOMPARE(field->isUndoAvailable(), fresh.isUndoAvailable());
    QCOMPARE(field->isRedoAvailable(), fresh.isRedoAvailable());
    QCOMPARE(field->isModified(), fresh.isModified());
    QCOMPARE(box.currentIndex(), -1);
}

void TestRefill::unchangedCharactersPaintNothing() {
    MainFixture f;
    f.store.addCharacter("계정", "가나");
    f.store.addCharacter("계정", "다라");
    f.store.addItem("가나", "포션", 5, "소모");
    f.start();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    ShownGrid::settle();
    PaintRecorder paints(f.grid("FGCName")->viewport());
    QSignalSpy pickerResets(f.combo("CmbCName")->model(), &QAbstractItemModel::modelReset);
    QSignalSpy moveResets(f.combo("CmbmoveCname")->model(), &QAbstractItemModel::modelReset);
    // A holding changes; the characters do not.
    f.store.addItem("다라", "검", 1, "무기");
    QVERIFY(f.window->ReqCname());
    ShownGrid::settle();
    QVERIFY(paints.painted.isEmpty());
    QCOMPARE(pickerResets.count() + moveResets.count(), 0);
    QCOMPARE(ui::rows(f.grid("FGCName")).size(), 2);
}

void TestRefill::sourceEditPaintsWhatMoved_data() {
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("removed");
    QTest::addColumn<int>("inserted");
    QTest::addColumn<int>("scrolled"); // the row at the top of the view
    // clang-format off
    QTest::newRow("nothing") << 0 << 0 << 0 << 0;
    QTest::newRow("a row in view") << 3 << 1 << 1 << 0;
    QTest::newRow("rows in view") << 3 << 2 << 2 << 0;
    QTest::newRow("a row below the view") << 60 << 1 << 1 << 0;
    QTest::newRow("a row above the view") << 10 << 1 << 1 << 40;
    QTest::newRow("inserted in view") << 4 << 0 << 1 << 0;
    QTest::newRow("removed in view") << 4 << 1 << 0 << 0;
    QTest::newRow("replaced by more") << 4 << 1 << 2 << 0;
    QTest::newRow("replaced by fewer") << 2 << 3 << 1 << 0;
    QTest::newRow("inserted at the top") << 0 << 0 << 2 << 0;
    QTest::newRow("removed in the last rows shown") << 7 << 2 << 0 << 0;
    QTest::newRow("more than the view inserted") << 3 << 0 << 30 << 0;
    QTest::newRow("inserted below the view") << 60 << 0 << 1 << 0;
    QTest::newRow("removed below the view") << 60 << 1 << 0 << 0;
    QTest::newRow("inserted above the view") << 10 << 0 << 1 << 40;
    QTest::newRow("removed above the view") << 10 << 1 << 0 << 40;
    QTest::newRow("inserted just above the view") << 39 << 0 << 2 << 40;
    QTest::newRow("the last rows removed") << 95 << 5 << 0 << 95;
    QTest::newRow("all removed") << 0 << 100 << 0 << 0;
    // clang-format on
}

void TestRefill::sourceEditPaintsWhatMoved() {
    QFETCH(int, top);
    QFETCH(int, removed);
    QFETCH(int, inserted);
    QFETCH(int, scrolled);
    FramedGrid a;
    a.show(scrolled);
    ui::clickRow(a.g, scrolled + 1);
    ShownGrid::settle();
    const QRect view = a.g->viewport()->rect();
    const auto rowRect = [&](int r) {
        return a.g->visualRect(a.g->model()->index(r, 0))
            .united(a.g->visualRect(a.g->model()->index(r, 2)));
    };
    // A row's update reaches a pixel or two beyond its cells.
    const auto around = [](const QRect& r) { return r.adjusted(-2, -2, 2, 2); };
    // The picked row's selection goes, as a reset drops it.
    QRegion allowed = around(rowRect(scrolled + 1));
    // The rows shown whole: a row shown in part has pixels still to paint when it moves.
    std::vector<int> shown;
    for (int r = 0; r < a.g->rows(); ++r)
        if (rowRect(r).top() >= 0 && rowRect(r).bottom() < view.height())
            shown.push_back(r);
    PaintRecorder paints(a.g->viewport());
    PaintRecorder frame(a.frame);
    a.source.edit(top, removed, inserted);
    a.g->sourceEdited(top, removed, inserted);
    ShownGrid::settle();

    // Painted: the rows that changed, the rows that came into view, and the room rows left;
    // the rows that only moved are moved as they are painted.
    QRegion changed;
    const int shift = inserted - removed;
    // Its repaint, still to come when the rows moved, moved with them.
    if (scrolled + 1 >= top + removed)
        allowed += around(rowRect(scrolled + 1 + shift));
    for (int r = 0; r < a.g->rows(); ++r) {
        const QRect row = rowRect(r) & view;
        if (row.isEmpty())
            continue;
        const int old = r < top ? r : r - shift;
        const bool wasShown = std::find(shown.begin(), shown.end(), old) != shown.end();
        if (r >= top && r < top + inserted)
            changed += row;
        else if (!wasShown)
            allowed += around(row);
    }
    allowed += changed.isEmpty() ? QRegion() : QRegion(around(changed.boundingRect()));
    const int end = a.g->rows() == 0 ? 0 : rowRect(a.g->rows() - 1).bottom() + 1;
    if (shift < 0 && end < view.height())
        allowed += QRect(0, end - 2, view.width(), view.height() - end + 2);
    // Scrolled, or a scroll bar came or went: the whole view.
    if (a.g->verticalScrollBar()->value() != scrolled || a.g->viewport()->rect() != view)
        allowed = a.g->viewport()->rect();
    QVERIFY2((paints.painted - allowed).isEmpty(), "painted beyond what changed");
    QVERIFY2((changed - paints.painted).isEmpty(), "a row that changed was not painted");
    QVERIFY(frame.painted.isEmpty());
    // Taken before another window shows: this one would be painted whole as it goes inactive.
    const QImage held = a.window.screen()->grabWindow(a.window.winId()).toImage();

    // As a fresh grid on the same rows shows them, with nothing picked, pixel for pixel as the
    // window holds them.
    FramedGrid fresh;
    fresh.source.edit(top, removed, inserted);
    fresh.g->setSource(&fresh.source);
    fresh.show(a.g->verticalScrollBar()->value());
    // The cell made current when the grid took the focus on showing.
    fresh.g->selectionModel()->clear();
    ShownGrid::settle();
    QCOMPARE(a.g->rows(), fresh.g->rows());
    QCOMPARE(a.g->verticalHeader()->count(), fresh.g->verticalHeader()->count());
    QCOMPARE(a.g->verticalHeader()->length(), fresh.g->verticalHeader()->length());
    QVERIFY(!a.g->selectionModel()->hasSelection());
    QVERIFY(!a.g->currentIndex().isValid());
    QCOMPARE(a.g->verticalScrollBar()->maximum(), fresh.g->verticalScrollBar()->maximum());
    QCOMPARE(a.g->verticalScrollBar()->value(), fresh.g->verticalScrollBar()->value());
    QCOMPARE(held.convertToFormat(QImage::Format_RGB32),
             fresh.window.grab().toImage().convertToFormat(QImage::Format_RGB32));
}

void TestRefill::editKeepsRowsLaidOut_data() {
    QTest::addColumn<int>("hidden"); // a row hidden before, or -1
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("removed");
    QTest::addColumn<int>("inserted");
    // clang-format off
    QTest::newRow("one row removed") << -1 << 10 << 1 << 0;
    QTest::newRow("the first rows removed") << -1 << 0 << 3 << 0;
    QTest::newRow("the last row removed") << -1 << 99 << 1 << 0;
    QTest::newRow("every row removed") << -1 << 0 << 100 << 0;
    QTest::newRow("removed above a hidden row") << 50 << 10 << 2 << 0;
    QTest::newRow("removed below a hidden row") << 5 << 10 << 2 << 0;
    QTest::newRow("one row inserted") << -1 << 10 << 0 << 1;
    QTest::newRow("inserted at the top") << -1 << 0 << 0 << 3;
    QTest::newRow("inserted after the last row") << -1 << 100 << 0 << 2;
    QTest::newRow("more rows inserted than there were") << -1 << 50 << 0 << 150;
    QTest::newRow("inserted above a hidden row") << 50 << 10 << 0 << 2;
    QTest::newRow("inserted below a hidden row") << 5 << 10 << 0 << 2;
    QTest::newRow("two rows replaced by three") << -1 << 10 << 2 << 3;
    QTest::newRow("replaced above a hidden row") << 50 << 10 << 3 << 1;
    // clang-format on
}

void TestRefill::editKeepsRowsLaidOut() {
    QFETCH(int, hidden);
    QFETCH(int, top);
    QFETCH(int, removed);
    QFETCH(int, inserted);
    FramedGrid a;
    a.show(0);
    if (hidden >= 0)
        a.g->setRowHidden(hidden, true);
    a.source.edit(top, removed, inserted);
    a.g->sourceEdited(top, removed, inserted);
    ShownGrid::settle();
    const int rows = 100 - removed + inserted;
    const int stillHidden = hidden < 0 ? -1 : hidden < top ? hidden : hidden - removed + inserted;
    QHeaderView* header = a.g->verticalHeader();
    QCOMPARE(header->count(), rows);
    QCOMPARE(header->hiddenSectionCount(), hidden < 0 ? 0 : 1);
    int y = 0;
    for (int r = 0; r < rows; ++r) {
        QCOMPARE(a.g->isRowHidden(r), r == stillHidden);
        QCOMPARE(header->sectionPosition(r), y);
        y += r == stillHidden ? 0 : header->defaultSectionSize();
    }
    QCOMPARE(header->length(), y);
}

void TestRefill::scrollBarLookShownAgain_data() {
    QTest::addColumn<QList<int>>("edits"); // rows inserted below the view; negative for removed
    QTest::addColumn<bool>("painted");     // by the last edit
    // clang-format off
    QTest::newRow("a row in and out") << QList<int>{1, -1} << false;
    QTest::newRow("two in, one out") << QList<int>{1, 1, -1} << false;
    QTest::newRow("back past four other looks") << QList<int>{1, 1, 1, 1, -4} << true;
    QTest::newRow("back past three other looks") << QList<int>{1, 1, 1, -3} << false;
    // clang-format on
}

void TestRefill::scrollBarLookShownAgain() {
    QFETCH(QList<int>, edits);
    QFETCH(bool, painted);
    FramedGrid a;
    toolkit::GridScrollBar* bar = a.showBarOf(12);
    QVERIFY(bar);
    int drawn = 0;
    for (const int inserted : edits) {
        drawn = bar->drawings();
        const int at = 6;
        a.source.edit(at, std::max(-inserted, 0), std::max(inserted, 0));
        a.g->sourceEdited(at, std::max(-inserted, 0), std::max(inserted, 0));
        ShownGrid::settle();
    }
    QCOMPARE(bar->drawings() > drawn, painted);

    // As a scroll bar of Qt's own draws itself.
    QScrollBar plain(Qt::Vertical, &a.window);
    copyBar(*bar, plain);
    // The pixels the window holds, not those of a paint for the comparison.
    const QImage held = a.window.screen()->grabWindow(a.window.winId()).toImage();
    QCOMPARE(held.copy(QRect(bar->mapTo(&a.window, QPoint()), bar->size()))
                 .convertToFormat(QImage::Format_RGB32),
             plain.grab().toImage().convertToFormat(QImage::Format_RGB32));
}

void TestRefill::scrollBarPaintedWhenItLooksOtherwise_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("inserted"); // below the view; negative for rows removed
    QTest::addColumn<bool>("painted");
    // clang-format off
    QTest::newRow("one of thousands more") << 5000 << 1 << false;
    QTest::newRow("one of thousands fewer") << 5000 << -1 << false;
    QTest::newRow("thousands more, the slider as small") << 5000 << 5000 << false;
    QTest::newRow("one of a dozen more") << 12 << 1 << true;
    QTest::newRow("one of a dozen fewer") << 12 << -1 << true;
    // clang-format on
}

void TestRefill::scrollBarPaintedWhenItLooksOtherwise() {
    QFETCH(int, count);
    QFETCH(int, inserted);
    QFETCH(bool, painted);
    FramedGrid a;
    toolkit::GridScrollBar* bar = a.showBarOf(count);
    QVERIFY(bar);
    const int drawn = bar->drawings();
    const int at = count / 2;
    a.source.edit(at, std::max(-inserted, 0), std::max(inserted, 0));
    a.g->sourceEdited(at, std::max(-inserted, 0), std::max(inserted, 0));
    ShownGrid::settle();
    QCOMPARE(bar->drawings() > drawn, painted);
    const QImage held = a.window.screen()->grabWindow(a.window.winId()).toImage();

    // As a scroll bar of Qt's own draws itself.
    QScrollBar plain(Qt::Vertical, &a.window);
    copyBar(*bar, plain);
    QCOMPARE(bar->grab().toImage(), plain.grab().toImage());

    FramedGrid fresh;
    fresh.source = a.source;
    fresh.g->setSource(&fresh.source);
    fresh.show(0);
    fresh.g->selectionModel()->clear();
    ShownGrid::settle();
    QCOMPARE(held.convertToFormat(QImage::Format_RGB32),
             fresh.window.grab().toImage().convertToFormat(QImage::Format_RGB32));
}

QTEST_MAIN(TestRefill)
#include "test_refill.moc"
