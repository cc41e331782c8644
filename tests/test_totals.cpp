/*
 * These tests compare what the item totals window and its model show with a second reckoning of
 * the same figures: SQL on the store, a plain sort by the naming rule, or a new model that reads
 * everything at once. Each test gets its own fixture with a small store, and starts the main
 * window itself when it needs one, after adding its rows. The window keeps state between steps,
 * such as the sort, the search and the rows read so far, so many tests reach one state by two
 * routes and expect equal rows.
 */
#include "support/temp_settings.h"
#include "support/ui.h"

#include "toolkit/window_geometry.h"

#include "editor/frm_cname.h"
#include "main/totals_model.h"
#include "main/totals_window.h"
#include "store/item_totals.h"
#include "toolkit/name_order.h"

#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QSet>
#include <QSettings>
#include <QSignalSpy>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTableWidget>

// The item totals window and the figures under it.

class TestTotals : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void totalsAgreeWithTheStore();
    void rowsAsShown();
    void openedFromTheViewMenu();
    void namesSortInKoreanOrder();
    void namesInTheirOwnOrder_data();
    void namesInTheirOwnOrder();
    void namesSortAsTheRuleDoes_data();
    void namesSortAsTheRuleDoes();
    void numbersSortAsNumbers_data();
    void numbersSortAsNumbers();
    void columnsSortByValueThenName_data();
    void columnsSortByValueThenName();
    void theLastSortIsKept();
    void searchNarrowsAndSums();
    void sortedWhileSearchedAsAFreshReading_data();
    void sortedWhileSearchedAsAFreshReading();
    void drawnAsTheStyleDraws();
    void longNamesKeepTheirEnds();
    void searchFindsBestFirst_data();
    void searchFindsBestFirst();
    void typedSearchFindsWhatAFreshOneFinds_data();
    void typedSearchFindsWhatAFreshOneFinds();
    void choosingARowListsItsHolders();
    void showInMainIsOnePick();
    void followsChanges();
    void changedRowsAsAFreshReading_data();
    void changedRowsAsAFreshReading();
    void firstRowsAsAFullReading_data();
    void firstRowsAsAFullReading();

private:
    // Gives back whatever the main window holds as its totals window. A window that is not exposed
    // in time only leaves a warning, and the test goes on.
    TotalsWindow* open() {
        f->window->showTotals();
        TotalsWindow* t = f->window->totalsWindow();
        if (t && !QTest::qWaitForWindowExposed(t))
            qWarning("totals window not exposed");
        return t;
    }
    QTableView* table(TotalsWindow* t) const { return ui::find<QTableView>(t, "TblTotals"); }
    // Reads the display texts of one column through the model, in the order of the rows shown, so
    // a sum comes back formatted, as "1,250 +?".
    QStringList shown(TotalsWindow* t, int col) const {
        QStringList out;
        for (int r = 0; r < t->model()->rowCount(); ++r)
            out << t->model()->index(r, col).data().toString();
        return out;
    }
    // Each row's cells as shown, joined by '|'.
    static QStringList rowsOf(const QAbstractItemModel& m) {
        QStringList out;
        for (int r = 0; r < m.rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < m.columnCount(); ++c)
                cells << m.index(r, c).data().toString();
            out << cells.join('|');
        }
        return out;
    }
    QStringList rows(TotalsWindow* t) const { return rowsOf(*t->model()); }
    // One settings store serves all the tests, and init clears it. It is declared before the
    // fixture, so it outlives the fixture when the test object is destroyed.
    TempSettings m_settings;
    std::unique_ptr<MainFixture> f;
};

void TestTotals::init() {
    // The window keeps its last sort in the settings, so without this a test would start in the
    // order that an earlier one left.
    m_settings.settings().clear();
    f = std::make_unique<MainFixture>();
    // These rows give four items: 붉은 물약 with 1200 + 50 and one unknown quantity, 붉은 보석 with only
    // an unknown one, 파란 물약 with 9, and Elixir with 10 and an empty category. Most expected values
    // below follow from them.
    TempStore& s = f->store;
    s.addCharacter("계정", "가나", "", "", "");
    s.addCharacter("계정", "다라", "", "", "");
    // Holders are counted by name, so this second 다라 adds none. Totals joined to the characters by
    // name would count the holdings of 다라 twice.
    s.addCharacter("둘째", "다라", "", "", ""); // a name two characters carry
    s.addItem("가나", "붉은 물약", 1200, "소모");
    s.addItem("가나", "붉은 물약", 50, "소모"); // the same item twice for one character
    s.addItem("다라", "붉은 물약", std::nullopt, "이벤트");
    s.addItem("다라", "파란 물약", 9, "소모");
    s.addItem("가나", "붉은 보석", std::nullopt, "보석");
    s.addItem("다라", "Elixir", 10, "");
}

void TestTotals::cleanup() {
    // Looked at before the reset, since the record of message boxes goes with the fixture.
    QVERIFY2(f->boxes.unexpected().isEmpty(), qPrintable(f->boxes.unexpected().join(" / ")));
    f.reset();
}

// The loop mixes owners, items, unknown quantities and categories by different divisors. For
// example, i = 0 gives 다라 a 화살 of unknown quantity in 무기, and i = 1 gives 가나 a 붉은 물약 of -6000 in
// 소모, so negative quantities take part too.
void TestTotals::totalsAgreeWithTheStore() {
    // Some more rows, so that the sums are not all small.
    for (int i = 0; i < 40; ++i)
        f->store.addItem(i % 2 ? "가나" : "다라", i % 3 ? "붉은 물약" : "화살",
                         i % 7 ? std::optional<qint64>(i * 1000 - 7000) : std::nullopt,
                         i % 5 ? "소모" : "무기");
    // Neither an owner nor a category: counted in the holdings, held by no character.
    f->store.exec(
        "INSERT INTO 아이템T (캐릭명, 아이템, 수량, 분류) VALUES (NULL, '화살', 3, NULL)");
    const auto totals = store::itemTotals(f->store.inventory());
    QVERIFY(totals.ok());
    // One total for each distinct name; the loop below could not notice a name left out.
    QCOMPARE(int(totals.value.size()), f->store.count("SELECT DISTINCT 아이템 FROM 아이템T"));
    for (const store::ItemTotal& t : totals.value) {
        const QString where = QStringLiteral(" FROM 아이템T WHERE 아이템 = '%1'").arg(t.item);
        // total() gives 0 where all quantities are NULL, as for 붉은 보석, while sum() would give
        // NULL. The unknown ones are counted apart.
        QCOMPARE(t.sum, f->store.scalar("SELECT total(수량)" + where).toDouble());
        QCOMPARE(t.unknown,
                 f->store.scalar("SELECT count(*)" + where + " AND 수량 IS NULL").toInt());
        QCOMPARE(t.holdings, f->store.scalar("SELECT count(*)" + where).toInt());
        // count(DISTINCT) passes over NULL, so the row without an owner adds to the holdings above
        // but not to the holders.
        QCOMPARE(t.holders, f->store.scalar("SELECT count(DISTINCT 캐릭명)" + where).toInt());
        QStringList categories;
        // Both empty and NULL categories drop out here, as a comparison with NULL is not true. The
        // order is that of the database, and the total must list its categories in the same one.
        store::Query q = f->store.db().query("SELECT DISTINCT 분류 FROM 아이템T WHERE 아이템 = ?"
                                             " AND 분류 <> '' ORDER BY 분류");
        q.with(t.item);
        while (q->next())
            categories << q->text(0);
        QCOMPARE(t.categories, categories);
    }
}

