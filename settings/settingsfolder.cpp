#include "settings/settingsfolder.h"

#include <QDir>
#include <QStandardPaths>

QString settingsFolder(Platform platform)
{
    // The generic data location follows XDG_DATA_HOME on Linux, so users and tests can move it.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString folder
        = platform == Platform::Windows ? base + QStringLiteral("/BKW/Tollamere") : base + QStringLiteral("/Tollamere");
    return QDir::cleanPath(folder);
}
