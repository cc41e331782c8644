#pragma once

#include <QStringView>

namespace toolkit {

// Names in Korean dictionary order, by a rule of the program's own and not by the system's
// collation, so that every system lists them alike:
//  - spaces and signs first, by their codes, then numbers by their value (2 before 10), then
//    Hangul, then Chinese characters, then the other letters without regard to case or accents;
//  - Hangul syllable by syllable in the order of their codes, which is the dictionary's; a
//    consonant written alone (ㄱ) comes just before the syllables it begins, other letters
//    written alone (ㅏ, ㄳ) after every syllable; jamo written apart count as their syllable;
//  - names alike in all of these go by their codes, a small letter before its capital.
// Negative, zero (the same text) or positive.
int compareNames(QStringView a, QStringView b);

// Whether every character is a Hangul syllable or a space: such names compare as their codes.
bool comparesByCode(QStringView name);

} // namespace toolkit
