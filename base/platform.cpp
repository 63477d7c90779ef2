#include "base/platform.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

#ifdef Q_OS_LINUX
#include <sched.h>
#endif

Platform currentPlatform()
{
#if defined(Q_OS_WIN)
    return Platform::Windows;
#elif defined(Q_OS_MACOS)
    return Platform::MacOS;
#else
    return Platform::Other;
#endif
}

QString nativePath(Platform platform, const QString& path)
{
    if (platform != Platform::Windows)
        return path;
    QString p = path;
    return p.replace(QLatin1Char('/'), QLatin1Char('\\'));
}

QString slashPath(Platform platform, const QString& path)
{
    if (platform != Platform::Windows)
        return path;
    QString p = path;
    return p.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

QString nativeJoin(Platform platform, const QString& folder, const QString& name)
{
    QString base = folder;
    // An empty folder gets no separator, which would make the name absolute. On Windows "C:/out"
    // and "a.wav" give "C:\out\a.wav".
    if (!base.isEmpty() && !base.endsWith(QLatin1Char('/')) && !base.endsWith(QLatin1Char('\\')))
        base += QLatin1Char('/');
    return nativePath(platform, base + name);
}

QString normalisedPath(Platform platform, const QString& path)
{
    if (path.isEmpty())
        return path;
    // On Windows "C:\a\..\b" becomes "C:\b"; links are not followed.
    return nativePath(platform, QDir::cleanPath(slashPath(platform, path)));
}

QString programPath(Platform platform, const QString& path)
{
    if (path.isEmpty())
        return path;
    return nativePath(platform, QDir::cleanPath(QFileInfo(slashPath(platform, path)).absoluteFilePath()));
}

int usableCores()
{
#ifdef Q_OS_LINUX
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
#endif
    return qMax(1, QThread::idealThreadCount());
}
