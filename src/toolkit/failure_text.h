#pragma once

#include "store/status.h"

#include <QString>

namespace toolkit {

// The Korean message for a store failure: what could not be done, why, and the engine's text.
QString failureText(const QString& what, const store::Status& status);

// The cause alone, in Korean.
QString failureCause(const store::Status& status);

} // namespace toolkit
