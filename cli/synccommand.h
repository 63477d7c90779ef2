#pragma once

#include "base/appcontext.h"

#include <QStringList>
#include <QTextStream>

// tollamere-cli sync DIR_OR_FILE... [--rate RATE] [--no-waveform] [--format tsv|csv|ale|json]
//                   [--out FILE [--force]]
// Scans, pairs each camera clip with its recordings by timecode and checks each pair by its
// waveform, and prints one row per pair. Exit code 0, 1 when the scan did not load cleanly, a
// sound could not be decoded or the file could not be written, 2 for a bad call.
int runSyncCommand(const QStringList& args, const AppContext& ctx, QTextStream& out, QTextStream& err);
