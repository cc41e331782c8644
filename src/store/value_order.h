#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace store {

// SQLite's order of one value of a text column under the default collation: Null first,
// then texts, then blobs, each byte by byte. A text column turns every number into text.
// `type` is the value's storage class as SQLite reports it.
int compareValue(int ta, QByteArrayView a, int tb, QByteArrayView b);

// A hash key that tells values of one text but another storage class apart.
QByteArray valueKey(int type, QByteArrayView bytes);

} // namespace store
