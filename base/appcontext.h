#pragma once

#include "base/platform.h"

#include <QString>

// What the program knows about itself before anything else runs.
struct BuildSettings {
    QString app_name = QStringLiteral("Tollamere");
    QString author = QStringLiteral("Brackwell");
    QString version = QStringLiteral(TOLLAMERE_VERSION);
    QString environment = QStringLiteral("local");
};

// The About box's text: version and maker.
QString aboutText(const BuildSettings& build);

// Finds the program's installed resources ("themes", "style.css", "manual.pdf", "courbd.ttf",
// "bg.png", "7za.exe") and carries the build settings and the platform.
class AppContext {
public:
    explicit AppContext(QString programDir, Platform platform = currentPlatform());

    // The context of the running program: resources are looked up beside its executable.
    static AppContext forRunningProgram();

    const BuildSettings& build() const { return build_; }
    Platform platform() const { return platform_; }
    QString programDir() const { return programDir_; }

    // Path of the named file or folder, or an empty text when it is not installed. The build
    // tree keeps resources beside the programs; an installed tree keeps them in the shared data
    // folder next to the program folder, a macOS bundle in its resources folder.
    QString resource(const QString& name) const;

private:
    BuildSettings build_;
    QString programDir_;
    Platform platform_;
};
