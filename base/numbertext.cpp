/*
 * Formats in fixed notation, so no exponent appears, and adds ".0" when the digits have no point:
 * 25 gives "25.0".
 */
#include "base/numbertext.h"

#include <QLocale>

#include <cmath>

QString shortestText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}
