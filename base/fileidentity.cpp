#include "base/fileidentity.h"

#include <QDir>
#include <QFileInfo>

QString fileIdentity(const QString& path, Platform platform)
{
    QString existing = QDir::cleanPath(QFileInfo(slashPath(platform, path)).absoluteFilePath());
    QStringList rest;
    // Climbs to the nearest existing ancestor, keeping the names passed. If /a/link leads to
    // /a/real and holds no "new", /a/link/new/x.wav becomes /a/real/new/x.wav.
    while (!QFileInfo::exists(existing) && existing != QLatin1String("/") && !existing.isEmpty()) {
        rest.prepend(QFileInfo(existing).fileName());
        const QString up = QFileInfo(existing).path();
        if (up == existing)
            break;
        existing = up;
    }
    QString identity = QFileInfo(existing).canonicalFilePath();
    if (identity.isEmpty())
        identity = existing;
    for (const QString& piece : rest)
        identity += QLatin1Char('/') + piece;
    // Windows and macOS do not tell letter case apart in file names.
    return platform == Platform::Other ? identity : identity.toLower();
}

QString inputNamedBy(const QString& output, const QStringList& inputs, Platform platform)
{
    const QString target = fileIdentity(output, platform);
    for (const QString& input : inputs) {
        if (fileIdentity(input, platform) == target)
            return input;
    }
    return QString();
}

std::optional<QString> overwritesInputRefusal(const QString& output, const QStringList& inputs, Platform platform)
{
    const QString input = inputNamedBy(output, inputs, platform);
    if (input.isEmpty())
        return std::nullopt;
    return QStringLiteral("%1 is %2, which this command reads; choose another").arg(output, input);
}
