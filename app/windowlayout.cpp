#include "app/windowlayout.h"

QVector<int> defaultColumnWidths(Platform platform)
{
    // The status column last fills what the others leave.
    if (platform == Platform::Windows)
        return {140, 80, 80, 60, 40, 446, 84};
    return {140, 92, 92, 64, 44, 400, 84};
}

QVector<int> columnWidthsFrom(const QVector<int>& stored, Platform platform)
{
    QVector<int> widths = defaultColumnWidths(platform);
    if (stored.size() > 3) {
        for (int i = 0; i < widths.size() && i < stored.size(); ++i)
            widths[i] = stored[i];
    }
    return widths;
}

namespace {

// Height of the window not given to the table: option boxes above it, margins and menus.
int heightBesideTable(Platform platform) { return platform == Platform::MacOS ? 300 : 334; }

// The form's right-most control ends at 981 pixels; the table keeps the same margin as on the left.
const int kLayoutRight = 981;
const int kRightMargin = 21;
const int kFewRowsHeight = 120;

} // namespace

QSize minimumWindowSize(Platform platform)
{
    return QSize(kLayoutRight + kRightMargin, heightBesideTable(platform) + kFewRowsHeight);
}

QSize fitTable(Platform platform, const QSize& window)
{
    return QSize(window.width() - 51, window.height() - heightBesideTable(platform));
}
