/*
 * Two tables of texts and queries pin down how a text search matches Korean and Latin names. The
 * first asks only whether a query is found: by whole syllables, by initial consonants, by a mix of
 * both, or by a last syllable still being typed. The second asks how good the best find is, from
 * the whole name down to nowhere, and checks that the two ways of asking agree. The searches are
 * made directly from strings, with no widget or store.
 */
#include "toolkit/text_search.h"

#include <QTest>

using toolkit::TextSearch;

class TestTextSearch : public QObject {
    Q_OBJECT
private slots:
    void matching_data();
    void matching();
    void places_data();
    void places();
};

void TestTextSearch::matching_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("found");

    // clang-format off
    QTest::newRow("empty query") << "붉은 물약" << "" << true;
    QTest::newRow("empty query, empty text") << "" << "" << true;
    QTest::newRow("query in empty text") << "" << "ㅂ" << false;
    QTest::newRow("whole name") << "붉은 물약" << "붉은 물약" << true;
    QTest::newRow("substring") << "붉은 물약" << "은 물" << true;
    QTest::newRow("substring at end") << "붉은 물약" << "물약" << true;
    QTest::newRow("longer than text") << "물약" << "물약상자" << false;
    QTest::newRow("latin lower finds upper") << "HP Potion" << "potion" << true;
    QTest::newRow("latin upper finds lower") << "hp potion" << "HP P" << true;
    QTest::newRow("latin mixed case") << "Elixir 물약" << "eLIXIR" << true;
    QTest::newRow("latin no match") << "HP Potion" << "mana" << false;
    QTest::newRow("initials") << "붉은 물약" << "ㅂㅇ" << true;
    QTest::newRow("initials across blank") << "붉은 물약" << "ㅂㅇ ㅁ" << true;
    QTest::newRow("all initials") << "붉은 물약" << "ㅂㅇ ㅁㅇ" << true;
    QTest::newRow("initials inside") << "큰 붉은 물약" << "ㅂㅇ" << true;
    // A blank in the text must be matched by a blank in the query: ㅂㅇㅁ fails where ㅂㅇ ㅁ is found.
    QTest::newRow("initials without blank") << "붉은 물약" << "ㅂㅇㅁ" << false;
    QTest::newRow("initials wrong order") << "붉은 물약" << "ㅇㅂ" << false;
    QTest::newRow("mixed syllable and initial") << "붉은 물약" << "붉ㅇ" << true;
    QTest::newRow("mixed initial and syllable") << "붉은 물약" << "ㅂ은" << true;
    QTest::newRow("mixed wrong syllable") << "붉은 물약" << "밝ㅇ" << false;
    QTest::newRow("no match") << "붉은 물약" << "파란" << false;
    QTest::newRow("initials no match") << "붉은 물약" << "ㅍㄹ" << false;
    QTest::newRow("letter itself") << "ㅂ급 상자" << "ㅂ" << true;
    // ㄱ and ㄲ are different initials, so neither finds the other's syllables.
    QTest::newRow("plain does not find double") << "까마귀 깃털" << "ㄱㅁ" << false;
    QTest::newRow("double finds double") << "까마귀 깃털" << "ㄲㅁ" << true;
    QTest::newRow("double does not find plain") << "가마솥" << "ㄲ" << false;
    QTest::newRow("double syllable") << "쌍검" << "ㅆㄱ" << true;
    QTest::newRow("composing: no final yet") << "붉은 물약" << "부" << true;
    // The final ㄺ of 붉 is typed as ㄹ, then ㄱ, so 불 is a stage on the way to 붉. 북 is not, and fails
    // below.
    QTest::newRow("composing: half of compound final") << "붉은 물약" << "불" << true;
    QTest::newRow("composing: half of compound vowel") << "권총" << "구" << true;
    QTest::newRow("composing: final moves on") << "가나다" << "간" << true;
    // With 달걀 half typed the box holds 닭: its ㄹ stays as the final of 달 and its ㄱ moves on to
    // begin 걀.
    QTest::newRow("composing: compound final splits") << "달걀" << "닭" << true;
    QTest::newRow("composing: final moves, wrong next") << "가라" << "간" << false;
    // Only the last syllable of a query may be unfinished. Here ㅇ follows 부, so 부 no longer stands
    // for 붉.
    QTest::newRow("composing only for the last") << "붉은 물약" << "부ㅇ" << false;
    QTest::newRow("other final is no match") << "붉은 물약" << "북" << false;
    QTest::newRow("decomposed text") << QString::fromUtf16(u"\u1107\u116e\u11b0\u110b\u1173\u11ab") << "ㅂㅇ" << true;
    QTest::newRow("digits") << "물약 x100" << "100" << true;
    // These three rows test the edges of the range of syllables that an initial covers: 깋 is the
    // last one under ㄱ, and 까, the next code, is the first under ㄲ.
    QTest::newRow("initial's last syllable") << "깋" << "ㄱ" << true;
    QTest::newRow("last initial's last syllable") << "힣" << "ㅎ" << true;
    QTest::newRow("double's first syllable") << "까" << "ㄲ" << true;
    // The parts must match neighbouring characters: ㄱ fits both 각 and 궁, but neither has 활 right
    // after it.
    QTest::newRow("initial, then a syllable ahead") << "각궁 활" << "ㄱ활" << false;
    QTest::newRow("composing: other vowel is no match") << "개" << "가" << false;
    QTest::newRow("composing: other initial is no match") << "나" << "가" << false;
    QTest::newRow("composing: in the middle") << "큰 달걀" << "닭" << true;
    QTest::newRow("composing: final moves past the end") << "가" << "간" << false;
    QTest::newRow("decomposed query") << "붉은 물약" << QString::fromUtf16(u"\u1107\u116e\u11b0") << true;
    QTest::newRow("folded beyond latin") << "Äpfel 상자" << "äPF" << true;
    QTest::newRow("letter beside a syllable") << "ㅂ" << "바" << false;
    // clang-format on
}

