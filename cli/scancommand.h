#pragma once

#include "base/appcontext.h"
#include "cliplist/scan.h"
#include "settings/prefs.h"

#include <QStringList>
#include <QTextStream>

// The scan options every command that scans shares; each defaults to the stored settings.
struct ScanOptions {
    QStringList sources;
    QStringList rest;  // arguments this parser does not know, for the calling command
    QString error;     // a bad call
};

// Reads --rate RATE|0, --subfolders, --no-subfolders and --irig into the settings; other
// arguments starting with "--" are left in `rest`, the others are sources.
ScanOptions parseScanOptions(const QStringList& args, Prefs& prefs, const QStringList& flagsWithValue);

// Runs the scan as the window does, warnings on standard error. The clip list as the window
// would hold it, and whether anything went wrong.
struct CliScan {
    ScanResult result;
    bool clean = false;
};
// The source folder it sets goes into the settings in memory, for kept subfolders.
CliScan runCliScan(const QStringList& sources, Prefs& prefs, Platform platform, QTextStream& err);

// tollamere-cli scan DIR_OR_FILE... [--rate RATE|0] [--subfolders|--no-subfolders] [--irig] [--json]
// Prints the clip table (six tab-separated columns, one shown clip a line) or, with --json, the
// clip list with its hidden group members. Exit code 0, 1 when the scan did not load cleanly,
// 2 for a bad call.
int runScanCommand(const QStringList& args, const AppContext& ctx, QTextStream& out, QTextStream& err);
