#pragma once

#include "base/appcontext.h"
#include "cli/commandline.h"
#include "cliplist/scan.h"
#include "settings/prefs.h"

#include <QStringList>
#include <QTextStream>

#include <optional>

// The scan options every command that scans shares: --rate RATE|0, --subfolders,
// --no-subfolders and --irig. Each defaults to the stored settings.
void addScanOptions(CommandLine& line);

// How the CLI's user chooses one rate for a list whose clips run at several.
extern const char* const kChooseRateWithOption;
// Applies one given option to the settings in memory. Nothing when the option is not a scan
// option or went in; the complaint about a bad value otherwise.
std::optional<QString> applyScanOption(const CommandLine::Given& given, Prefs& prefs, bool* taken);

// Runs the scan as the window does, warnings on standard error. The clip list as the window
// would hold it, and whether anything went wrong.
struct CliScan {
    ScanResult result;
    bool clean = false;
    int stopSignal = 0; // SIGINT or SIGTERM ended the scan
};
// The source folder it sets goes into the settings in memory, for kept subfolders.
CliScan runCliScan(const QStringList& sources, Prefs& prefs, Platform platform, QTextStream& err);

struct OutputFile;
class CommandLine;
// For a command that writes a file of what it scanned: checks the output against the sources,
// scans them, and checks it against every file scanned (--out may never name an input). An exit
// code when the command ends here.
std::optional<int> scanForOutput(const CommandLine& line, const OutputFile& output, Prefs& prefs, Platform platform,
                                 QTextStream& err, CliScan* scan);

// tollamere-cli scan DIR_OR_FILE... [--rate RATE|0] [--subfolders|--no-subfolders] [--irig] [--ltc]
//                   [--format FORMAT | --json] [--out FILE [--force]]
// Prints the clip table (six tab-separated columns, one shown clip a line), the shown clips as CSV
// or ALE, or the clip list with its hidden group members as JSON; --out writes it to a file whole,
// replacing one only with --force. Exit code 0, 1 when the scan did not load cleanly or the file
// could not be written, 2 for a bad call.
int runScanCommand(const QStringList& args, const AppContext& ctx, QTextStream& out, QTextStream& err);
