#pragma once

#include "store/step.h"

#include <QString>

// How a step is named to the user: in full ("홍길동 붉은 물약 5 입력", "홍길동 → 김철수: 붉은
// 물약 3 이동", "아이템초기화: 1,234개") and in short, for a menu entry ("붉은 물약 입력").
namespace steptext {

QString full(const store::StepLabel& label);
QString brief(const store::StepLabel& label);
// 1234567 as "1,234,567".
QString grouped(qint64 n);

} // namespace steptext
