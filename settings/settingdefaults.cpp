/*
 * Supplies the default texts that depend on where the program runs. The declarations in
 * settingkeys.h point their lookUp at these functions, which work from the SettingPlace they are
 * given and, for the tools on other platforms, from PATH.
 */
#include "settings/settingkeys.h"

#include <QStandardPaths>

namespace {

QString toolPath(const SettingPlace& place, const QString& name)
{
    // The macOS and Windows paths are returned without checking that a file is there.
    switch (place.platform) {
    case Platform::MacOS: return QStringLiteral("/Applications/") + name;
    case Platform::Windows:
        return nativeJoin(place.platform, place.folder, QStringLiteral("FFmpeg/") + name + QStringLiteral(".exe"));
    case Platform::Other: break;
    }
    // A Windows program name can never run here: take the system's own tool when there is one.
    const QString onPath = QStandardPaths::findExecutable(name);
    if (!onPath.isEmpty())
        return onPath;
    // With nothing on PATH the setting still gets a path, where a tool can be put later.
    return nativeJoin(place.platform, place.folder, QStringLiteral("FFmpeg/") + name);
}

} // namespace

namespace settingdefault {

QString version(const SettingPlace& place) { return place.version; }
QString ffmpeg(const SettingPlace& place) { return toolPath(place, QStringLiteral("ffmpeg")); }
QString ffprobe(const SettingPlace& place) { return toolPath(place, QStringLiteral("ffprobe")); }
QString folder(const SettingPlace& place) { return place.folder; }
QString font(const SettingPlace& place) { return nativeJoin(place.platform, place.folder, QStringLiteral("courbd.ttf")); }
QString background(const SettingPlace& place) { return nativeJoin(place.platform, place.folder, QStringLiteral("bg.png")); }

} // namespace settingdefault
