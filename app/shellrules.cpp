/*
 * Computes what the window's controls show or store from plain values: rate strings, a platform,
 * sizes and paths. The functions keep no state beyond constant tables built on first use, and the
 * IRIG warning and the column widths each build on a simpler rule here.
 */
#include "app/shellrules.h"

#include <QDir>

const QVector<RateEntry>& rateEntries()
{
    static const QVector<RateEntry> entries = {
        {"action23_976", "23.976"}, {"action24", "24"}, {"action25", "25"},
        {"action29_97_drop", "29.97d"}, {"action29_97_non_drop", "29.97"}, {"action30", "30"},
        {"action47_952", "47.952"}, {"action48", "48"}, {"action50", "50"},
        {"action59_94drop", "59.94d"}, {"action59_94_non_drop", "59.94"}, {"action60", "60"},
        {"actionSame_as_source", "0"},
    };
    return entries;
}

bool checkFPSforIrig(const QString& colorsystem)
{
    // The match is on the exact string: "29.97d" passes, while "29.97", "23.976" and "0" (same as
    // source) do not, so these also get the longer warning.
    static const QStringList irigRates = {"24", "25", "30", "29.97d", "48", "50", "59.94d", "60"};
    return irigRates.contains(colorsystem);
}

QString irigWarning(const QString& colorsystem)
{
    QString message = QStringLiteral("Do you know what you are doing?\nIRIG is for VERY SPECIFIC files!");
    if (!checkFPSforIrig(colorsystem))
        message += QStringLiteral("\nSwitch to A DF / round FPS first, IRIG by nature CANNOT be NDF!");
    return message;
}

QString aboutText(const BuildSettings& build)
{
    return QStringLiteral("this is version ") + build.version + QStringLiteral("\n")
        + build.app_name + QStringLiteral(" is made by ") + build.author + QStringLiteral(".");
}

QVector<int> defaultColumnWidths(Platform platform)
{
    if (platform == Platform::Windows)
        return {140, 80, 80, 60, 40, 530};
    return {140, 92, 92, 64, 44, 484};
}

QVector<int> columnWidthsFrom(const QVector<int>& stored, Platform platform)
{
    QVector<int> widths = defaultColumnWidths(platform);
    // Three or fewer stored widths are dropped as a whole; four replace the first four defaults
    // and leave the last two.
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
    // Sums all columns but the last. With the Windows defaults that is 400, so a window 1000 wide
    // gives a table of 949 and a last column of 520.
    for (int i = 0; i < 5 && i < columnWidths.size(); ++i)
        others += columnWidths[i];
    return {QSize(window.width() - 51, window.height() - below), window.width() - others - 80};
}

QString normalisedPath(Platform platform, const QString& path)
{
    if (path.isEmpty())
        return path;
    // Slashes are unified before cleaning, because cleanPath works on forward slashes; the
    // platform's own form comes last.
    return nativePath(platform, QDir::cleanPath(slashPath(platform, path)));
}
