#pragma once

#include "base/appcontext.h"

#include <QStringList>
#include <QTextStream>

// tollamere-cli info FILE...
// One JSON object per line for each file's clip record; a file that cannot be analysed gets its
// reason on standard error, the others still print. Exit code 1 when any failed, 2 for a bad call.
int runInfoCommand(const QStringList& args, const AppContext& ctx, QTextStream& out, QTextStream& err);
