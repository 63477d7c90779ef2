/*
 * Decides which stored values count: Prefs::get calls these through a setting's accepts pointer
 * and gives the default for a refused value.
 */
#include "settings/settingkeys.h"

#include <QRegularExpression>

namespace settingcheck {

// Takes a reference because accepts is declared as bool (*)(const T&).
bool gain(const int& db) { return db >= -10 && db <= 30; }

bool fontsize(const int& points) { return points >= 16 && points <= 120; }

bool gop(const int& percent) { return percent >= 0 && percent <= 100; }

bool videoSize(const QString& size)
{
    // It becomes FFmpeg's scale filter argument: digits and one "x", nothing else.
    static const QRegularExpression dimensions(QStringLiteral("^[1-9][0-9]{0,4}x[1-9][0-9]{0,4}$"));
    return size == QLatin1String("original") || dimensions.match(size).hasMatch();
}

bool audioCodec(const QString& codec) { return codec == QLatin1String("AAC") || codec == QLatin1String("MP3"); }

bool parallelRenders(const QString& jobs)
{
    bool number = false;
    const int n = jobs.toInt(&number);
    // Comparing with the number written back refuses other spellings, such as "08" or "+8", that
    // toInt would take as 8.
    return jobs == QLatin1String("Automatic") || (number && n >= 1 && n <= 64 && QString::number(n) == jobs);
}

} // namespace settingcheck