void TestTextSearch::matching() {
    QFETCH(QString, text);
    QFETCH(QString, query);
    QFETCH(bool, found);
    QCOMPARE(TextSearch(query).matchesText(text), found);
}

void TestTextSearch::places_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("place");
    // clang-format off
    QTest::newRow("whole name") << "붉은 물약" << "붉은 물약" << "whole";
    QTest::newRow("whole by initials") << "붉은 물약" << "ㅂㅇ ㅁㅇ" << "whole";
    QTest::newRow("whole, latin case") << "Elixir" << "eLIXIR" << "whole";
    QTest::newRow("whole, last being typed") << "붉은 물약" << "붉은 물야" << "whole";
    QTest::newRow("start") << "붉은 물약" << "붉은" << "start";
    QTest::newRow("start by initials") << "붉은 물약" << "ㅂㅇ" << "start";
    QTest::newRow("start, final moves on") << "가나다" << "간" << "start";
    // ㅂ fits both 바위 and 붉은; the better place counts.
    QTest::newRow("start beats a word later") << "바위 붉은 물약" << "ㅂ" << "start";
    QTest::newRow("word start") << "큰 붉은 물약" << "ㅂㅇ" << "word";
    QTest::newRow("word after a sign") << "물약(붉은)" << "붉" << "word";
    // The first fit, 받은, lies inside a word, so the search has to look on to find 붉은 at the start
    // of one.
    QTest::newRow("word after inside") << "축복받은 붉은 물약" << "ㅂㅇ" << "word";
    QTest::newRow("inside") << "축복받은 무기" << "ㅂㅇ" << "inside";
    QTest::newRow("inside, latin") << "HP Potion" << "otion" << "inside";
    QTest::newRow("inside a word only") << "물약상자" << "상자" << "inside";
    QTest::newRow("nowhere") << "붉은 물약" << "파란" << "nowhere";
    QTest::newRow("longer than text") << "물약" << "물약상자" << "nowhere";
    // clang-format on
}

void TestTextSearch::places() {
    QFETCH(QString, text);
    QFETCH(QString, query);
    QFETCH(QString, place);
    // Indexed by the number of the Place, so this list must keep the order of that enum. A number
    // outside it gives an empty string, which equals no expected place.
    static const QStringList names = {"whole", "start", "word", "inside", "nowhere"};
    const TextSearch search(query);
    QCOMPARE(names.value(int(search.placeIn(TextSearch::keyOf(text)))), place);
    // Both ways of asking must give one answer: a place other than Nowhere exactly when
    // matchesText is true.
    QCOMPARE(search.placeIn(TextSearch::keyOf(text)) != TextSearch::Place::Nowhere,
             search.matchesText(text));
}

QTEST_APPLESS_MAIN(TestTextSearch)
#include "test_text_search.moc"
