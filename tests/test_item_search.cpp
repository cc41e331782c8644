/*
 * Drives the item search box of a running main window with keys and clicks, and checks which names
 * it offers, in which order, how they are drawn and when the FGAllItem grid is filled. Each test
 * row gets its own store and window from init and loses them in cleanup. Offers are read from the
 * completer and, where drawing or picking matters, from its popup. A spy on the grid counts
 * lookups and is set up once the window has started. Tests that store further names close the
 * window and start it again before they type.
 */
#include "support/ui.h"

#include "toolkit/pick_list.h"
#include "toolkit/search_completer.h"
#include "toolkit/text_search.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QHelpEvent>
#include <QScreen>
#include <QSignalSpy>
#include <QToolTip>

// CmbAllitem completes as the user types; only a completion taken runs the holders lookup.

class TestItemSearch : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void typingOffersAndRunsNothing_data();
    void typingOffersAndRunsNothing();
    void offersGoBestFirst_data();
    void offersGoBestFirst();
    void listIsAsWideAsItsOffers_data();
    void listIsAsWideAsItsOffers();
    void typedOnAndBackOffersAsAFreshSearch_data();
    void typedOnAndBackOffersAsAFreshSearch();
    void enterOnAnOfferIsOnePick();
    void clickOnAnOfferIsOnePick();
    void enterWithoutAnOfferRunsNothing();
    void offersComeFromTheChosenCategory();

private:
    // Looked up by object name on each call and not kept, since some tests replace the window and
    // a kept pointer would dangle.
    toolkit::SearchCompleter* search() const {
        return ui::find<toolkit::SearchCompleter>(f->window.get(), "CmbAllitemSearch");
    }
    QAbstractItemView* popup() const { return search()->completer()->popup(); }
    void typeInSearch(const QString& text) {
        QComboBox* c = f->combo("CmbAllitem");
        c->lineEdit()->setFocus();
        ui::typeKeys(c->lineEdit(), text);
    }
    std::unique_ptr<MainFixture> f;
};

// Both characters hold 붉은 물약, so a name held twice must still be offered once, while its lookup
// lists two holders. 붉은 보석 is the one item in category 보석. The items go in before start(), so the
// window has them from the beginning.
void TestItemSearch::init() {
    f = std::make_unique<MainFixture>();
    f->store.addCharacter("계정", "가나", "", "", "");
    f->store.addCharacter("계정", "다라", "", "", "");
    f->store.addItem("가나", "붉은 물약", 5, "소모");
    f->store.addItem("다라", "붉은 물약", 7, "소모");
    f->store.addItem("가나", "파란 물약", 2, "소모");
    f->store.addItem("다라", "붉은 보석", 1, "보석");
    f->store.addItem("가나", "Elixir", 3, "소모");
    f->start();
}

// A message box that no test scripted fails the row here, before the reset destroys the record of
// boxes.
void TestItemSearch::cleanup() {
    QVERIFY2(f->boxes.unexpected().isEmpty(), qPrintable(f->boxes.unexpected().join(" / ")));
    f.reset();
}

void TestItemSearch::typingOffersAndRunsNothing_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("offers");
    // clang-format off
    QTest::newRow("initials") << "ㅂㅇ" << QStringList{"붉은 물약", "붉은 보석"};
    // A lone initial stands for a syllable beginning with it, and a blank for itself: ㅂ, ㅇ, blank,
    // ㅁ fits 붉은 물약, while 붉은 보석 drops out because 보 begins with ㅂ.
    QTest::newRow("initials and blank") << "ㅂㅇ ㅁ" << QStringList{"붉은 물약"};
    QTest::newRow("mixed") << "붉ㅇ" << QStringList{"붉은 물약", "붉은 보석"};
    QTest::newRow("substring") << "물약" << QStringList{"붉은 물약", "파란 물약"};
    QTest::newRow("latin case") << "elix" << QStringList{"Elixir"};
    QTest::newRow("nothing found") << "ㅋㅋ" << QStringList{};
    // clang-format on
}

void TestItemSearch::typingOffersAndRunsNothing() {
    QFETCH(QString, typed);
    QFETCH(QStringList, offers);
    // Set up after init has started the window, so only fills caused by the typing are counted.
    QSignalSpy lookups(f->grid("FGAllItem"), &toolkit::Grid::filled);
    const QStringList before = ui::rows(f->grid("FGAllItem"));
    typeInSearch(typed);
    QCOMPARE(search()->offers(), offers);
    QTRY_COMPARE(popup()->isVisible(), !offers.isEmpty());
    QCOMPARE(lookups.count(), 0);
    QCOMPARE(ui::rows(f->grid("FGAllItem")), before);
    QCOMPARE(f->combo("CmbAllitem")->currentText(), typed);
}