// Shows the three forms of a sum: a plain number, a number with "+?" when some quantities are
// unknown, and "?" alone when none is known. Elixir comes last, as Hangul goes before Latin; by
// character code it would be first.
void TestTotals::rowsAsShown() {
    f->start();
    TotalsWindow* t = open();
    QVERIFY(t);
    // clang-format off
    QCOMPARE(rows(t), (QStringList{
        "붉은 물약|1,250 +?|2|3|소모, 이벤트",
        "붉은 보석|?|1|1|보석",
        "파란 물약|9|1|1|소모",
        "Elixir|10|1|1|",
    }));
    // clang-format on
    const QModelIndex sum = t->model()->index(0, TotalsModel::Sum);
    QCOMPARE(sum.data(Qt::ToolTipRole).toString(),
             QString("수량을 모르는 보유 1건은 합계에 들지 않았습니다."));
    // 파란 물약 has no unknown quantity, so its sum needs no explanation.
    QVERIFY(!t->model()->index(2, TotalsModel::Sum).data(Qt::ToolTipRole).isValid());
    // The mask leaves the vertical part of the alignment out of the comparison.
    QCOMPARE(sum.data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask,
             Qt::AlignRight);
    auto* summary = ui::find<QLabel>(t, "LblTotalsSummary");
    // 1,250 + 0 + 9 + 10 = 1,269. The unknown quantities of 붉은 물약 and 붉은 보석 add nothing to it, but
    // bring the "+?" and the 2 in the tool tip.
    QCOMPARE(summary->text(), QString("아이템 4개 · 합계 1,269 +?"));
    QCOMPARE(summary->toolTip(), QString("수량을 모르는 보유 2건은 합계에 들지 않았습니다."));
    QVERIFY(t->parentWidget() == f->window.get());
    // Not modal, so the main window can be used while the totals are open, which followsChanges
    // depends on.
    QVERIFY(!t->isModal());
}

void TestTotals::openedFromTheViewMenu() {
    f->start();
    QStringList menus;
    for (QAction* a : f->window->menuBar()->actions())
        menus << a->text();
    QVERIFY(menus.indexOf("보기") > menus.indexOf("File"));
    auto* action = f->get<QAction>("mItemTotals");
    QVERIFY(action);
    QCOMPARE(action->text(), QString("아이템 합계…"));
    QCOMPARE(action->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
    // The key goes to the main window, so this tests that the shortcut works there and not just
    // that the action carries it.
    QTest::keyClick(f->window.get(), Qt::Key_T, Qt::ControlModifier);
    TotalsWindow* t = f->window->totalsWindow();
    QVERIFY(t);
    QTRY_VERIFY(t->isVisible());
    // A second time raises the same window.
    action->trigger();
    QCOMPARE(f->window->totalsWindow(), t);
}

void TestTotals::namesSortInKoreanOrder() {
    f->store.exec("DELETE FROM 아이템T");
    for (const char* name : {"나무", "10번 상자", "2번 상자", "까치", "가방", "Banana", "apple",
                             "ㄱ자 막대", "힘의 반지"})
        f->store.addItem("가나", name, 1, "기타");
    f->start();
    TotalsWindow* t = open();
    // Numbers come first, by value, then Hangul with the lone ㄱ ahead of 가방 and 까치 after it, then
    // Latin without regard to case.
    const QStringList korean = {"2번 상자", "10번 상자", "ㄱ자 막대", "가방",  "까치",
                                "나무",     "힘의 반지", "apple",     "Banana"};
    QCOMPARE(shown(t, TotalsModel::Item), korean);
    // Setting the indicator makes the view sort, as a click on the header does. No two names here
    // are equal in the order, so descending is the exact reverse.
    table(t)->horizontalHeader()->setSortIndicator(TotalsModel::Item, Qt::DescendingOrder);
    QStringList reversed(korean.rbegin(), korean.rend());
    QCOMPARE(shown(t, TotalsModel::Item), reversed);
}

namespace {
// Thousands of names, plain syllables and others among them, each once.
QStringList manyNames() {
    QStringList names;
    QSet<QString> seen;
    for (int i = 0; i < 6000; ++i) {
        QString name = QString(QChar(char16_t(0xAC00 + (i * 37) % 11172))) +
                       QChar(char16_t(0xAC00 + i % 11172));
        if (i % 5 == 0)
            name = "상자" + QString::number(i);
        else if (i % 7 == 0)
            name += " 보물";
        else if (i % 11 == 0)
            name = "Box " + QString::number(i) + name;
        // A name given twice would be two holdings of one item, hence one row in the window but
        // two entries in the expected list.
        if (!seen.contains(name)) {
            seen.insert(name);
            names << name;
        }
    }
    return names;
}
} // namespace

// In each row the first name must come before the second. Where the rule departs from character
// codes, the pair is chosen so that an order by code would mostly fail.
void TestTotals::namesInTheirOwnOrder_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    // clang-format off
    QTest::newRow("syllables as their codes")        << "갛" << "개";
    QTest::newRow("an open syllable, then a final")  << "가나" << "각";
    // The first character decides: 가 comes before 각, whatever follows it, although a Latin letter
    // goes after Hangul.
    QTest::newRow("a syllable before the next one")  << "가a" << "각";
    QTest::newRow("a beginning first")               << "가" << "가가";
    QTest::newRow("a space below every letter")      << "가 나" << "가나";
    QTest::newRow("two spaces before one")           << "가  나" << "가 나";
    QTest::newRow("a space ahead")                   << " 가" << "가";
    QTest::newRow("signs before numbers")            << "(가)" << "1";
    QTest::newRow("numbers by their value")          << "2번 상자" << "10번 상자";
    QTest::newRow("a number inside a name")          << "상자9" << "상자10";
    // The digits are read as one number, so 1 is set against 15 before the 나 after it is looked
    // at.
    QTest::newRow("a shorter number, then Hangul")   << "가1나" << "가15";
    // Both have the value 2, so the codes decide, and 0 comes before 2.
    QTest::newRow("leading zeros, then by code")     << "02" << "2";
    QTest::newRow("numbers before Hangul")           << "99" << "ㄱ";
    QTest::newRow("a consonant before its syllables") << "ㄱ자 막대" << "가방";
    // A lone consonant stands right before its own syllables: ㄲ after 깋, the last syllable of ㄱ,
    // and before 까.
    QTest::newRow("a consonant after those before")  << "깋" << "ㄲ";
    QTest::newRow("a lone vowel after the syllables") << "힣" << "ㅏ";
    // Written in separate jamo, the first name still counts as 가나, which is the beginning of 가나다.
    QTest::newRow("jamo written apart")              << QString::fromUtf16(u"\u1100\u1161\u1102\u1161") << "가나다";
    QTest::newRow("Hangul before Chinese")           << "한자" << "漢字";
    QTest::newRow("Chinese before Latin")            << "漢字" << "apple";
    QTest::newRow("Hangul, then Latin in a name")    << "가나b" << "가a";
    QTest::newRow("Latin without regard to case")    << "apple" << "Banana";
    // Case settles only what is otherwise equal, and then the small letter goes first, against the
    // character codes.
    QTest::newRow("a small letter before a capital") << "apple" << "Apple";
    // Without the accent abc comes before abd, so the accent is not consulted at all.
    QTest::newRow("accents only at the last")        << "Ábc" << "abd";
    QTest::newRow("a full-width letter as its own")  << "apple" << "ｂ";
    // clang-format on
}

