/*
 * Lists Korean font families behind a preferred one, so that Qt takes a glyph the first lacks from
 * a later one.
 */
#include "toolkit/fonts.h"

#include <QApplication>
#include <QStringList>

namespace toolkit {

namespace {
const QStringList kKoreanFallbacks = {QStringLiteral("Gulim"), QStringLiteral("Malgun Gothic"),
                                      QStringLiteral("Noto Sans CJK KR"),
                                      QStringLiteral("Noto Sans KR")};
}

QFont gulim(double points) {
    QFont f;
    f.setFamilies(QStringList{QStringLiteral("굴림")} + kKoreanFallbacks);
    f.setPointSizeF(points);
    return f;
}

void installKoreanFallback() {
    QFont f = QApplication::font();
    QStringList families = f.families();
    // Without its own family in front, the list would put Gulim in place of the default font.
    if (families.isEmpty())
        families << f.family();
    for (const QString& k : kKoreanFallbacks)
        if (!families.contains(k))
            families << k;
    f.setFamilies(families);
    QApplication::setFont(f);
}

} // namespace toolkit