// ㅂㅇ shows all four ranks: 붉은 is the whole name; 바위 상자, 붉은 물약 and 붉은 보석 begin with it; 축복받은 방어구
// and 큰 붉은 물약 have a later word that does; 축복받은 무기 마법서 has it only inside 축복받은.
void TestItemSearch::offersGoBestFirst_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("offers");
    // clang-format off
    QTest::newRow("initials") << "ㅂㅇ" << QStringList{"붉은", "바위 상자", "붉은 물약", "붉은 보석", "축복받은 방어구", "큰 붉은 물약", "축복받은 무기 마법서"};
    QTest::newRow("one initial") << "ㅂ" << QStringList{"바위 상자", "붉은", "붉은 물약", "붉은 보석", "축복받은 방어구", "큰 붉은 물약", "축복받은 무기 마법서"};
    QTest::newRow("syllables") << "물약" << QStringList{"물약 상자", "붉은 물약", "큰 붉은 물약", "파란 물약"};
    QTest::newRow("inside only") << "받은" << QStringList{"축복받은 무기 마법서", "축복받은 방어구"};
    QTest::newRow("latin") << "elix" << QStringList{"Elixir"};
    // clang-format on
}

// The whole name first, then names that begin with the text, then those a word of which does,
// then the rest, each in the list's order.
void TestItemSearch::offersGoBestFirst() {
    QFETCH(QString, typed);
    QFETCH(QStringList, offers);
    for (const char* name : {"축복받은 무기 마법서", "큰 붉은 물약", "붉은", "축복받은 방어구",
                             "바위 상자", "물약 상자"})
        f->store.addItem("가나", QString::fromUtf8(name), 1, "기타");
    // The names were stored after init had started the window, so a new window is needed to read
    // them.
    f->window.reset();
    f->start();
    typeInSearch(typed);
    QCOMPARE(search()->offers(), offers);
    QTRY_VERIFY(popup()->isVisible());
    for (int r = 0; r < offers.size(); ++r)
        QCOMPARE(popup()->model()->index(r, 0).data().toString(), offers[r]);
}

void TestItemSearch::listIsAsWideAsItsOffers_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("names"); // told apart only by their ends
    QTest::addColumn<bool>("whole");        // else as wide as the screen, each cut
    // Sixty syllables push both names past the screen's width and leave the difference, 상급 or 하급,
    // at the far end.
    const QString wide = QString(60, QChar(u'가')) + " 축복받은 무기 마법 주문서 ";
    // clang-format off
    QTest::newRow("wider than the box") << "축복" << QStringList{"축복받은 무기 마법 주문서 (상급)", "축복받은 무기 마법 주문서 (하급)"} << true;
    QTest::newRow("latin") << "scroll" << QStringList{"Blessed Scroll of Enchant Weapon (A)", "Blessed Scroll of Enchant Weapon (B)"} << true;
    QTest::newRow("wider than the screen") << "가가" << QStringList{wide + "(상급)", wide + "(하급)"} << false;
    // clang-format on
}

// The list shows its offers whole where the screen has room, and where it has not, their ends:
// two names that differ only there are told apart.
void TestItemSearch::listIsAsWideAsItsOffers() {
    QFETCH(QString, typed);
    QFETCH(QStringList, names);
    QFETCH(bool, whole);
    for (const QString& name : names)
        f->store.addItem("가나", name, 1, "기타");
    f->window.reset();
    f->start();
    typeInSearch(typed);
    QCOMPARE(search()->offers(), names);
    QTRY_VERIFY(popup()->isVisible());
    QComboBox* box = f->combo("CmbAllitem");
    const int screen = box->screen()->availableGeometry().width();
    QVERIFY(popup()->width() > box->width());
    // Exactly the screen's width marks a list that ran out of room; one that fits has to stop
    // short of it.
    QCOMPARE(popup()->width() == screen, !whole);
    QVERIFY(popup()->width() <= screen);
    QWidget* view = popup()->viewport();
    QImage drawn[2];
    for (int r = 0; r < 2; ++r) {
        const QModelIndex i = popup()->model()->index(r, 0);
        // Clipped to the viewport, so that a row reaching past the visible edge counts as cut and
        // is grabbed only as far as a user sees it.
        const QRect place = popup()->visualRect(i) & view->rect();
        QCOMPARE(popup()->sizeHintForIndex(i).width() <= place.width(), whole);
        drawn[r] = view->grab(place).toImage();
        QToolTip::hideText();
        // A help event sent straight to the viewport asks for the tip without a hover. A name
        // shown whole gets none, a cut one gives its full text.
        QHelpEvent e(QEvent::ToolTip, place.center(), view->mapToGlobal(place.center()));
        QApplication::sendEvent(view, &e);
        QCOMPARE(QToolTip::isVisible() ? QToolTip::text() : QString(),
                 whole ? QString() : names[r]);
    }
    // Both names begin alike, so rows cut at the right would give the same picture.
    QVERIFY(drawn[0] != drawn[1]);
}