// Names go in an order of the program's own, the same on every system.
void TestTotals::namesInTheirOwnOrder() {
    QFETCH(QString, before);
    QFETCH(QString, after);
    // Asked both ways round, as a sort needs a comparison that turns its sign when the names
    // change places.
    QVERIFY(toolkit::compareNames(before, after) < 0);
    QVERIFY(toolkit::compareNames(after, before) > 0);
    // As the store hands them over, by their codes, beside names of syllables alone.
    QStringList names = {before, after, "가", "나무", "힣"};
    std::sort(names.begin(), names.end());
    std::vector<store::ItemTotal> totals;
    for (const QString& n : names)
        totals.push_back({n, 1, 0, 1, 1, {}});
    TotalsModel m;
    m.setTotals(totals);
    for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
        m.sort(TotalsModel::Item, order);
        const int a = m.rowOf(before), b = m.rowOf(after);
        // The pair must turn round with the direction, so the model is held to the same rule as
        // compareNames in both.
        QVERIFY2(order == Qt::AscendingOrder ? a < b : a > b, qPrintable(QString::number(order)));
    }
}

// The sets differ in their share of names made of syllables and spaces alone: all, some or none.
// "composed apart" adds a name in separate jamo, which looks like 가나 but is another string, and
// "thousands" does the mix at size.
void TestTotals::namesSortAsTheRuleDoes_data() {
    QTest::addColumn<QStringList>("names");
    // clang-format off
    QTest::newRow("syllables and spaces") << QStringList{"가나", "가 나", "가", "가 ", " 가", "가  나", "각", "힣", "갛", "개", "나다의 보물", "나다의보물"};
    QTest::newRow("beside other names") << QStringList{"가나", "가-나", "가1", "가10", "가2", "가A", "가a", "ㄱ", "까", "가 나", "가", "A", "a", "1", "가나다", "가나ㄷ", "가나 "};
    QTest::newRow("only other names") << QStringList{"Bow", "arrow", "10", "9", "ㅎ", "ㄱㄴ"};
    QTest::newRow("composed apart") << QStringList{"가나", QString::fromUtf16(u"\u1100\u1161나"), "가", "가나다"};
    QTest::newRow("thousands") << manyNames();
    // clang-format on
}

// Names of syllables alone are taken in the order the store gives; the others are placed
// among them.
void TestTotals::namesSortAsTheRuleDoes() {
    QFETCH(QStringList, names);
    f->store.exec("DELETE FROM 아이템T");
    // One transaction around the inserts, so that thousands of rows are not committed one at a
    // time.
    f->store.exec("BEGIN");
    for (const QString& name : names)
        f->store.addItem("가나", name, 1, "기타");
    f->store.exec("COMMIT");
    f->start();
    TotalsWindow* t = open();
    QStringList want = names;
    // The expected order comes from sorting with the comparison itself, with no use of the order
    // in which the store delivers the names.
    std::sort(want.begin(), want.end(),
              [&](const QString& a, const QString& b) { return toolkit::compareNames(a, b) < 0; });
    QCOMPARE(shown(t, TotalsModel::Item), want);
}

// As texts, "1,250 +?" and "10" would come before "9"; by value the order is 0, 9, 10, 1250, with
// the unknown 붉은 보석 as 0. In the two count columns three items tie at 1 and follow by name.
void TestTotals::numbersSortAsNumbers_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("ascending");
    // clang-format off
    QTest::newRow("합계") << int(TotalsModel::Sum) << QStringList{"붉은 보석", "파란 물약", "Elixir", "붉은 물약"};
    QTest::newRow("보유 캐릭") << int(TotalsModel::Holders) << QStringList{"붉은 보석", "파란 물약", "Elixir", "붉은 물약"};
    QTest::newRow("보유 수") << int(TotalsModel::Holdings) << QStringList{"붉은 보석", "파란 물약", "Elixir", "붉은 물약"};
    // Elixir leads with no category, and 소모 comes before "소모, 이벤트", of which it is the beginning.
    QTest::newRow("분류") << int(TotalsModel::Categories) << QStringList{"Elixir", "붉은 보석", "파란 물약", "붉은 물약"};
    // clang-format on
}

void TestTotals::numbersSortAsNumbers() {
    QFETCH(int, column);
    QFETCH(QStringList, ascending);
    f->start();
    TotalsWindow* t = open();
    QHeaderView* header = table(t)->horizontalHeader();
    // A click on the header, as the user sorts.
    const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    // A click on the column that is already sorted turns its direction round, so a descending
    // result needs a second click to become ascending.
    if (header->sortIndicatorOrder() != Qt::AscendingOrder)
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    QCOMPARE(header->sortIndicatorSection(), column);
    QCOMPARE(shown(t, TotalsModel::Item), ascending);
}

void TestTotals::columnsSortByValueThenName_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("descending");
    // clang-format off
    QTest::newRow("합계") << int(TotalsModel::Sum) << false;
    QTest::newRow("합계, down") << int(TotalsModel::Sum) << true;
    QTest::newRow("보유 캐릭") << int(TotalsModel::Holders) << false;
    QTest::newRow("보유 캐릭, down") << int(TotalsModel::Holders) << true;
    QTest::newRow("보유 수") << int(TotalsModel::Holdings) << false;
    QTest::newRow("보유 수, down") << int(TotalsModel::Holdings) << true;
    QTest::newRow("분류") << int(TotalsModel::Categories) << false;
    QTest::newRow("분류, down") << int(TotalsModel::Categories) << true;
    // clang-format on
}

