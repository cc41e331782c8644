#include "toolkit/text_search.h"

namespace toolkit {

namespace {

// Hangul syllables are composed arithmetically: (initial * 21 + medial) * 28 + final.
constexpr char16_t kFirstSyllable = 0xAC00;
constexpr char16_t kLastSyllable = 0xD7A3;
constexpr int kMedials = 21;
constexpr int kFinals = 28;

// The 19 initial consonants as compatibility letters (what a keyboard types alone).
constexpr char16_t kInitialLetters[19] = {0x3131, 0x3132, 0x3134, 0x3137, 0x3138, 0x3139, 0x3141,
                                          0x3142, 0x3143, 0x3145, 0x3146, 0x3147, 0x3148, 0x3149,
                                          0x314A, 0x314B, 0x314C, 0x314D, 0x314E};

// For each final: the initial that the same consonant is (-1 for none, a compound has none),
// and for a compound final the final it grows from.
constexpr int kFinalAsInitial[kFinals] = {-1, 0,  1, -1, 2,  -1, -1, 3,  5,  -1, -1, -1, -1, -1,
                                          -1, -1, 6, 7,  -1, 9,  10, 11, 12, 14, 15, 16, 17, 18};
constexpr int kCompoundFinalBase[kFinals] = {0, 0, 0, 1, 0,  4, 4, 0, 0, 8, 8, 8, 8, 8,
                                             8, 8, 0, 0, 17, 0, 0, 0, 0, 0, 0, 0, 0, 0};
// The initial that the second half of a compound final is.
constexpr int kCompoundFinalTail[kFinals] = {-1, -1, -1, 9,  -1, 12, 18, -1, -1, 0,
                                             6,  7,  9,  16, 17, 18, -1, -1, 9,  -1,
                                             -1, -1, -1, -1, -1, -1, -1, -1};
// For a compound vowel, the vowel it grows from (-1 for a simple one).
constexpr int kCompoundMedialBase[kMedials] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, 8, 8,
                                               8,  -1, -1, 13, 13, 13, -1, -1, 18, -1};

struct Syllable {
    int initial, medial, final;
};

bool isSyllable(QChar c) {
    return c.unicode() >= kFirstSyllable && c.unicode() <= kLastSyllable;
}

Syllable split(QChar c) {
    const int i = c.unicode() - kFirstSyllable;
    return {i / (kMedials * kFinals), i / kFinals % kMedials, i % kFinals};
}

// The initial a compatibility letter stands for, or -1.
int initialOfLetter(QChar c) {
    for (int i = 0; i < 19; ++i)
        if (kInitialLetters[i] == c.unicode())
            return i;
    return -1;
}

// The initial consonant the character begins with, whether a syllable or a letter alone.
int leadingInitial(QChar c) {
    return isSyllable(c) ? split(c).initial : initialOfLetter(c);
}

bool sameChar(QChar q, QChar t) {
    if (q == t)
        return true;
    const int initial = initialOfLetter(q);
    return initial >= 0 && isSyllable(t) && split(t).initial == initial;
}

// The last query character, maybe still being composed, against the text at `at`.
bool beginsAt(QChar q, QStringView key, qsizetype at) {
    const QChar t = key[at];
    if (sameChar(q, t))
        return true;
    if (!isSyllable(q) || !isSyllable(t))
        return false;
    const Syllable a = split(q), b = split(t);
    if (a.initial != b.initial)
        return false;
    if (a.medial != b.medial)
        return a.final == 0 && kCompoundMedialBase[b.medial] == a.medial;
    if (a.final == 0 || kCompoundFinalBase[b.final] == a.final)
        return true;
    // The final typed may yet move to the next syllable: 간 for 가나, 닭 for 달걀.
    const QChar next = at + 1 < key.size() ? key[at + 1] : QChar();
    const int nextInitial = next.isNull() ? -1 : leadingInitial(next);
    if (nextInitial < 0)
        return false;
    if (b.final == 0)
        return kFinalAsInitial[a.final] == nextInitial;
    return b.final == kCompoundFinalBase[a.final] && kCompoundFinalTail[a.final] == nextInitial;
}

// The first test of a query character against a text's: the character itself, or any
// syllable of an initial's block (19 blocks of 588 syllables in code order). A compatibility
// letter stands for its block; the last character, being composed, for its own initial's,
// whose hits beginsAt then tells apart.
TextSearch::Unit unitOf(QChar c, bool last) {
    constexpr int kBlock = kMedials * kFinals;
    int initial = initialOfLetter(c);
    if (initial < 0 && last && isSyllable(c))
        initial = split(c).initial;
    if (initial < 0)
        return {c.unicode(), c.unicode(), 0};
    return {c.unicode(), char16_t(kFirstSyllable + initial * kBlock), char16_t(kBlock - 1)};
}

bool fits(TextSearch::Unit u, char16_t t) {
    return t == u.exact || unsigned(t) - unsigned(u.from) <= unsigned(u.span);
}

} // namespace

TextSearch::TextSearch(const QString& query) : m_query(keyOf(query)) {
    const qsizetype n = m_query.size();
    m_units.reserve(n);
    for (qsizetype i = 0; i < n; ++i)
        m_units.push_back(unitOf(m_query[i], i == n - 1));
    m_lastComposed = n > 0 && isSyllable(m_query[n - 1]);
}

// Most names are plain Hangul syllables and Latin small letters, digits and signs: composing
// and folding leave those as they are, and asking costs far more than looking.
QString TextSearch::keyOf(const QString& text) {
    for (QChar ch : text) {
        const char16_t u = ch.unicode();
        const bool same = (u >= 0x20 && u < 0x7F && !(u >= 'A' && u <= 'Z')) ||
                          (u >= kFirstSyllable && u <= kLastSyllable);
        if (!same)
            return text.normalized(QString::NormalizationForm_C).toCaseFolded();
    }
    return text;
}

bool TextSearch::matchesAt(QStringView key, qsizetype at) const {
    const qsizetype last = m_query.size() - 1;
    const char16_t* k = key.utf16() + at;
    for (qsizetype i = 1; i < last; ++i)
        if (!fits(m_units[i], k[i]))
            return false;
    // The first unit was tested by the caller; for a one-character query it is the last.
    if (last > 0 && !fits(m_units[last], k[last]))
        return false;
    if (!m_lastComposed || k[last] == m_query[last].unicode())
        return true;
    return beginsAt(m_query[last], key, at + last);
}

bool TextSearch::matches(QStringView key) const {
    const qsizetype m = m_query.size();
    if (m == 0)
        return true;
    const char16_t* k = key.utf16();
    const Unit first = m_units.front();
    for (qsizetype at = 0, end = key.size() - m; at <= end; ++at)
        if (fits(first, k[at]) && matchesAt(key, at))
            return true;
    return false;
}

TextSearch::Place TextSearch::placeIn(QStringView key) const {
    const qsizetype m = m_query.size();
    if (m == 0)
        return Place::Inside;
    const char16_t* k = key.utf16();
    const Unit first = m_units.front();
    Place found = Place::Nowhere;
    for (qsizetype at = 0, end = key.size() - m; at <= end; ++at) {
        if (!fits(first, k[at]) || !matchesAt(key, at))
            continue;
        if (at == 0)
            return key.size() == m ? Place::Whole : Place::Start;
        if (!QChar(k[at - 1]).isLetterOrNumber())
            return Place::WordStart;
        found = Place::Inside;
    }
    return found;
}

} // namespace toolkit
