#include "base/wholefile.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

Result<QString> writeWholeFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Failure{FailureKind::WriteFailed, QStringLiteral("%1 cannot be written (%2)").arg(path, file.errorString())};
    if (file.write(bytes) != bytes.size() || !file.commit())
        return Failure{FailureKind::WriteFailed, QStringLiteral("%1 could not be written (%2)").arg(path, file.errorString())};
    return path;
}

QString withFilterSuffix(const QString& chosen, const QString& filter)
{
    static const QRegularExpression pattern(QStringLiteral("\\*\\.(\\w+)"));
    QStringList suffixes;
    auto matches = pattern.globalMatch(filter);
    while (matches.hasNext())
        suffixes << matches.next().captured(1).toLower();
    if (suffixes.isEmpty() || !QFileInfo(chosen).suffix().isEmpty())
        return chosen;
    return chosen + QLatin1Char('.') + suffixes.first();
}