// A number column sorts by its value, either way, and rows of equal value by name ascending.
void TestTotals::columnsSortByValueThenName() {
    QFETCH(int, column);
    QFETCH(bool, descending);
    // Picks the number to compare. Categories are compared as names, so the sort below does not
    // call this for them.
    const auto value = [&](const store::ItemTotal& t) -> qint64 {
        return column == TotalsModel::Sum       ? t.sum
               : column == TotalsModel::Holders ? t.holders
                                                : t.holdings;
    };
    // The expected order, worked out by a plain comparison sort on its own copy of the totals.
    const auto want = [&](std::vector<store::ItemTotal> totals) {
        std::stable_sort(totals.begin(), totals.end(), [&](const auto& a, const auto& b) {
            int c = 0;
            if (column == TotalsModel::Categories)
                c = toolkit::compareNames(a.categories.join(", "), b.categories.join(", "));
            else
                c = value(a) < value(b) ? -1 : value(a) > value(b) ? 1 : 0;
            // Only the result for the column is turned round; the names that break a tie stay
            // ascending. Among the few rows, sum descending gives Apple first, then the four with
            // 5 as 10번 상자, 가방, 나무, 하늘.
            if (descending)
                c = -c;
            return c != 0 ? c < 0 : toolkit::compareNames(a.item, b.item) < 0;
        });
        QStringList names;
        for (const store::ItemTotal& t : totals)
            names << t.item;
        return names;
    };
    // 2^40 has zeros in its lower 32 bits, so a sort that kept only those bits would take this and
    // its multiples for 0.
    const qint64 big = qint64(1) << 40;
    // Ties in every column, sums past 32 bits and below zero.
    std::vector<store::ItemTotal> few = {
        {"10번 상자", 5, 0, 1, 3, {"무기"}},
        {"2번 상자", 0, 1, 3, 2, {}},
        {"가방", 5, 0, 1, 3, {"소모"}},
        {"나무", 5, 0, 2, 3, {"무기"}},
        {"다리", -3, 0, 2, 1, {}},
        {"바위", -big, 0, 3, 1, {"무기"}},
        {"하늘", 5, 2, 2, 2, {"소모"}},
        {"Apple", big * 3, 0, 1, 2, {"무기", "소모"}},
        {"banana", -big * 5, 1, 1, 4, {"보석"}},
        {"ㄱ자", 0, 0, 1, 1, {"보석"}},
    };
    // Many rows whose values differ in every byte.
    std::vector<store::ItemTotal> many;
    // A fixed seed gives the same rows in every run; the unsigned multiplication wraps round by
    // definition.
    quint64 seed = 12345;
    const QString categories[] = {"가", "나", "다", "라", "마"};
    for (int i = 0; i < 3000; ++i) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        // Lies between -2^54 and 3 * 2^54, so the remainder taken next can have either sign.
        const qint64 sum = qint64(seed >> 8) - (qint64(1) << 54);
        // Every third sum stays within 999 of zero and the others within 2^40, which mixes short
        // and long values. The remainder by 300 must repeat over 3000 rows, and each category
        // returns every five rows, so there are ties for the names to break.
        many.push_back({QString("상자%1").arg(i), sum % (i % 3 ? big : 1000), 0,
                        int(seed >> 40) % 300, int(seed >> 20) % 70000,
                        QStringList{categories[i % 5]}});
    }
    for (auto* totals : {&few, &many}) {
        // The model is given the names in code order, as the store delivers them.
        std::sort(totals->begin(), totals->end(),
                  [](const auto& a, const auto& b) { return a.item < b.item; });
        TotalsModel m;
        m.setTotals(*totals);
        m.sort(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
        QStringList shown;
        for (int r = 0; r < m.rowCount(); ++r)
            shown << m.totalAt(r).item;
        QCOMPARE(shown, want(*totals));
    }
}

void TestTotals::theLastSortIsKept() {
    f->start();
    TotalsWindow* t = open();
    table(t)->horizontalHeader()->setSortIndicator(TotalsModel::Sum, Qt::DescendingOrder);
    const QStringList order = shown(t, TotalsModel::Item);
    QCOMPARE(order.first(), QString("붉은 물약"));
    // Takes down the main window with the totals window, its child, while the store and the
    // settings stay. The second start can therefore know the sort from the settings alone.
    f->window.reset();
    f->start();
    t = open();
    QHeaderView* header = table(t)->horizontalHeader();
    QCOMPARE(header->sortIndicatorSection(), int(TotalsModel::Sum));
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
    QCOMPARE(shown(t, TotalsModel::Item), order);
}

void TestTotals::searchNarrowsAndSums() {
    f->start();
    TotalsWindow* t = open();
    auto* search = ui::find<QLineEdit>(t, "TxtTotalsSearch");
    auto* summary = ui::find<QLabel>(t, "LblTotalsSummary");
    search->setFocus();
    // These keys are added to what the box holds, so the next step searches for ㅂㅇ ㅁ; ui::type
    // further down replaces the text instead.
    ui::typeKeys(search, "ㅂ");
    QCOMPARE(shown(t, TotalsModel::Item), (QStringList{"붉은 물약", "붉은 보석"}));
    ui::typeKeys(search, "ㅇ ㅁ");
    QCOMPARE(shown(t, TotalsModel::Item), QStringList{"붉은 물약"});
    // The summary counts the rows found, not the whole store: 1200 + 50, with one unknown.
    QCOMPARE(summary->text(), QString("아이템 1개 · 합계 1,250 +?"));
    ui::type(search, "물약");
    QCOMPARE(shown(t, TotalsModel::Item), (QStringList{"붉은 물약", "파란 물약"}));
    ui::type(search, "ELIX");
    // Elixir has no unknown quantity, so both the "+?" and the tool tip must go away again.
    QCOMPARE(summary->text(), QString("아이템 1개 · 합계 10"));
    QCOMPARE(summary->toolTip(), QString());
    ui::type(search, "없는 것");
    // With nothing found the sum is a plain 0, not "?", since no quantity is unknown.
    QCOMPARE(summary->text(), QString("아이템 0개 · 합계 0"));
}

void TestTotals::sortedWhileSearchedAsAFreshReading_data() {
    QTest::addColumn<QString>("search");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("descending");
    // clang-format off
    QTest::newRow("initial, by sum, down") << "ㅂ" << int(TotalsModel::Sum) << true;
    QTest::newRow("word, by holders") << "물약" << int(TotalsModel::Holders) << false;
    QTest::newRow("latin, by categories") << "e" << int(TotalsModel::Categories) << false;
    QTest::newRow("initial, by name, down") << "ㅍ" << int(TotalsModel::Item) << true;
    QTest::newRow("nothing found") << "없는" << int(TotalsModel::Holdings) << true;
    // clang-format on
}

