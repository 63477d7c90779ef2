/*
 * Finds resources by trying a fixed list of places relative to the program folder and returning
 * the first that exists, so one beside the program hides an installed copy of the same name.
 */
#include "base/appcontext.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

AppContext::AppContext(QString programDir, Platform platform) : programDir_(std::move(programDir)), platform_(platform) {}

AppContext AppContext::forRunningProgram() { return AppContext(QCoreApplication::applicationDirPath()); }

QString AppContext::resource(const QString& name) const
{
    // An empty name would match the program folder itself, and an empty folder would mean the
    // current directory.
    if (name.isEmpty() || programDir_.isEmpty())
        return {};
    const QDir dir(programDir_);
    const QStringList candidates = {
        dir.filePath(name),
        dir.filePath(QStringLiteral("resources/") + name),
        dir.filePath(QStringLiteral("../resources/") + name),
        dir.filePath(QStringLiteral("../Resources/") + name),
        dir.filePath(QStringLiteral("../" TOLLAMERE_SHARE_SUBDIR "/") + name),
    };
    for (const QString& candidate : candidates) {
        if (QFileInfo::exists(candidate))
            return QDir::cleanPath(candidate);
    }
    return {};
}

QString aboutText(const BuildSettings& build)
{
    return QStringLiteral("this is version ") + build.version + QStringLiteral("\n") + build.app_name
        + QStringLiteral(" is made by ") + build.author + QStringLiteral(".");
}
