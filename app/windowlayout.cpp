#include "app/windowlayout.h"

QVector<int> defaultColumnWidths(Platform platform)
{
    if (platform == Platform::Windows)
        return {140, 80, 80, 60, 40, 530};
    return {140, 92, 92, 64, 44, 484};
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

TableFit fitTable(Platform platform, const QSize& window, const QVector<int>& columnWidths)
{
    const int below = platform == Platform::MacOS ? 300 : 334;
    int others = 0;
    for (int i = 0; i < 5 && i < columnWidths.size(); ++i)
        others += columnWidths[i];
    return {QSize(window.width() - 51, window.height() - below), window.width() - others - 80};
}
