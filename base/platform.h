#pragma once

#include <QString>

// The running system decides paths, defaults and some steps. It is passed around as a value so
// that the macOS and Windows branches can be exercised on any machine.
enum class Platform { Windows, MacOS, Other };

Platform currentPlatform();

// The processor cores this process may run on: those it is bound to (taskset, a container's
// CPU set) where the system says, else all the machine's.
int usableCores();

// Joins path pieces with the platform's own separator (backslashes on Windows).
QString nativeJoin(Platform platform, const QString& folder, const QString& name);
QString nativePath(Platform platform, const QString& path);
// The other way round: "/" separators, as Qt's file classes take them (backslashes separate only
// on Windows).
QString slashPath(Platform platform, const QString& path);

// A path made ready for the system's opener: no redundant separators or "." parts, ".."
// resolved textually, backslashes on Windows.
QString normalisedPath(Platform platform, const QString& path);

// A path an outside program can read only as a file: absolute and clean, so that a name starting
// with "-" is never an option and "pipe:1.wav" never a protocol. Native separators.
QString programPath(Platform platform, const QString& path);
