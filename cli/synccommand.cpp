#include "cli/synccommand.h"

#include "cli/clisettings.h"
#include "cli/formatchoices.h"
#include "cli/outputfile.h"
#include "cli/runtoend.h"
#include "cli/scancommand.h"
#include "cliplist/clipexport.h"
#include "render/conformrun.h"
#include "sync/pairedsound.h"
#include "sync/syncexport.h"
#include "sync/syncrun.h"
#include "sync/syncsettings.h"
#include "timeline/conformplan.h"
#include "timeline/timelineformat.h"

#include <QFileInfo>

namespace {

QString usage()
{
    return QStringLiteral("usage: tollamere-cli sync DIR_OR_FILE... [--rate RATE] [--no-waveform]\n"
                          "       [--format %1] [--takes|--no-takes] [--conform DIR]\n"
                          "       [--out FILE [--force]]")
        .arg(syncFormatNames());
}

// The paired shoot as a timeline file, named after the first source, its conformed copies
// written first; the camera clips it cannot place are named on err. A signal that ended the
// copies goes to `stopSignal`.
Result<QByteArray> timelineOf(const QVector<ClipItem>& clips, const SyncResult& result, const TimelineSettings& settings,
                              const QString& ffmpeg, TimelineFormat format, QTextStream& err, int* stopSignal)
{
    const auto timeline = buildTimeline(withPlacedStarts(clips, result.placed), result.pairs, settings);
    if (!timeline)
        return timeline.failure();
    if (const auto notice = leftOutNotice(timeline.value()))
        err << *notice << "\n";
    if (!timeline->conformCopies.isEmpty()) {
        ConformRun run;
        RunOutcome outcome = RunOutcome::finished();
        *stopSignal = runToEnd(run, &ConformRun::finished, &outcome, [&] { run.start(timeline->conformCopies, ffmpeg); });
        if (!outcome.isFinished())
            return Failure{FailureKind::ToolFailed, outcome.reason()};
        err << conformedNotice(timeline->conformCopies) << "\n";
    }
    return writeTimeline(timeline.value(), format);
}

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
        QStringLiteral("sync"), usage(),
        QStringLiteral("Scans like scan, pairs each camera clip with the recordings of the same day whose time spans\n"
                       "overlap it, and checks each pair by its waveform: one row per pair (camera, sound, their\n"
                       "starts, the recording's sample at the camera's first frame by timecode and by waveform,\n"
                       "the confidence, and the verdict: confirmed, corrected, unconfirmed or waveform only)."));
    line.add({QStringLiteral("rate"),
              QStringLiteral("Frame rate of the list: one of %1, or 0 for each clip's own.").arg(FrameRate::menuRateList()),
              QStringLiteral("RATE")});
    line.add({QStringLiteral("no-waveform"), QStringLiteral("Pair by timecode alone.")});
    line.add({QStringLiteral("format"),
              QStringLiteral("%1: one row a pair (tsv by default);\nor a timeline of the synced clips: %2.")
                  .arg(formatChoices(kClipListFormats), formatHelp(kTimelineFormats)),
              QStringLiteral("FORMAT")});
    line.add(
        {QStringLiteral("takes"), QStringLiteral("In a timeline, the cameras of a take as one multicam clip (the default).")});
    line.add({QStringLiteral("no-takes"), QStringLiteral("In a timeline, each camera clip synced on its own.")});
    line.add({QStringLiteral("conform"),
              QStringLiteral("Write a copy of each recording that drifts from its camera by more than a\n"
                             "quarter of a frame, played at the camera's clock, into DIR; the timeline\n"
                             "links the copies."),
              QStringLiteral("DIR")});
    OutputFile output;
    OutputFile::addOptions(line);
    if (const auto code = line.parse(args, out, err))
        return *code;
    Prefs prefs;
    loadSettingsQuietly(prefs, ctx);
    bool waveform = true;
    ExportFormat format = ExportFormat::Tsv;
    std::optional<TimelineFormat> timelineFormat;
    QString conformFolder;
    for (const CommandLine::Given& given : line.given()) {
        bool taken = false;
        if (given.name == QLatin1String("rate")) {
            if (const auto problem = applyScanOption(given, prefs, &taken))
                return line.complain(err, *problem);
        } else if (given.name == QLatin1String("no-waveform")) {
            waveform = false;
        } else if (given.name == QLatin1String("conform")) {
            conformFolder = QFileInfo(given.value).absoluteFilePath();
        } else if (given.name == QLatin1String("takes") || given.name == QLatin1String("no-takes")) {
            prefs.set(setting::timelineTakes, given.name == QLatin1String("takes"));
        } else if (given.name == QLatin1String("format")) {
            const ClipListFormat* asked = formatNamed(kClipListFormats, given.value);
            const TimelineFileFormat* timeline = formatNamed(kTimelineFormats, given.value);
            if (!asked && !timeline)
                return line.complain(err, QStringLiteral("unknown format \"%1\" (%2)").arg(given.value, syncFormatChoices()));
            timelineFormat = timeline ? std::optional<TimelineFormat>(timeline->format) : std::nullopt;
            if (asked)
                format = asked->format;
        } else {
            output.take(given);
        }
    }
    if (line.positional().isEmpty())
        return line.complain(err, QStringLiteral("no source given"));
    if (!conformFolder.isEmpty() && !timelineFormat)
        return line.complain(err,
                             QStringLiteral("--conform goes with a timeline format (%1)").arg(formatChoices(kTimelineFormats)));
    CliScan scan;
    if (const auto code = scanForOutput(line, output, prefs, ctx.platform(), err, &scan))
        return *code;
    const QVector<ClipItem>& clips = scan.result.clips;

    SyncSettings settings = syncSettingsFrom(prefs);
    settings.waveform = waveform;
    const CliSync synced = runCliSync(clips, settings, err);
    if (synced.stopSignal)
        return 128 + synced.stopSignal;
    const SyncResult& result = synced.result;

    const FrameRate listRate = FrameRate::fromSetting(prefs.get(setting::colorsystem));
    TimelineSettings timelineSettings = timelineSettingsFrom(prefs, line.positional().first());
    timelineSettings.conformFolder = conformFolder;
    int conformSignal = 0;
    const auto exported = timelineFormat
        ? timelineOf(clips, result, timelineSettings, settings.ffmpeg, *timelineFormat, err, &conformSignal)
        : exportPairs(result.pairs, clips, listRate, format);
    if (conformSignal)
        return 128 + conformSignal;
    if (!exported) {
        err << withRateAdvice(exported.failure(), QString::fromLatin1(kChooseRateWithOption)) << "\n";
        return 1;
    }
    if (!output.write(exported.value(), out, err))
        return 1;
    return scan.clean && result.problems.isEmpty() ? 0 : 1;
}
