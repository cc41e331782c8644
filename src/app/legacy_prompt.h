#pragma once

#include <QString>

class QWidget;

namespace app {

enum class LegacyOutcome {
    NotLegacy, // not an Access file: open it as our store
    Converted, // our store now lies at the path
    Declined,  // the user said no, or cancelled: the file is as it was
    Failed,    // told to the user; the file is as it was unless the message says otherwise
};

// Before the store is opened: when the data file is a legacy Access file, asks whether to
// convert it in place, converts it and tells the outcome. The program goes on only after
// NotLegacy or Converted.
LegacyOutcome offerLegacyImport(const QString& path, QWidget* parent);

} // namespace app
