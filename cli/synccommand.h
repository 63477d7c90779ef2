#pragma once

#include "base/appcontext.h"
#include "sync/soundsync.h"

#include <QStringList>
#include <QTextStream>

// Pairs the clips as the window's "Pair sound" does; the problems go to standard error. SIGINT
// and SIGTERM end it after the pair at hand.
struct CliSync {
    SyncResult result;
    int stopSignal = 0;
};
CliSync runCliSync(const QVector<ClipItem>& clips, const SyncSettings& settings, QTextStream& err);

// tollamere-cli sync DIR_OR_FILE... [--rate RATE] [--no-waveform]
//                   [--format FORMAT]
//                   [--out FILE [--force]]
// Scans, pairs each camera clip with its recordings by timecode and checks each pair by its
// waveform, and prints one row per pair. Exit code 0, 1 when the scan did not load cleanly, a
// sound could not be decoded or the file could not be written, 2 for a bad call.
int runSyncCommand(const QStringList& args, const AppContext& ctx, QTextStream& out, QTextStream& err);
