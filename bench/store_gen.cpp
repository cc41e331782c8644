/*
 * Fills a fresh store file with made-up characters and holdings for benchmarks. Names are computed
 * from an index, so other code can work out the k-th name without reading the store, while
 * locations, notes and quantities come from a generator with a fixed seed. Adding or moving a draw
 * therefore changes the rows after it. The inserts share one transaction, and a failure removes
 * the file.
 */
#include "store_gen.h"

#include "store/inventory.h"
#include "store/schema.h"

#include <QFile>

#include <cstdint>

namespace bench {

namespace {

// A fixed sequence: std's distributions differ between library versions, this does not.
class SplitMix {
public:
    explicit SplitMix(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // n must be above zero, since a remainder by zero is undefined.
    int below(int n) { return int(next() % std::uint64_t(n)); }

private:
    std::uint64_t m_state;
};

constexpr std::uint64_t kSeed = 20240607;

const char16_t* const kSyllables[] = {u"가", u"나", u"다", u"라", u"마", u"바", u"사", u"아",
                                      u"자", u"차", u"카", u"타", u"파", u"하", u"강", u"별",
                                      u"솔", u"달", u"빛", u"숲", u"검", u"창", u"활", u"불",
                                      u"물", u"돌", u"철", u"금", u"은", u"용", u"새", u"꽃"};
constexpr int kSyllableCount = int(std::size(kSyllables));

// k written in base-32 syllables, at least `width` of them: distinct k, distinct text.
QString syllables(int k, int width) {
    QString s;
    // Digits come out lowest first, hence the prepend, and the do-while still gives k = 0 one
    // syllable. k = 33 yields 나 twice (33 % 32 = 1, then 1), so "나나", or "가나나" at width 3.
    do {
        s.prepend(QString::fromUtf16(kSyllables[k % kSyllableCount]));
        k /= kSyllableCount;
    } while (k > 0);
    // 가 is the zero digit, so padding works like leading zeros and cannot make two numbers
    // collide.
    while (s.size() < width)
        s.prepend(QString::fromUtf16(kSyllables[0]));
    return s;
}

const char* const kLocations[] = {"마을", "광장", "창고", "던전", "항구", "성채", "숲속", "사막"};
const char* const kNotes[] = {"주캐", "부캐", "창고", "", "생산", "사냥"};

} // namespace

QString characterName(int k) {
    return syllables(k, 3) + QStringLiteral("님");
}
QString itemName(int k) {
    return syllables(k, 3) + QStringLiteral("의 보물");
}
QString categoryName(int k) {
    return syllables(k, 1) + QStringLiteral("류");
}

bool buildStore(const StoreSize& size, const QString& path, QString* error) {
    QFile::remove(path);
    store::Database db;
    store::Status s = store::createStore(db, path);
    if (s) {
        store::Transaction tx(db);
        s = tx.status();
        SplitMix rng(kSeed);
        // Both loops test s first, so a failed insert ends them and skips the commit.
        for (int k = 0; s && k < size.characters; ++k) {
            // Every 97th character is noted "없음" and so stays out of the character picker.
            const bool hidden = (k + 1) % 97 == 0;
            store::Query q = db.query("INSERT INTO 캐릭정보T (계정명, 캐릭명, 위치, 서버, 기타)"
                                      " VALUES (?, ?, ?, ?, ?)");
            // Four characters in a row share an account: k = 0 to 3 all get 계정가가.
            q.with(QStringLiteral("계정") + syllables(k / 4, 2), characterName(k),
                   QString::fromUtf8(kLocations[rng.below(int(std::size(kLocations)))]),
                   QString::fromUtf8(k % 2 ? "다음" : "넷마블"),
                   hidden ? QStringLiteral("없음")
                          : QString::fromUtf8(kNotes[rng.below(int(std::size(kNotes)))]));
            s = q->run();
        }
        // Holdings go round the characters in turn, so size.characters must not be zero here.
        // Store M's 10,000 holdings give each of its 100 characters 100.
        for (int i = 0; s && i < size.holdings; ++i) {
            // Each name once first, so that every one of them is held.
            const int item = i < size.itemNames ? i : rng.below(size.itemNames);
            store::Query q =
                db.query("INSERT INTO 아이템T (캐릭명, 아이템, 수량, 분류) VALUES (?, ?, ?, ?)");
            // The category follows from the item, so one item name keeps one category: item 31
            // falls in category 1.
            q.with(characterName(i % size.characters), itemName(item), qint64(rng.below(100)),
                   categoryName(item % kCategories));
            s = q->run();
        }
        if (s)
            s = tx.commit();
    }
    // Closed before the removal below, because some platforms refuse to delete an open file.
    db.close();
    if (!s) {
        *error = s.engineText();
        QFile::remove(path);
        return false;
    }
    return true;
}

} // namespace bench
