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

} // namespace

TextSearch::TextSearch(const QString& query) : m_query(keyOf(query)) {}

QString TextSearch::keyOf(const QString& text) {
    return text.normalized(QString::NormalizationForm_C).toCaseFolded();
}

bool TextSearch::matchesAt(QStringView key, qsizetype at) const {
    const qsizetype last = m_query.size() - 1;
    for (qsizetype i = 0; i < last; ++i)
        if (!sameChar(m_query[i], key[at + i]))
            return false;
    return beginsAt(m_query[last], key, at + last);
}

bool TextSearch::matches(QStringView key) const {
    if (m_query.isEmpty())
        return true;
    for (qsizetype at = 0; at + m_query.size() <= key.size(); ++at)
        if (matchesAt(key, at))
            return true;
    return false;
}

} // namespace toolkit
