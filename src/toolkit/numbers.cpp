/*
 * Turns text into integers in two steps: split checks the form and cuts the text into sign, whole
 * digits and fraction, then signedWhole works out a value within the caller's range. Failure at
 * either step comes back as an empty optional, not a clamped number. The parts are views into the
 * text, which must outlive them.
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
    // Leftover characters refuse the text, as in "1.2.3"; "5." and ".5" pass, a lone sign or point
    // does not.
    if (i != s.size() || (p.whole.isEmpty() && p.fraction.isEmpty()))
        return std::nullopt;
    return p;
}

// The value of a run of digits, or nothing past the limit.
std::optional<quint64> digitsValue(QStringView digits, quint64 limit) {
    quint64 v = 0;
    for (QChar c : digits) {
        const quint64 d = quint64(c.unicode() - u'0');
        // Tested before multiplying, so v cannot wrap. With limit 2147483647 and v at 214748364, a
        // 7 passes and an 8 is refused. The limit must be at least 9.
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
    // The lowest value reaches one further from zero than the highest. Adding 1 before negating
    // keeps the 64-bit minimum from overflowing.
    const quint64 limit = p.negative ? quint64(-(min + 1)) + 1 : quint64(max);
    const auto v = digitsValue(p.whole, limit);
    if (!v)
        return std::nullopt;
    if (!p.negative)
        return qint64(*v);
    // The 64-bit minimum has no positive counterpart to negate, so it is returned as it is.
    return *v == quint64(-(min + 1)) + 1 ? min : -qint64(*v);
}

} // namespace

bool isNumeric(const QString& text) {
    return split(text).has_value();
}

std::optional<qint32> toQuantity(const QString& text) {
    const auto p = split(text);
    if (!p)
        return std::nullopt;
    const auto v =
        signedWhole(*p, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max());
    if (!v)
        return std::nullopt;
    return qint32(*v);
}

std::optional<qint64> toId(const QString& text) {
    const auto p = split(text);
    if (!p || p->point)
        return std::nullopt;
    return signedWhole(*p, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
}

} // namespace toolkit