// A sort of the rows found finds the same rows as a search of the rows sorted.
void TestTotals::sortedWhileSearchedAsAFreshReading() {
    QFETCH(QString, search);
    QFETCH(int, column);
    QFETCH(bool, descending);
    f->start();
    TotalsWindow* t = open();
    ui::find<QLineEdit>(t, "TxtTotalsSearch")->setText(search);
    const Qt::SortOrder order = descending ? Qt::DescendingOrder : Qt::AscendingOrder;
    table(t)->horizontalHeader()->setSortIndicator(column, order);
    // The window searched first and sorts now; this model sorts first and searches afterwards.
    TotalsModel fresh;
    fresh.setTotals(store::walkItemTotals(f->store.inventory()).value);
    fresh.sort(column, order);
    fresh.setSearch(search);
    QCOMPARE(rows(t), rowsOf(fresh));
    // Clearing the search must bring back all the rows in the sort chosen meanwhile, including
    // those that were hidden while it was made.
    ui::find<QLineEdit>(t, "TxtTotalsSearch")->clear();
    fresh.setSearch({});
    QCOMPARE(rows(t), rowsOf(fresh));
}

// The window keeps its cells' texts laid out; they look as the style draws them, cut, right
// aligned and selected alike.
void TestTotals::drawnAsTheStyleDraws() {
    // Name and categories are made long so that their cells have to be cut; the seeded rows are
    // short.
    f->store.addItem("가나", "아주 긴 이름을 가진 전설의 붉은 물약 상자 세트 ABCDEFGHIJKLMNOP", 7,
                     "소모, 이벤트, 보석, 무기, 기타 분류 여럿");
    f->start();
    TotalsWindow* t = open();
    QTableView* view = table(t);
    // Row 1 is selected, so both the selected and the ordinary look are in the picture. Without
    // focus, no focus frame is in it.
    view->selectRow(1);
    view->clearFocus();
    const auto drawn = [&] {
        view->viewport()->update();
        return view->viewport()->grab().toImage();
    };
    const QImage kept = drawn();
    // The view does not own its delegates. The plain one dies with this function while the window
    // lives until cleanup, so the window's own is put back.
    QAbstractItemDelegate* own = view->itemDelegate();
    QStyledItemDelegate plain;
    view->setItemDelegate(&plain);
    QCOMPARE(drawn(), kept);
    view->setItemDelegate(own);
    // Drawn again by the window's own delegate, whose kept texts must still give the same picture
    // after the change of delegates.
    QCOMPARE(drawn(), kept);
}

// Two names that differ only at their ends are cut in the middle, so that they show apart.
void TestTotals::longNamesKeepTheirEnds() {
    const QStringList names = {"축복받은 전설의 무기 강화 마법 주문서 (상급)",
                               "축복받은 전설의 무기 강화 마법 주문서 (하급)"};
    for (const QString& name : names)
        f->store.addItem("가나", name, 1, "주문서");
    f->start();
    TotalsWindow* t = open();
    QTableView* view = table(t);
    QImage drawn[2];
    for (int k = 0; k < 2; ++k) {
        const QModelIndex i = t->model()->index(t->model()->rowOf(names[k]), TotalsModel::Item);
        QVERIFY(i.isValid());
        // The comparison below has a meaning only if the names are cut, so each must need more
        // room than the column has.
        QVERIFY(view->sizeHintForIndex(i).width() > view->columnWidth(TotalsModel::Item));
        drawn[k] = view->viewport()->grab(view->visualRect(i)).toImage();
    }
    // Cut at the end, both would read the same, as they differ only in 상 and 하 near the close.
    QVERIFY(drawn[0] != drawn[1]);
}

void TestTotals::searchFindsBestFirst_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("bySum");        // sorted by sum, down, else by name
    QTest::addColumn<QStringList>("names"); // "name=sum"
    QTest::addColumn<QStringList>("shown");
    // For ㅂㅇ, 바위 and 붉은 are whole, 보옥 상자 and 붉은 물약 begin with it, and 큰 붉은 물약 has it at a word.
    // 축복받은 방어구 has it inside at 받은 but also at the word 방어구, and the better place counts. 축복받은 무기
    // 마법서 has it inside only.
    const QStringList blessed = {
        "축복받은 무기 마법서=5", "붉은 물약=1", "큰 붉은 물약=9", "바위=3", "붉은=2",
        "축복받은 방어구=7",      "보옥 상자=4", "파란 물약=8"};
    const QStringList potions = {"Potion=1",  "HP Potion=5", "Hi-Potion=2",
                                 "Potions=3", "Mpotion=9",   "Ether=4"};
    // clang-format off
    QTest::newRow("initials, by name") << "ㅂㅇ" << false << blessed << QStringList{"바위", "붉은", "보옥 상자", "붉은 물약", "축복받은 방어구", "큰 붉은 물약", "축복받은 무기 마법서"};
    QTest::newRow("initials, by sum") << "ㅂㅇ" << true << blessed << QStringList{"바위", "붉은", "보옥 상자", "붉은 물약", "큰 붉은 물약", "축복받은 방어구", "축복받은 무기 마법서"};
    QTest::newRow("syllables") << "붉은" << true << blessed << QStringList{"붉은", "붉은 물약", "큰 붉은 물약"};
    QTest::newRow("inside only") << "받은" << true << blessed << QStringList{"축복받은 방어구", "축복받은 무기 마법서"};
    // Mpotion has the highest sum, 9, yet comes last because the query lies inside its word. The
    // sum decides only within a place, as between HP Potion with 5 and Hi-Potion with 2. Ether is
    // not found.
    QTest::newRow("latin") << "potion" << true << potions << QStringList{"Potion", "Potions", "HP Potion", "Hi-Potion", "Mpotion"};
    // clang-format on
}

// Whole names first, then those that begin with the query, then a word of which does, then the
// rest; each as the sort has them.
void TestTotals::searchFindsBestFirst() {
    QFETCH(QString, query);
    QFETCH(bool, bySum);
    QFETCH(QStringList, names);
    QFETCH(QStringList, shown);
    std::vector<store::ItemTotal> totals;
    for (const QString& n : names)
        totals.push_back({n.section('=', 0, 0), n.section('=', 1).toLongLong(), 0, 1, 1, {}});
    std::sort(totals.begin(), totals.end(),
              [](const auto& a, const auto& b) { return a.item < b.item; });
    const auto shownBy = [](const TotalsModel& m) {
        QStringList out;
        for (int r = 0; r < m.rowCount(); ++r)
            out << m.totalAt(r).item;
        return out;
    };
    TotalsModel searched, sorted;
    // One model is sorted and then searched, the other searched and then sorted; both must end
    // with the same rows.
    for (TotalsModel* m : {&searched, &sorted}) {
        m->setTotals(totals);
        if (m == &sorted)
            m->setSearch(query);
        if (bySum)
            m->sort(TotalsModel::Sum, Qt::DescendingOrder);
        if (m == &searched)
            m->setSearch(query);
    }
    QCOMPARE(shownBy(searched), shown);
    QCOMPARE(shownBy(sorted), shown); // searched, then sorted
}

