#pragma once

#include "base/appcontext.h"

#include <QStringList>
#include <QTextStream>

// tollamere-cli retime TRANSCRIPT --media RENDERED_FILE [--out FILE [--force]] [--format FORMAT]
// Brings a transcript of a rendered file (SubRip or WebVTT, times from the file's start) onto its
// source's clock, read from the file's tags. The retimed cues go to standard output or, whole, to
// FILE (replaced only with --force). Exit code 1 when anything cannot be read or written (nothing
// is written then), 2 for a bad call.
int runRetimeCommand(const QStringList& args, const AppContext& ctx, QTextStream& out, QTextStream& err);
