#include "base/partialfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#endif

namespace {

// The longest file name most file systems take, in bytes of its encoded form.
constexpr int kNameLimit = 255;

const QRegularExpression& partialName()
{
    static const QRegularExpression re(QStringLiteral("^\\..*\\.part-([0-9]{1,10})(\\.[^.]*)?$"));
    return re;
}

// Whether a process of this id still runs; where that cannot be told, it counts as running.
bool stillRuns(qint64 pid)
{
#ifdef Q_OS_UNIX
    return ::kill(pid_t(pid), 0) == 0 || errno != ESRCH;
#else
    Q_UNUSED(pid);
    return true;
#endif
}

} // namespace

QString partialOutputPath(const QString& outputPath)
{
    const QFileInfo info(outputPath);
    QString base = info.completeBaseName();
    const QString tail = QStringLiteral(".part-%1.%2").arg(QCoreApplication::applicationPid()).arg(info.suffix());
    while (!base.isEmpty() && QFile::encodeName(QLatin1Char('.') + base + tail).size() > kNameLimit)
        base.chop(base.size() > 1 && base.at(base.size() - 1).isLowSurrogate() ? 2 : 1);
    const int cut = int(qMax(outputPath.lastIndexOf(QLatin1Char('/')), outputPath.lastIndexOf(QLatin1Char('\\'))));
    return outputPath.left(cut + 1) + QLatin1Char('.') + base + tail;
}

QStringList removeStalePartials(const QString& folder)
{
    QStringList removed;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const auto match = partialName().match(name);
        if (!match.hasMatch())
            continue;
        const qint64 pid = match.captured(1).toLongLong();
        if (pid == QCoreApplication::applicationPid() || stillRuns(pid))
            continue;
        if (QFile::remove(dir.filePath(name)))
            removed << name;
    }
    return removed;
}

QString ownTempFolderPattern(const QString& kind)
{
    return QDir(QDir::tempPath()).filePath(QStringLiteral("tollamere-%1-%2-XXXXXX").arg(kind).arg(QCoreApplication::applicationPid()));
}

QStringList removeStaleTempFolders(const QString& kind)
{
    const QRegularExpression own(QStringLiteral("^tollamere-%1-([0-9]{1,10})-.{6}$").arg(QRegularExpression::escape(kind)));
    QStringList removed;
    QDir temp(QDir::tempPath());
    for (const QString& name : temp.entryList({QStringLiteral("tollamere-%1-*").arg(kind)}, QDir::Dirs | QDir::Hidden)) {
        const auto match = own.match(name);
        if (!match.hasMatch())
            continue;
        const qint64 pid = match.captured(1).toLongLong();
        if (pid == QCoreApplication::applicationPid() || stillRuns(pid))
            continue;
        if (QDir(temp.filePath(name)).removeRecursively())
            removed << name;
    }
    return removed;
}
