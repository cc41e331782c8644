#pragma once

#include <QString>

#include <optional>

namespace toolkit {

// The numeric test: an optional sign, ASCII digits and at most one decimal point, with at least
// one digit; blanks around it are allowed. No exponents, no hexadecimal, no other digit forms.
bool isNumeric(const QString& text);

// A quantity as the store keeps it: numeric, without a fractional part ("5.0" is 5, "2.5" is
// refused), within the 32-bit signed range.
std::optional<qint32> toQuantity(const QString& text);

// A whole number of any size that fits 64 bits, without a decimal point: the IDs held in the
// hidden grid columns.
std::optional<qint64> toId(const QString& text);

} // namespace toolkit
