/*
 * Scans the sources, pairs camera clips with sound recordings and exports one row per pair. The
 * scan and the output checks come from scanForOutput; its clip list goes to runCliSync, and the
 * pairs found are exported together with that same list. Problems go to standard error as text and
 * the rows to the output, so the two do not mix. A stop signal in either the scan or the pairing
 * ends the command before anything is exported.
 */
#include "cli/synccommand.h"

#include "cli/clisettings.h"
#include "cli/outputfile.h"
#include "cli/runtoend.h"
#include "cli/scancommand.h"
#include "cliplist/clipexport.h"
#include "sync/syncexport.h"
#include "sync/syncrun.h"
#include "sync/syncsettings.h"

namespace {

const char* const kUsage = "usage: tollamere-cli sync DIR_OR_FILE... [--rate RATE] [--no-waveform] [--format tsv|csv|ale|json]\n"
                           "       [--out FILE [--force]]";

} // namespace

// Waits for the pairing to end, then prints its problems and one message for the clips left
// without a partner. The stop signal is passed on for the caller to act on.
CliSync runCliSync(const QVector<ClipItem>& clips, const SyncSettings& settings, QTextStream& err)
{
    SyncRun run;
    CliSync synced;
    synced.stopSignal = runToEnd(run, &SyncRun::finished, &synced.result, [&] { run.start(clips, settings); });
    for (const QString& problem : synced.result.problems)
        err << problem << "\n";
    if (!synced.result.unpaired.isEmpty())
        err << unpairedMessage(synced.result.unpaired) << "\n";
    err.flush();
    return synced;
}

int runSyncCommand(const QStringList& args, const AppContext& ctx, QTextStream& out, QTextStream& err)
{
    CommandLine line(
        QStringLiteral("sync"), QString::fromLatin1(kUsage),
        QStringLiteral("Scans like scan, pairs each camera clip with the recordings of the same day whose time spans\n"
                       "overlap it, and checks each pair by its waveform: one row per pair (camera, sound, their\n"
                       "starts, the recording's sample at the camera's first frame by timecode and by waveform,\n"
                       "the confidence, and the verdict: confirmed, corrected, unconfirmed or waveform only)."));
    // The only scan option declared here; subfolders, IRIG and LTC follow the stored settings.
    line.add({QStringLiteral("rate"),
              QStringLiteral("Frame rate of the list: one of %1, or 0 for each clip's own.").arg(FrameRate::menuRateList()),
              QStringLiteral("RATE")});
    line.add({QStringLiteral("no-waveform"), QStringLiteral("Pair by timecode alone.")});
    line.add({QStringLiteral("format"), QStringLiteral("tsv (the default), csv, ale (Avid Log Exchange) or json."),
              QStringLiteral("FORMAT")});
    OutputFile output;
    OutputFile::addOptions(line);
    if (const auto code = line.parse(args, out, err))
        return *code;
    Prefs prefs;
    loadSettingsQuietly(prefs, ctx);
    bool waveform = true;
    ExportFormat format = ExportFormat::Tsv;
    for (const CommandLine::Given& given : line.given()) {
        // applyScanOption requires this, but it is not read: the name is already known to be its
        // own.
        bool taken = false;
        if (given.name == QLatin1String("rate")) {
            if (const auto problem = applyScanOption(given, prefs, &taken))
                return line.complain(err, *problem);
        } else if (given.name == QLatin1String("no-waveform")) {
            waveform = false;
        } else if (given.name == QLatin1String("format")) {
            const auto asked = exportFormatNamed(given.value);
            if (!asked)
                return line.complain(err, QStringLiteral("unknown format \"%1\" (tsv, csv, ale or json)").arg(given.value));
            // A repeated --format replaces the earlier one, whereas the scan command refuses two
            // that differ.
            format = *asked;
        } else {
            // Only the options added by OutputFile can reach this branch, so the answer is not
            // needed.
            output.take(given);
        }
    }
    if (line.positional().isEmpty())
        return line.complain(err, QStringLiteral("no source given"));
    CliScan scan;
    if (const auto code = scanForOutput(line, output, prefs, ctx.platform(), err, &scan))
        return *code;
    const QVector<ClipItem>& clips = scan.result.clips;

    SyncSettings settings = syncSettingsFrom(prefs);
    // Set in either case, so the waveform check is on unless --no-waveform is given, whatever
    // syncSettingsFrom put there.
    settings.waveform = waveform;
    const CliSync synced = runCliSync(clips, settings, err);
    // The problems found up to the signal have been printed by now, but the pairs are dropped.
    if (synced.stopSignal)
        return 128 + synced.stopSignal;
    const SyncResult& result = synced.result;

    const auto exported = exportPairs(result.pairs, clips, FrameRate::fromSetting(prefs.get(setting::colorsystem)), format);
    if (!exported) {
        err << exported.error() << "\n";
        return 1;
    }
    if (!output.write(exported.value(), out, err))
        return 1;
    // Problems in the pairing lead to 1; clips without a partner are reported but do not change
    // the exit code.
    return scan.clean && result.problems.isEmpty() ? 0 : 1;
}