void TestTotals::typedSearchFindsWhatAFreshOneFinds_data() {
    QTest::addColumn<QStringList>("queries"); // as the box holds them, one after another
    // clang-format off
    QTest::newRow("initials, then more")    << QStringList{"ㄱ", "ㄱㄴ", "ㄱㄴ의"};
    // A longer input need not hold the earlier one as text: 간 turns into 가나 when its final moves
    // on. 가나다의 보물 has to stay found throughout.
    QTest::newRow("syllable being typed")   << QStringList{"ㄱ", "가", "간", "가나"};
    QTest::newRow("a final that moves")     << QStringList{"다", "닭", "달걀"};
    // Going back from 물약 to 물 widens the search, so rows dropped before must return.
    QTest::newRow("back and on again")      << QStringList{"물약", "물", "무", "물"};
    QTest::newRow("case folded")            << QStringList{"E", "El", "ELI"};
    QTest::newRow("emptied and typed anew") << QStringList{"붉", "", "ㅍ"};
    // A row may change its place from query to query. 바위 붉은 물약 begins with ㅂㅇ, but ㅂㅇ ㅁ fits it
    // only from its second word, and then ㅂㅇ fits at the beginning again.
    QTest::newRow("places change")          << QStringList{"ㅂ", "ㅂㅇ", "ㅂㅇ ㅁ", "ㅂㅇ", "ㅁ", "ㅁㅇ"};
    // clang-format on
}

void TestTotals::typedSearchFindsWhatAFreshOneFinds() {
    QFETCH(QStringList, queries);
    const char* names[] = {"가나다의 보물",  "가나의 검",     "간장 물약", "가방",        "닭고기",
                           "달걀 물약",      "붉은 물약",     "파란 물약", "Elixir",      "elf 귀",
                           "바위 붉은 물약", "축복받은 보물", "물약",      "큰 물약 상자"};
    std::vector<store::ItemTotal> totals;
    for (const char* n : names)
        totals.push_back({QString::fromUtf8(n), 1, 0, 1, 1, {}});
    const auto shownBy = [](const TotalsModel& m) {
        QStringList out;
        for (int r = 0; r < m.rowCount(); ++r)
            out << m.totalAt(r).item;
        return out;
    };
    // This model lives through all the queries and may build on the one before; the fresh one in
    // the loop sees a single query, so a difference comes from what was carried over.
    TotalsModel typed;
    typed.setTotals(totals);
    for (const QString& q : queries) {
        typed.setSearch(q);
        TotalsModel fresh;
        fresh.setTotals(totals);
        fresh.setSearch(q);
        QCOMPARE(shownBy(typed), shownBy(fresh));
    }
}

