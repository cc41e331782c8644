/*
 * Turns typed text into whole numbers and whole numbers into comma-grouped text. Typed quantities
 * first pass through plainNumber, which folds full-width characters and drops well-placed commas;
 * split then cuts the result into sign, whole and fraction, and signedWhole checks the range. IDs
 * go straight to split. Failure is an empty optional, and no state is kept between calls.
 */
#include "toolkit/numbers.h"

#include <limits>

namespace toolkit {

namespace {

struct Parts {
    bool negative = false;
    QStringView whole;    // digits before the point
    QStringView fraction; // digits after it
    bool point = false;
};

bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// The parts are views into `text`, so the string must outlive them. "5." and ".5" both pass; a
// lone sign or point does not.
std::optional<Parts> split(const QString& text) {
    QStringView s = QStringView(text).trimmed();
    Parts p;
    if (!s.isEmpty() && (s.front() == u'+' || s.front() == u'-')) {
        p.negative = s.front() == u'-';
        s = s.mid(1);
    }
    qsizetype i = 0;
    while (i < s.size() && isAsciiDigit(s[i]))
        ++i;
    p.whole = s.left(i);
    if (i < s.size() && s[i] == u'.') {
        p.point = true;
        const qsizetype start = ++i;
        while (i < s.size() && isAsciiDigit(s[i]))
            ++i;
        p.fraction = s.mid(start, i - start);
    }
    if (i != s.size() || (p.whole.isEmpty() && p.fraction.isEmpty()))
        return std::nullopt;
    return p;
}

// The value of a run of digits, or nothing past the limit.
std::optional<quint64> digitsValue(QStringView digits, quint64 limit) {
    quint64 v = 0;
    for (QChar c : digits) {
        const quint64 d = quint64(c.unicode() - u'0');
        // Tests v * 10 + d <= limit without overflowing. With limit 2147483647 and v 214748364, a
        // 7 is accepted and an 8 refused. The limit must be at least 9, or limit - d could wrap.
        if (v > (limit - d) / 10)
            return std::nullopt;
        v = v * 10 + d;
    }
    return v;
}

std::optional<qint64> signedWhole(const Parts& p, qint64 min, qint64 max) {
    for (QChar c : p.fraction)
        if (c != u'0')
            return std::nullopt;
    // The negative side reaches one further than max; adding 1 before negating keeps min itself
    // from overflowing.
    const quint64 limit = p.negative ? quint64(-(min + 1)) + 1 : quint64(max);
    const auto v = digitsValue(p.whole, limit);
    if (!v)
        return std::nullopt;
    if (!p.negative)
        return qint64(*v);
    // The magnitude of the 64-bit min does not fit qint64, so min is returned without a cast and
    // negation.
    return *v == quint64(-(min + 1)) + 1 ? min : -qint64(*v);
}

// The full-width forms of "+", "-", "." and "0"-"9" are U+FF0B, U+FF0D, U+FF0E, U+FF10-FF19.
QChar halfWidth(QChar c) {
    const char16_t u = c.unicode();
    if (u == 0xFF0B || u == 0xFF0C || u == 0xFF0D || u == 0xFF0E || (u >= 0xFF10 && u <= 0xFF19))
        return QChar(char16_t(u - 0xFF00 + 0x20));
    return c;
}

// Whether `whole` is digits in groups of three after a first group of one to three, split by
// commas.
bool groupedDigits(QStringView whole) {
    const qsizetype first = whole.indexOf(u',');
    if (first < 1 || first > 3)
        return false;
    for (qsizetype i = 0; i < whole.size(); ++i) {
        // Commas belong at first, first + 4 and so on: for "12,345" at 2, and the length 6 leaves
        // exactly 4 from there.
        const bool comma = i >= first && (i - first) % 4 == 0;
        if (comma != (whole[i] == u',') || (!comma && !isAsciiDigit(whole[i])))
            return false;
    }
    return (whole.size() - first) % 4 == 0;
}

} // namespace

QString plainNumber(const QString& typed) {
    QString s = typed.trimmed();
    for (QChar& c : s)
        c = halfWidth(c);
    if (!s.contains(u','))
        return s;
    QStringView rest(s);
    QString sign;
    if (!rest.isEmpty() && (rest.front() == u'+' || rest.front() == u'-')) {
        sign = rest.front();
        rest = rest.mid(1);
    }
    const qsizetype point = rest.indexOf(u'.');
    const QStringView whole = point < 0 ? rest : rest.left(point);
    if (!groupedDigits(whole))
        return typed;
    QString plain = sign;
    for (QChar c : whole)
        if (c != u',')
            plain += c;
    // Commas after the point stay, so split refuses "1,234.5,6".
    if (point >= 0)
        plain += rest.mid(point);
    return plain;
}

QString grouped(qint64 value) {
    // -(value + 1) cannot overflow where -value would.
    const quint64 magnitude = value < 0 ? quint64(-(value + 1)) + 1 : quint64(value);
    QString digits = QString::number(magnitude);
    // Working from the right keeps the positions still to come valid: 1234567 gets commas at 4,
    // then 1.
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, u',');
    return value < 0 ? u'-' + digits : digits;
}

bool isNumeric(const QString& text) {
    return split(plainNumber(text)).has_value();
}

std::optional<qint32> toQuantity(const QString& text) {
    // Named because the parts point into it until signedWhole is done.
    const QString plain = plainNumber(text);
    const auto p = split(plain);
    if (!p)
        return std::nullopt;
    const auto v =
        signedWhole(*p, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max());
    if (!v)
        return std::nullopt;
    return qint32(*v);
}

// Without plainNumber, "12,345" and full-width digits are refused, as is "5.".
std::optional<qint64> toId(const QString& text) {
    const auto p = split(text);
    if (!p || p->point)
        return std::nullopt;
    return signedWhole(*p, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
}

} // namespace toolkit
