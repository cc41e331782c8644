#include "toolkit/name_order.h"

#include <QString>

#include <algorithm>

namespace toolkit {

namespace {

constexpr char32_t kFirstSyllable = 0xAC00, kLastSyllable = 0xD7A3;
constexpr int kSyllablesPerInitial = 21 * 28;
// Per initial consonant: the consonant alone, then its syllables.
constexpr quint32 kInitialSpan = kSyllablesPerInitial + 1;
constexpr quint32 kOtherJamo = 19 * kInitialSpan;

// The 19 initial consonants as compatibility letters (what a keyboard types alone).
constexpr char16_t kInitialLetters[19] = {0x3131, 0x3132, 0x3134, 0x3137, 0x3138, 0x3139, 0x3141,
                                          0x3142, 0x3143, 0x3145, 0x3146, 0x3147, 0x3148, 0x3149,
                                          0x314A, 0x314B, 0x314C, 0x314D, 0x314E};

// In the order of the groups; the end of a name comes before anything more.
enum Group : quint8 { End, Sign, Number, Hangul, Han, Letter };

bool isHangulJamo(char32_t c) {
    return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3131 && c <= 0x318E) ||
           (c >= 0xA960 && c <= 0xA97F) || (c >= 0xD7B0 && c <= 0xD7FF);
}

bool isHan(char32_t c) {
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x20000 && c <= 0x3FFFF);
}

// One unit of comparison: a character, or a run of digits taken as one number.
struct Element {
    Group group = End;
    quint32 weight = 0;
    QStringView digits; // of a number, without its leading zeros
};

class Reader {
public:
    Reader(QStringView s, qsizetype at) : m_s(s), m_at(at) {}

    Element next() {
        for (;;) {
            if (m_at >= m_s.size())
                return {};
            const char32_t c = take();
            const int digit = QChar::digitValue(c);
            if (c <= 0xFFFF && digit >= 0 && QChar::category(c) == QChar::Number_DecimalDigit)
                return number(m_at - 1);
            if (c >= kFirstSyllable && c <= kLastSyllable)
                return syllable(c - kFirstSyllable);
            if (isHangulJamo(c))
                return jamo(c);
            if (isHan(c))
                return {Han, quint32(c), {}};
            if (QChar::isMark(c))
                continue; // accents weigh only in the last resort, the codes
            if (QChar::isLetter(c))
                return {Letter, letterWeight(c), {}};
            return {Sign, quint32(c), {}};
        }
    }

private:
    char32_t take() {
        const QChar c = m_s[m_at++];
        if (c.isHighSurrogate() && m_at < m_s.size() && m_s[m_at].isLowSurrogate())
            return QChar::surrogateToUcs4(c, m_s[m_at++]);
        return c.unicode();
    }
    char16_t peek(qsizetype ahead = 0) const {
        return m_at + ahead < m_s.size() ? m_s[m_at + ahead].unicode() : 0;
    }

    Element number(qsizetype from) {
        qsizetype end = from;
        while (end < m_s.size() && m_s[end].category() == QChar::Number_DecimalDigit)
            ++end;
        m_at = end;
        qsizetype first = from;
        while (first + 1 < end && m_s[first].digitValue() == 0)
            ++first;
        return {Number, 0, m_s.sliced(first, end - first)};
    }

    static Element syllable(char32_t offset) {
        const quint32 initial = offset / kSyllablesPerInitial;
        return {Hangul, initial * kInitialSpan + 1 + offset % kSyllablesPerInitial, {}};
    }

    Element jamo(char32_t c) {
        // An initial, a medial and maybe a final written apart are the syllable they make.
        if (c >= 0x1100 && c <= 0x1112 && peek() >= 0x1161 && peek() <= 0x1175) {
            const char32_t medial = take() - 0x1161;
            char32_t final = 0;
            if (peek() >= 0x11A8 && peek() <= 0x11C2)
                final = take() - 0x11A7;
            return syllable(((c - 0x1100) * 21 + medial) * 28 + final);
        }
        if (c >= 0x1100 && c <= 0x1112)
            return {Hangul, quint32(c - 0x1100) * kInitialSpan, {}};
        for (quint32 i = 0; i < 19; ++i)
            if (kInitialLetters[i] == c)
                return {Hangul, i * kInitialSpan, {}};
        return {Hangul, kOtherJamo + quint32(c), {}};
    }

    static quint32 letterWeight(char32_t c) {
        if (c < 0x80)
            return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
        // The letter an accented or full-width one is made from, in lower case.
        char32_t base = c;
        const QString parts = QChar::decomposition(c);
        if (!parts.isEmpty())
            base = parts.at(0).isHighSurrogate() && parts.size() > 1
                       ? QChar::surrogateToUcs4(parts.at(0), parts.at(1))
                       : parts.at(0).unicode();
        return QChar::toCaseFolded(base);
    }

    QStringView m_s;
    qsizetype m_at;
};

int compareNumbers(QStringView a, QStringView b) {
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (const int d = a[i].digitValue() - b[i].digitValue(); d != 0)
            return d < 0 ? -1 : 1;
    return 0;
}

int compareElements(const Element& x, const Element& y) {
    if (x.group != y.group)
        return x.group < y.group ? -1 : 1;
    if (x.group == Number)
        return compareNumbers(x.digits, y.digits);
    return x.weight == y.weight ? 0 : x.weight < y.weight ? -1 : 1;
}

// Where the texts part, moved back to the start of what is read as one element there.
qsizetype commonStart(QStringView a, QStringView b) {
    const qsizetype n = std::min(a.size(), b.size());
    qsizetype i = 0;
    while (i < n && a[i] == b[i])
        ++i;
    while (i > 0) {
        const QChar c = a[i - 1];
        const char16_t u = c.unicode();
        const bool joins = c.category() == QChar::Number_DecimalDigit || c.isHighSurrogate() ||
                           (u >= 0x1100 && u <= 0x1175);
        if (!joins)
            break;
        --i;
    }
    return i;
}

} // namespace

bool comparesByCode(QStringView name) {
    for (QChar ch : name) {
        const char16_t u = ch.unicode();
        if (u != u' ' && (u < kFirstSyllable || u > kLastSyllable))
            return false;
    }
    return true;
}

int compareNames(QStringView a, QStringView b) {
    const qsizetype from = commonStart(a, b);
    Reader x(a, from), y(b, from);
    for (;;) {
        const Element p = x.next(), q = y.next();
        if (const int c = compareElements(p, q); c != 0)
            return c;
        if (p.group == End)
            break;
    }
    // Alike but for case, accents or zeros: by code where they first differ, but a capital
    // just after its small letter.
    const auto rank = [](QChar c) {
        const quint32 u = c.unicode();
        return c.isUpper() ? std::pair(quint32(c.toLower().unicode()) * 2 + 1, u)
                           : std::pair(u * 2, u);
    };
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i)
        if (a[i] != b[i])
            return rank(a[i]) < rank(b[i]) ? -1 : 1;
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

} // namespace toolkit
