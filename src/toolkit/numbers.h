#pragma once

#include <QString>

#include <optional>

namespace toolkit {

// A number as a user may type it, in the plain form the numeric test reads: full-width digits,
// signs and points (the Korean input method's full-width mode) become ASCII, and commas between
// groups of three digits go ("12,345" is "12345"; "1,23" stays as it is and is refused). Any
// other text comes back unchanged.
QString plainNumber(const QString& typed);

// The numeric test, on a text's plainNumber(): an optional sign, ASCII digits and at most one
// decimal point, with at least one digit; blanks around it are allowed. No exponents, no
// hexadecimal, no other digit forms.
bool isNumeric(const QString& text);

// A quantity typed in a field: its plain number, numeric, without a fractional part ("5.0" is
// 5, "2.5" is refused), within the 32-bit signed range.
std::optional<qint32> toQuantity(const QString& text);

// A whole number with thousands separators, as new texts write numbers: "12,345".
QString grouped(qint64 value);

// A whole number of any size that fits 64 bits, without a decimal point: the IDs held in the
// hidden grid columns.
std::optional<qint64> toId(const QString& text);

} // namespace toolkit
