/*
 * Saves bytes through a temporary file that is committed last, and completes a chosen file name
 * from its dialog filter.
 */
#include "base/wholefile.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

Result<QString> writeWholeFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Failure{FailureKind::WriteFailed, QStringLiteral("%1 cannot be written (%2)").arg(path, file.errorString())};
    // The flush is checked on its own: a full disk shows there, and commit() would not tell.
    if (file.write(bytes) == bytes.size() && file.flush() && file.commit())
        return path;
    file.cancelWriting();
    return Failure{FailureKind::WriteFailed, QStringLiteral("%1 could not be written (%2)").arg(path, file.errorString())};
}

QString withFilterSuffix(const QString& chosen, const QString& filter)
{
    static const QRegularExpression pattern(QStringLiteral("\\*\\.(\\w+)"));
    const auto match = pattern.match(filter);
    // A filter like "All files (*.*)" has no word characters after the dot, so it adds nothing.
    if (!match.hasMatch() || !QFileInfo(chosen).suffix().isEmpty())
        return chosen;
    // Only the first pattern counts: "clip" with "Tables (*.CSV *.txt)" becomes "clip.csv".
    return chosen + QLatin1Char('.') + match.captured(1).toLower();
}
