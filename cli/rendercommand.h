#pragma once

#include "base/appcontext.h"

#include <QStringList>
#include <QTextStream>

// tollamere-cli render SRC... --out DIR [scan options] [render options] [--dry-run]
// Scans like `scan` and renders every shown clip with the window's commands, a progress bar per
// clip on standard error and a summary on standard output. Options default to the stored
// settings, which it never changes. Exit code 0 only when every clip rendered; 2 for a bad call.
int runRenderCommand(const QStringList& args, const AppContext& ctx, QTextStream& out, QTextStream& err);

// An argument list as one line a POSIX shell runs as the same command.
QString shellLine(const QString& program, const QStringList& args);
