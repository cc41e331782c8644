#pragma once

#include <QString>
#include <QStringView>

#include <vector>

namespace toolkit {

// Search as the user types: the query is found anywhere in the text, Latin letters without
// regard to case, and a Korean consonant in the query also stands for any syllable that begins
// with it, so that "ㅂㅇ ㅁ" finds "붉은 물약" and "붉ㅇ" finds it too.
//
// Double consonants are letters of their own: ㄲ finds 까 but not 가, and ㄱ finds 가 but not
// 까, as in the alphabet and in a phone's contact search.
//
// The last syllable of the query may still be under composition in the input method, so it is
// taken as a beginning: "부" and "불" find "붉", "구" finds "궈", and "간" finds "가나" (the
// input method shows 간 before the next vowel moves ㄴ to 나).
class TextSearch {
public:
    explicit TextSearch(const QString& query);

    bool isEmpty() const { return m_query.isEmpty(); }
    // Whether the query is found in `key`, a text prepared by keyOf(). The empty query is
    // found in every text.
    bool matches(QStringView key) const;
    bool matchesText(const QString& text) const { return matches(keyOf(text)); }

    // Where the query is found in a text, the best first: the whole text, its beginning, the
    // beginning of a word in it, anywhere else in it, or nowhere. Lists of what is found go
    // in this order, and as they were within each place.
    enum class Place : unsigned char { Whole, Start, WordStart, Inside, Nowhere };
    static constexpr int kPlaces = 4; // found somewhere
    Place placeIn(QStringView key) const;

    // The form both sides are compared in: composed (NFC) and case-folded. Worth keeping
    // beside a list that is searched again at every key.
    static QString keyOf(const QString& text);

    // A query character as a text's is first tested: that character, or any syllable from
    // `from` to `from + span`.
    struct Unit {
        char16_t exact, from, span;
    };

private:
    bool matchesAt(QStringView key, qsizetype at) const;
    QString m_query;
    std::vector<Unit> m_units;   // one a character of the query
    bool m_lastComposed = false; // the last is a syllable, which may still be composed
};

} // namespace toolkit