void TestTotals::choosingARowListsItsHolders() {
    f->store.addItem("다라", "붉은 물약", 3000, "소모");
    f->start();
    TotalsWindow* t = open();
    QTableView* view = table(t);
    auto* holders = ui::find<QTableWidget>(t, "TblTotalsHolders");
    auto* showInMain = ui::find<QPushButton>(t, "CmdTotalsShowInMain");
    // There is nothing to show in the main window until an item has been chosen.
    QVERIFY(!showInMain->isEnabled());
    // Enter on the current row.
    view->setFocus();
    // Making a row current does not choose it; the Return key does.
    view->setCurrentIndex(t->model()->index(0, 0));
    QTest::keyClick(view, Qt::Key_Return);
    QCOMPARE(t->chosenItem(), QString("붉은 물약"));
    QStringList listed;
    for (int r = 0; r < holders->rowCount(); ++r)
        listed << holders->item(r, 0)->text() + "|" + holders->item(r, 1)->text() + "|" +
                      holders->item(r, 2)->text();
    // The largest quantity comes first and the unknown one last. Each holding has a line of its
    // own, so 가나 and 다라 appear twice.
    QCOMPARE(listed,
             (QStringList{"다라|3,000|소모", "가나|1,200|소모", "가나|50|소모", "다라|?|이벤트"}));
    QVERIFY(showInMain->isEnabled());
    // A double click on another row.
    const QRect r = view->visualRect(t->model()->index(2, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
    QCOMPARE(t->chosenItem(), QString("붉은 물약")); // one click only selects
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, r.center());
    QCOMPARE(t->chosenItem(), QString("파란 물약"));
    // The single holding of 파란 물약 replaces the four lines listed before.
    QCOMPARE(holders->rowCount(), 1);
}

void TestTotals::showInMainIsOnePick() {
    f->start();
    // A category without the item: the main window's filter goes to ALL.
    ui::pick(f->combo("CmbAllItemBun"), "보석");
    TotalsWindow* t = open();
    // Made after the category was picked, so it counts only the fills that the button causes.
    QSignalSpy lookups(f->grid("FGAllItem"), &toolkit::Grid::filled);
    table(t)->setCurrentIndex(t->model()->index(0, 0));
    emit table(t)->activated(t->model()->index(0, 0));
    ui::click(ui::find<QPushButton>(t, "CmdTotalsShowInMain"));
    // The button changes both the item and the category, yet the grid may be filled just once.
    QCOMPARE(lookups.count(), 1);
    QCOMPARE(f->combo("CmbAllitem")->currentText(), QString("붉은 물약"));
    QCOMPARE(f->combo("CmbAllItemBun")->currentText(), QString("ALL"));
    // The main grid shows plain numbers and leaves an unknown quantity empty, unlike the list of
    // holders.
    QCOMPARE(ui::rows(f->grid("FGAllItem")),
             (QStringList{"가나|1200|소모", "가나|50|소모", "다라||이벤트"}));
}

void TestTotals::followsChanges() {
    f->start();
    TotalsWindow* t = open();
    QSignalSpy changes(f->window.get(), &FrmMain::storeChanged);
    // An entry in the main window.
    ui::pick(f->combo("CmbCName"), "가나");
    f->combo("CmbFGitemBun")->setEditText("소모");
    f->combo("CmbItem")->setEditText("파란 물약");
    f->edit("txtinsertCount")->setText("1000");
    ui::click(f->get<QPushButton>("CmdInsert"));
    QCOMPARE(changes.count(), 1);
    // 9 + 1000. The comparison is repeated for a while, so the window may refresh some time after
    // the signal.
    QTRY_COMPARE(t->model()->index(t->model()->rowOf("파란 물약"), TotalsModel::Sum).data(),
                 QVariant("1,009"));
    // A character added in the editor, then deleted with its holdings in the main window.
    ui::click(f->get<QPushButton>("CmdCnameInsert"));
    FrmCname* editor = f->window->editor();
    QVERIFY(editor);
    ui::find<QLineEdit>(editor, "txtCnameName")->setText("새캐릭");
    ui::click(ui::find<QPushButton>(editor, "CmdCnameSave"));
    QTRY_COMPARE(changes.count(), 2);
    // The answer is laid ready before the click that brings up the question.
    f->boxes.then(toolkit::MessageBox::Yes);
    // The pattern has to fit a whole row text: a number, the account, the name, then anything. The
    // number is left open, as the test does not know it.
    const int row =
        ui::rows(f->grid("FGCName")).indexOf(QRegularExpression("\\d+\\|계정\\|가나\\|.*"));
    QVERIFY(row >= 0);
    ui::clickRow(f->grid("FGCName"), row);
    ui::click(f->get<QPushButton>("CmdCnameDel"));
    QCOMPARE(changes.count(), 3);
    // With 가나 go both known quantities of 붉은 물약, the 1000 just entered and the only 붉은 보석. 파란 물약
    // and Elixir stay through 다라.
    QTRY_COMPARE(shown(t, TotalsModel::Item), (QStringList{"붉은 물약", "파란 물약", "Elixir"}));
    // What is left of 붉은 물약 is the unknown holding of 다라, so its sum is "?" and no longer a
    // number.
    QCOMPARE(t->model()->index(0, TotalsModel::Sum).data(), QVariant("?"));
    // A refusal changes nothing and says nothing to the window.
    f->boxes.then(toolkit::MessageBox::Ok);
    ui::click(f->get<QPushButton>("CmdInsert"));
    QCOMPARE(changes.count(), 3);
}

void TestTotals::changedRowsAsAFreshReading_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("descending");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("changes"); // statements, each followed by the window's refresh
    // clang-format off
    const QStringList changes = {
        "INSERT INTO 아이템T (캐릭명, 아이템, 수량, 분류) VALUES ('가나', '파란 물약', 3000, '소모')",
        "INSERT INTO 아이템T (캐릭명, 아이템, 수량, 분류) VALUES ('다라', '가시 화살', 5, '무기')",
        "INSERT INTO 아이템T (캐릭명, 아이템, 수량, 분류) VALUES ('다라', 'arrow 2', 5, '무기 상자')",
        "UPDATE 아이템T SET 분류 = '새 분류' WHERE 아이템 = '붉은 보석'",
        "UPDATE 아이템T SET 아이템 = '푸른 물약' WHERE 아이템 = '파란 물약'",
        "DELETE FROM 아이템T WHERE 아이템 = 'Elixir'",
        "UPDATE 아이템T SET 수량 = NULL WHERE 아이템 = '가시 화살'",
        "INSERT INTO 아이템T (캐릭명, 아이템, 수량, 분류) VALUES ('가나', 'Elixir', 1, '')",
        "DELETE FROM 아이템T WHERE 아이템 IN ('붉은 물약', '가시 화살')",
    };
    // The statements run one after another on the same store. 가시 화살 is added with 5, then loses
    // its quantity, then is deleted; renaming 파란 물약 makes one name go and another come. The rows
    // below repeat the series under other sorts and searches.
    QTest::newRow("by name") << int(TotalsModel::Item) << false << "" << changes;
    QTest::newRow("by name, down") << int(TotalsModel::Item) << true << "" << changes;
    QTest::newRow("by sum") << int(TotalsModel::Sum) << false << "" << changes;
    QTest::newRow("by holders, down") << int(TotalsModel::Holders) << true << "" << changes;
    QTest::newRow("by holdings") << int(TotalsModel::Holdings) << false << "" << changes;
    QTest::newRow("by categories") << int(TotalsModel::Categories) << false << "" << changes;
    QTest::newRow("searched") << int(TotalsModel::Sum) << true << "물약" << changes;
    QTest::newRow("searched by initials") << int(TotalsModel::Item) << false << "ㅍ" << changes;
    // For the search ㅂ these move rows between places: 큰 보물 is found at a word, and as 보물 상자 at
    // the start; the item ㅂ is a whole match until it becomes 작은 보물. 축복 상자 is found inside
    // throughout, whatever its sum.
    const QStringList placed = {
        "INSERT INTO 아이템T (캐릭명, 아이템, 수량, 분류) VALUES ('가나', '축복 상자', 7, '기타')",
        "INSERT INTO 아이템T (캐릭명, 아이템, 수량, 분류) VALUES ('다라', '큰 보물', 2, '기타')",
        "INSERT INTO 아이템T (캐릭명, 아이템, 수량, 분류) VALUES ('다라', 'ㅂ', 1, '기타')",
        "UPDATE 아이템T SET 수량 = 5000 WHERE 아이템 = '축복 상자'",
        "UPDATE 아이템T SET 아이템 = '보물 상자' WHERE 아이템 = '큰 보물'",
        "DELETE FROM 아이템T WHERE 아이템 = '붉은 보석'",
        "UPDATE 아이템T SET 아이템 = '작은 보물' WHERE 아이템 = 'ㅂ'",
    };
    QTest::newRow("searched, found in several places") << int(TotalsModel::Sum) << true << "ㅂ" << placed;
    QTest::newRow("searched, by name, several places") << int(TotalsModel::Item) << false << "ㅂ" << placed;
    // A single statement adds 1500 new names, 상자1 to 상자1500, each with its number as the quantity;
    // the next one takes a single name out from among them.
    QTest::newRow("many names at once") << int(TotalsModel::Sum) << false << "" << QStringList{"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1500) INSERT INTO 아이템T (캐릭명, 아이템, 수량, 분류) SELECT '다라', printf('상자%d', i), i, '기타' FROM n", "DELETE FROM 아이템T WHERE 아이템 = '상자7'"};
    // clang-format on
}

// Row by row after each change, the window shows what it shows when it reads everything anew.
void TestTotals::changedRowsAsAFreshReading() {
    QFETCH(int, column);
    QFETCH(bool, descending);
    QFETCH(QString, search);
    QFETCH(QStringList, changes);
    f->start();
    TotalsWindow* t = open();
    const Qt::SortOrder order = descending ? Qt::DescendingOrder : Qt::AscendingOrder;
    table(t)->horizontalHeader()->setSortIndicator(column, order);
    ui::find<QLineEdit>(t, "TxtTotalsSearch")->setText(search);
    const auto fresh = [&] {
        TotalsModel m;
        m.setTotals(store::walkItemTotals(f->store.inventory()).value);
        m.sort(column, order);
        m.setSearch(search);
        return rowsOf(m);
    };
    // Left unsorted, as the order of the rows has no bearing on the sums.
    const auto freshSums = [&] {
        TotalsModel m;
        m.setTotals(store::walkItemTotals(f->store.inventory()).value);
        m.setSearch(search);
        return std::pair(m.shownSum(), m.shownUnknown());
    };
    auto* summary = ui::find<QLabel>(t, "LblTotalsSummary");
    for (const QString& change : changes) {
        // The statement goes straight to the store, past the main window, so the signal has to be
        // sent by hand.
        f->store.exec(change.toUtf8().constData());
        emit f->window->storeChanged();
        QTRY_COMPARE(rows(t), fresh());
        // Built from the window's own figures, this checks only that the label keeps up with the
        // model; whether the figures are right is checked after it.
        QCOMPARE(summary->text(), QString("아이템 %1개 · 합계 %2")
                                      .arg(TotalsModel::numberText(t->model()->rowCount()),
                                           TotalsModel::numberText(t->model()->shownSum()) +
                                               (t->model()->shownUnknown() ? " +?" : "")));
        QCOMPARE(std::pair(t->model()->shownSum(), t->model()->shownUnknown()), freshSums());
    }
}