void TestItemSearch::typedOnAndBackOffersAsAFreshSearch_data() {
    QTest::addColumn<QString>("keys"); // '<' is a backspace
    // clang-format off
    QTest::newRow("typed on") << "ㅂㅇ ㅁ";
    // The box goes through ㅂ, ㅂㅇ, ㅂ, nothing and ㅍ, and the offers are checked at each of them.
    QTest::newRow("back and on") << "ㅂㅇ<<ㅍ";
    QTest::newRow("back to nothing and on") << "물<ㅂ";
    QTest::newRow("latin, then case") << "el<L";
    // ㅂㅋ finds nothing. Back at ㅂ the offers have to return, which a search that only narrows its
    // last result could not do.
    QTest::newRow("found nothing, then back") << "ㅂㅋ<ㅇ";
    // clang-format on
}

// After every key, the entries offered are those a search for the whole text finds.
void TestItemSearch::typedOnAndBackOffersAsAFreshSearch() {
    QFETCH(QString, keys);
    QComboBox* c = f->combo("CmbAllitem");
    c->lineEdit()->setFocus();
    for (QChar k : keys) {
        if (k == '<')
            QTest::keyClick(c->lineEdit(), Qt::Key_Backspace);
        else
            ui::typeKeys(c->lineEdit(), QString(k));
        const toolkit::TextSearch fresh(c->currentText());
        // One list for each place, filled in the combo's order, so joining them from 0 to 3 gives
        // the ranking; this needs the values of Place to run from best to worst. Nowhere is sorted
        // out before the place serves as an index.
        QStringList want[toolkit::TextSearch::kPlaces];
        // An empty box is expected to offer nothing, not the full list.
        if (!c->currentText().isEmpty())
            for (const QString& entry : toolkit::entries(c))
                if (const auto place = fresh.placeIn(toolkit::TextSearch::keyOf(entry));
                    place != toolkit::TextSearch::Place::Nowhere)
                    want[int(place)] << entry;
        QCOMPARE(search()->offers(), want[0] + want[1] + want[2] + want[3]);
    }
}

void TestItemSearch::enterOnAnOfferIsOnePick() {
    QSignalSpy lookups(f->grid("FGAllItem"), &toolkit::Grid::filled);
    typeInSearch("ㅂㅇ");
    QTRY_VERIFY(popup()->isVisible());
    // The first Down goes to 붉은 물약, the second to 붉은 보석. A lookup for an offer merely passed over
    // would raise the count above 1.
    QTest::keyClick(popup(), Qt::Key_Down);
    QTest::keyClick(popup(), Qt::Key_Down);
    QTest::keyClick(popup(), Qt::Key_Return);
    QTRY_VERIFY(!popup()->isVisible());
    QCOMPARE(lookups.count(), 1);
    QCOMPARE(f->combo("CmbAllitem")->currentText(), QString("붉은 보석"));
    QCOMPARE(ui::rows(f->grid("FGAllItem")), QStringList{"다라|1|보석"});
}

void TestItemSearch::clickOnAnOfferIsOnePick() {
    QSignalSpy lookups(f->grid("FGAllItem"), &toolkit::Grid::filled);
    typeInSearch("물약");
    QTRY_VERIFY(popup()->isVisible());
    const QRect r = popup()->visualRect(popup()->model()->index(0, 0));
    QTest::mouseClick(popup()->viewport(), Qt::LeftButton, {}, r.center());
    QTRY_VERIFY(!popup()->isVisible());
    QCOMPARE(lookups.count(), 1);
    QCOMPARE(f->combo("CmbAllitem")->currentText(), QString("붉은 물약"));
    QCOMPARE(ui::rows(f->grid("FGAllItem")), (QStringList{"가나|5|소모", "다라|7|소모"}));
    // The list pick that was there before is still one lookup.
    ui::pick(f->combo("CmbAllitem"), "파란 물약");
    QCOMPARE(lookups.count(), 2);
}

void TestItemSearch::enterWithoutAnOfferRunsNothing() {
    QSignalSpy lookups(f->grid("FGAllItem"), &toolkit::Grid::filled);
    typeInSearch("물약");
    QTRY_VERIFY(popup()->isVisible());
    // No Down came first, so no offer is current: Enter closes the popup and leaves the typed text
    // alone.
    QTest::keyClick(popup(), Qt::Key_Return);
    QTRY_VERIFY(!popup()->isVisible());
    QCOMPARE(lookups.count(), 0);
    QCOMPARE(f->combo("CmbAllitem")->currentText(), QString("물약"));
}

void TestItemSearch::offersComeFromTheChosenCategory() {
    ui::pick(f->combo("CmbAllItemBun"), "보석");
    typeInSearch("ㅂ");
    // 붉은 물약 begins with ㅂ as well, but is held under 소모; it may return only once ALL is chosen.
    QCOMPARE(search()->offers(), QStringList{"붉은 보석"});
    ui::pick(f->combo("CmbAllItemBun"), "ALL");
    typeInSearch("ㅂ");
    QCOMPARE(search()->offers(), (QStringList{"붉은 물약", "붉은 보석"}));
}

QTEST_MAIN(TestItemSearch)
#include "test_item_search.moc"
