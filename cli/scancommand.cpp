#include "cli/scancommand.h"

#include "cli/clisettings.h"
#include "cli/formatchoices.h"
#include "cli/outputfile.h"
#include "cli/runtoend.h"
#include "cliplist/clipexport.h"
#include "cliplist/cliptable.h"
#include "cliplist/scanrun.h"
#include "timecode/framerate.h"

#include <QCoreApplication>

namespace {

QString usage()
{
    return QStringLiteral(
               "usage: tollamere-cli scan DIR_OR_FILE... [--rate RATE|0] [--subfolders|--no-subfolders] [--irig] [--ltc]\n"
               "       [--format %1 | --json] [--out FILE [--force]]")
        .arg(scanFormatNames());
}

// A text may parse as a frame rate and still be refused, because the rate must also be one the
// menu offers.
bool isMenuRate(const QString& text)
{
    const auto rate = FrameRate::fromText(text);
    return rate && rate->isMenuRate();
}

} // namespace

const char* const kChooseRateWithOption = "Give the list's rate with --rate first.";

// Declares the options that applyScanOption carries out. The names must agree in both: one
// declared here alone would come back from there as not taken.
void addScanOptions(CommandLine& line)
{
    line.add({QStringLiteral("rate"),
              QStringLiteral("Frame rate of the list: one of %1, or 0 for each clip's own.").arg(FrameRate::menuRateList()),
              QStringLiteral("RATE")});
    line.add({QStringLiteral("subfolders"), QStringLiteral("Scan the folders below a source folder too.")});
    line.add({QStringLiteral("no-subfolders"), QStringLiteral("Scan only the source folders themselves.")});
    line.add({QStringLiteral("irig"), QStringLiteral("Take each clip's start from an IRIG-B signal on an audio channel.")});
    line.add({QStringLiteral("ltc"), QStringLiteral("Take each clip's start from LTC on any of its audio channels.")});
}

// Nothing returned can mean two things, and *taken tells them apart: true when the option was
// applied, false when it is for the caller to handle. A bad rate gives its complaint and leaves
// the settings unchanged.
std::optional<QString> applyScanOption(const CommandLine::Given& given, Prefs& prefs, bool* taken)
{
    *taken = true;
    if (given.name == QLatin1String("rate")) {
        if (!isMenuRate(given.value))
            return QStringLiteral("unknown rate \"%1\" (one of %2, or 0 for the clips' own)")
                .arg(given.value, FrameRate::menuRateList());
        prefs.set(setting::colorsystem, given.value);
    } else if (given.name == QLatin1String("subfolders") || given.name == QLatin1String("no-subfolders")) {
        prefs.set(setting::sourceSub, given.name == QLatin1String("subfolders"));
    } else if (given.name == QLatin1String("irig")) {
        // This and --ltc can only switch a search on; one that is on in the stored settings stays
        // on without the option.
        prefs.set(setting::huntirig, true);
    } else if (given.name == QLatin1String("ltc")) {
        prefs.set(setting::huntltc, true);
    } else {
        *taken = false;
    }
    return std::nullopt;
}

CliScan runCliScan(const QStringList& sources, Prefs& prefs, Platform platform, QTextStream& err)
{
    ScanRun run;
    CliScan scan;
    QObject::connect(&run, &ScanRun::sourceFolder, &run,
                     [&prefs](const QString& folder) { prefs.set(setting::lastinputloc, folder); });
    ScanSettings settings = scanSettingsFrom(prefs, platform);
    settings.probeWorker = probeWorkerIn(QCoreApplication::applicationDirPath());
    // SIGINT and SIGTERM end the scan and its outside programs, as they end a render.
    scan.stopSignal = runToEnd(run, &ScanRun::finished, &scan.result, [&] { run.start(sources, settings); });
    for (const QString& warning : scan.result.warnings)
        err << warning << "\n";
    err.flush();
    scan.clean = scan.result.outcome.isFinished() && scan.result.warnings.isEmpty();
    return scan;
}

std::optional<int> scanForOutput(const CommandLine& line, const OutputFile& output, Prefs& prefs, Platform platform,
                                 QTextStream& err, CliScan* scan)
{
    // Looks at the sources as named, before time is spent on a scan. The files inside a source
    // folder are known only afterwards, so the same check runs again on the scanned paths.
    if (const auto code = output.overwritesInput(line.positional(), err))
        return code;
    if (const auto code = output.refusal(line, err))
        return code;
    *scan = runCliScan(line.positional(), prefs, platform, err);
    // The shell convention for a command ended by a signal: SIGINT is 2 and gives 130, SIGTERM is
    // 15 and gives 143. Returning here keeps a list cut short from being exported.
    if (scan->stopSignal)
        return 128 + scan->stopSignal;
    QStringList scanned;
    for (const ClipItem& clip : scan->result.clips)
        scanned << clip.fullpath;
    return output.overwritesInput(scanned, err);
}

int runScanCommand(const QStringList& args, const AppContext& ctx, QTextStream& out, QTextStream& err)
{
    CommandLine line(QStringLiteral("scan"), usage(),
                     QStringLiteral("Scans like the window's \"Pick source folder\" and prints the clip table: one shown clip a\n"
                                    "line, six tab-separated columns (file name, start, duration, rate, channels, full path)."));
    addScanOptions(line);
    line.add({QStringLiteral("format"), QStringLiteral("%1; tsv by default.").arg(formatHelp(kClipListFormats)),
              QStringLiteral("FORMAT")});
    line.add({QStringLiteral("json"), QStringLiteral("The same as --format json.")});
    OutputFile output;
    OutputFile::addOptions(line);
    if (const auto code = line.parse(args, out, err))
        return *code;
    Prefs prefs;
    loadSettingsQuietly(prefs, ctx);
    std::optional<ExportFormat> format;
    for (const CommandLine::Given& given : line.given()) {
        bool taken = false;
        if (const auto problem = applyScanOption(given, prefs, &taken))
            return line.complain(err, *problem);
        if (taken || output.take(given))
            continue;
        std::optional<ExportFormat> asked;
        if (given.name == QLatin1String("json")) {
            asked = ExportFormat::Json;
        } else if (given.name == QLatin1String("format")) {
            const ClipListFormat* named = formatNamed(kClipListFormats, given.value);
            if (!named)
                return line.complain(
                    err, QStringLiteral("unknown format \"%1\" (%2)").arg(given.value, formatChoices(kClipListFormats)));
            asked = named->format;
        }
        if (asked && format && *asked != *format)
            return line.complain(err, QStringLiteral("give one output format"));
        if (asked)
            format = asked;
    }
    if (line.positional().isEmpty())
        return line.complain(err, QStringLiteral("no source given"));
    CliScan scan;
    if (const auto code = scanForOutput(line, output, prefs, ctx.platform(), err, &scan))
        return *code;
    const QVector<ClipItem>& clips = scan.result.clips;
    const ExportFormat chosen = format.value_or(ExportFormat::Tsv);
    const auto exported = exportClipList(clips, FrameRate::fromSetting(prefs.get(setting::colorsystem)), chosen);
    if (!exported) {
        err << withRateAdvice(exported.failure(), QString::fromLatin1(kChooseRateWithOption)) << "\n";
        return 1;
    }
    // Standard output shows an empty list as it is; a file is made only of a list with clips.
    if (!output.path.isEmpty()) {
        if (const auto refusal = exportRefusal(clips)) {
            err << refusal->message << "\n";
            return 1;
        }
    }
    if (!output.write(exported.value(), out, err))
        return 1;
    return scan.clean ? 0 : 1;
}