void TestTotals::firstRowsAsAFullReading_data() {
    QTest::addColumn<bool>("descending");
    QTest::addColumn<int>("parts"); // read before the action
    QTest::addColumn<QString>("action");
    // clang-format off
    QTest::newRow("none") << false << 0 << "";
    QTest::newRow("none, down") << true << 0 << "";
    QTest::newRow("search") << false << 0 << "search|물약";
    QTest::newRow("search, part read") << false << 2 << "search|ㅂ";
    QTest::newRow("sort") << false << 0 << "sort|1";
    QTest::newRow("sort, down, part read") << true << 1 << "sort|4";
    QTest::newRow("entry") << false << 0 << "sql|INSERT INTO 아이템T (캐릭명, 아이템, 수량, 분류) VALUES ('가나', '파란 물약', 3000, '소모')";
    // 가방 sorts ahead of all the other names, so it goes in before rows that have already been
    // read.
    QTest::newRow("new name, part read") << false << 2 << "sql|INSERT INTO 아이템T (캐릭명, 아이템, 수량, 분류) VALUES ('다라', '가방', 5, '기타')";
    // In descending order 하늘 활 is the first row, so one of the rows already shown disappears.
    QTest::newRow("name gone, part read") << true << 1 << "sql|DELETE FROM 아이템T WHERE 아이템 = '하늘 활'";
    // The one name with Latin letters in this store, and with no quantity, so it changes the
    // unknown count in the summary too.
    QTest::newRow("latin name, part read") << false << 1 << "sql|INSERT INTO 아이템T (캐릭명, 아이템, 수량, 분류) VALUES ('다라', 'Bow', NULL, '무기')";
    QTest::newRow("activated") << false << 1 << "activate|12";
    QTest::newRow("closed") << false << 1 << "close|";
    QTest::newRow("never drawn") << false << 0 << "hide|";
    // clang-format on
}

// Opened on a store of many names, the window shows the first rows, the count and the sums
// before it has read the rest; whatever comes before the rest gives what it gives after.
void TestTotals::firstRowsAsAFullReading() {
    QFETCH(bool, descending);
    QFETCH(int, parts);
    QFETCH(QString, action);
    // With Elixir gone, all the names consist of syllables and spaces. The fourteen below and the
    // three left make 17.
    f->store.exec("DELETE FROM 아이템T WHERE 아이템 = 'Elixir'");
    const char* const names[] = {"가시 갑옷", "나무 방패", "다이아",      "라면",   "마법 지팡이",
                                 "바람 검",   "사과",      "아이템 상자", "자수정", "차가운 창",
                                 "카드",      "타조 알",   "파도",        "하늘 활"};
    int n = 0;
    for (const char* name : names)
        f->store.addItem(n % 2 ? "가나" : "다라", name,
                         n % 5 ? std::optional<qint64>(n * 10) : std::nullopt,
                         n % 3 ? "소모" : "보석"),
            ++n;
    f->start();
    // Written before the totals window is first opened, so that it opens in this direction.
    m_settings.settings().setValue("FrmTotals/sortOrder",
                                   int(descending ? Qt::DescendingOrder : Qt::AscendingOrder));
    TotalsWindow* t = open();
    QVERIFY(!t->model()->partial()); // so few that they are read at once
    // Closed before the way of reading is changed, so that the next opening reads anew. Closing
    // empties the model, as the "close" step below confirms.
    t->close();
    t->setReading(3, 4);
    int column = TotalsModel::Item;
    Qt::SortOrder order = descending ? Qt::DescendingOrder : Qt::AscendingOrder;
    QString search;
    // Gives the rows of a full reading with the summary as the last entry, in the same form as the
    // window lambda gives them. It takes column, order and search by reference, so it follows the
    // steps below.
    const auto fresh = [&] {
        TotalsModel m;
        m.setTotals(store::walkItemTotals(f->store.inventory()).value);
        m.sort(column, order);
        m.setSearch(search);
        QStringList out = rowsOf(m);
        const QString unknown = m.shownUnknown() ? " +?" : "";
        out << QString("아이템 %1개 · 합계 %2")
                   .arg(TotalsModel::numberText(m.rowCount()),
                        TotalsModel::numberText(m.shownSum()) + unknown);
        return out;
    };
    auto* summary = ui::find<QLabel>(t, "LblTotalsSummary");
    const auto window = [&] { return rows(t) << summary->text(); };
    const QStringList full = fresh();
    f->window->showTotals();
    // The window comes back before everything is read; were it complete, the steps below would
    // test nothing new.
    QVERIFY(t->model()->partial());
    // The first frame: the first rows, as many rows and the same summary.
    const QStringList first = window();
    // All rows are counted from the start, though only the first three are compared here, and the
    // summary already has the final figures.
    QCOMPARE(first.size(), full.size());
    QCOMPARE(first.mid(0, 3), full.mid(0, 3));
    QCOMPARE(first.last(), full.last());
    // Lets the reading go on for some turns of the event loop, but not to its end, so that the
    // action still meets an unfinished model.
    for (int i = 0; i < parts; ++i)
        QCoreApplication::processEvents();
    QVERIFY(t->model()->partial());
    const QStringList step = action.split('|');
    if (step[0] == "search") {
        search = step[1];
        ui::find<QLineEdit>(t, "TxtTotalsSearch")->setText(search);
        // A search needs all the names, so the rest is read at once, before setText returns. A
        // sort does the same.
        QVERIFY(!t->model()->partial());
    } else if (step[0] == "sort") {
        column = step[1].toInt();
        // The sort step is always descending, whichever direction the window opened with.
        order = Qt::DescendingOrder;
        table(t)->horizontalHeader()->setSortIndicator(column, order);
        QVERIFY(!t->model()->partial());
    } else if (step[0] == "sql") {
        f->store.exec(step[1].toUtf8().constData());
        emit f->window->storeChanged();
    } else if (step[0] == "activate") {
        // Row 12 lies beyond the first rows; in ascending order it is 카드, and choosing it must
        // give that name even though the reading is not finished.
        const int row = step[1].toInt();
        emit table(t)->activated(t->model()->index(row, 0));
        QCOMPARE(t->chosenItem(), full[row].section('|', 0, 0));
    } else if (step[0] == "hide") {
        table(t)->hide(); // before its first frame
    } else if (step[0] == "close") {
        t->close();
        // Closing ends the reading and drops the rows, so the second showTotals starts over.
        QVERIFY(!t->model()->partial());
        QCOMPARE(t->model()->rowCount(), 0);
        f->window->showTotals();
    }
    // With no further action, or with the table hidden, the event loop alone must bring the
    // reading to its end.
    QTRY_VERIFY(!t->model()->partial());
    // Repeated as well, since after an "sql" step the refresh may come later than the end of the
    // reading.
    QTRY_COMPARE(window(), fresh());
}

QTEST_MAIN(TestTotals)
#include "test_totals.moc"
