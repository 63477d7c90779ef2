#include "settings/settingkeys.h"

#include <algorithm>
#include <cstdlib>

#include <QRegularExpression>

namespace settingcheck {

// Takes a reference because accepts is declared as bool (*)(const T&).
bool gain(const int& db) { return db >= -10 && db <= 30; }

bool fontsize(const int& points) { return points >= 16 && points <= 120; }

bool gop(const int& percent) { return percent >= 0 && percent <= 100; }

bool windowPlace(const QVector<int>& place)
{
    if (place.isEmpty())
        return true;
    constexpr int kFar = 1000000;
    constexpr int kLargest = 100000;
    return place.size() == 4 && std::abs(place[0]) <= kFar && std::abs(place[1]) <= kFar && place[2] > 0 && place[2] <= kLargest
        && place[3] > 0 && place[3] <= kLargest;
}

bool windowScale(const int& percent) { return percent == 0 || (percent >= 25 && percent <= 400); }

bool recentFolders(const QStringList& folders)
{
    return folders.size() <= 5 && std::all_of(folders.begin(), folders.end(), [](const QString& f) { return f.size() <= 4096; });
}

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
