#include "cli/rendercommand.h"

#include "cli/clisettings.h"
#include "cli/commandline.h"
#include "cli/renderboard.h"
#include "cli/runtoend.h"
#include "cli/scancommand.h"
#include "cli/synccommand.h"
#include "render/channelpatch.h"
#include "render/outputownership.h"
#include "render/renderchecks.h"
#include "render/renderjobs.h"
#include "render/renderplan.h"
#include "render/renderrun.h"
#include "sync/pairedsound.h"
#include "sync/syncsettings.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <cstdio>
#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

const char* const kUsage
    = "usage: tollamere-cli render SRC... --out DIR [--rate RATE|0] [--subfolders|--no-subfolders] [--irig] [--ltc]\n"
      "       [--codec aac|mp3] [--video|--no-video] [--burn-in|--no-burn-in] [--font-size N] [--size WxH|original]\n"
      "       [--gain DB|--no-gain] [--channels N,N,...] [--reversed|--no-reversed]\n"
      "       [--retain-subfolders|--no-retain-subfolders] [--test] [--paired-sound] [--available-channels] [-j N] [--dry-run]\n"
      "       [--force]";

void addRenderOptions(CommandLine& line)
{
    line.add({QStringLiteral("out"), QStringLiteral("The output folder (required)."), QStringLiteral("DIR")});
    line.add({QStringLiteral("codec"), QStringLiteral("Audio codec of the transcription files: aac or mp3."),
              QStringLiteral("CODEC")});
    line.add({QStringLiteral("video"), QStringLiteral("Render an H.264 .mov of the source picture.")});
    line.add({QStringLiteral("no-video"), QStringLiteral("Render audio files.")});
    line.add({QStringLiteral("burn-in"), QStringLiteral("Burn the running timecode into a .mov.")});
    line.add({QStringLiteral("no-burn-in"), QStringLiteral("No burnt-in timecode.")});
    line.add({QStringLiteral("font-size"), QStringLiteral("Size of the burnt-in timecode, 16 to 120."), QStringLiteral("N")});
    line.add(
        {QStringLiteral("size"), QStringLiteral("Picture size of a .mov: WIDTHxHEIGHT or original."), QStringLiteral("WxH")});
    line.add({QStringLiteral("gain"), QStringLiteral("Raise the audio by DB decibels, -10 to 30."), QStringLiteral("DB")});
    line.add({QStringLiteral("no-gain"), QStringLiteral("Leave the audio level as it is.")});
    line.add({QStringLiteral("channels"), QStringLiteral("The input channels to mix, such as 1,2."), QStringLiteral("N,N,...")});
    line.add({QStringLiteral("reversed"), QStringLiteral("Count the channel boxes from the last channel.")});
    line.add({QStringLiteral("no-reversed"), QStringLiteral("Count the channel boxes from the first channel.")});
    line.add({QStringLiteral("retain-subfolders"), QStringLiteral("Keep the source subfolders below the output folder.")});
    line.add({QStringLiteral("no-retain-subfolders"), QStringLiteral("Put every file straight into the output folder.")});
    line.add({QStringLiteral("test"), QStringLiteral("Render 15 seconds a clip.")});
    line.add({QStringLiteral("paired-sound"),
              QStringLiteral("Make a camera clip's audio file from its paired recording (see sync).")});
    line.add({QStringLiteral("available-channels"),
              QStringLiteral("Render clips with fewer channels than the ticked ones from those they have (without\n"
                             "it, such clips fail).")});
    line.add(
        {QStringLiteral("dry-run"), QStringLiteral("Print each clip's FFmpeg command as a shell line instead of running it.")});
    line.add({QStringLiteral("force"), QStringLiteral("Replace existing output files that Tollamere did not make.")});
    line.add({{QStringLiteral("j"), QStringLiteral("jobs")},
              QStringLiteral("Render N clips at a time (default: the Parallel renders setting)."),
              QStringLiteral("N")});
}

// Applies one render option to the settings (in memory only); a bad one gives its complaint.
std::optional<QString> applyRenderOption(const CommandLine::Given& given, Prefs& prefs, QString* outDir, bool* dryRun)
{
    // The parser reports an option under the name that was typed, so both spellings are tested.
    if (given.name == QLatin1String("j") || given.name == QLatin1String("jobs")) {
        bool number = false;
        const int jobs = given.value.toInt(&number);
        if (!number || jobs < 1 || jobs > 64)
            return QStringLiteral("-j takes a whole number of clips from 1 to 64");
        // Kept as text in the settings; runRenderCommand reads it back from there, so -j and the
        // stored value take the same path.
        prefs.set(setting::parallelRenders, QString::number(jobs));
        return std::nullopt;
    }
    const QString& arg = given.name;
    const QString& value = given.value;
    bool ok = true;
    if (arg == QLatin1String("out")) {
        *outDir = value;
    } else if (arg == QLatin1String("codec")) {
        // compare gives 0 for a match, so the condition holds only when the value is neither of
        // the two. Case does not matter: "aac" and "Aac" are both stored as "AAC".
        if (value.compare(QLatin1String("aac"), Qt::CaseInsensitive) && value.compare(QLatin1String("mp3"), Qt::CaseInsensitive))
            return QStringLiteral("--codec takes aac or mp3");
        prefs.set(setting::acodec, value.toUpper());
    } else if (arg == QLatin1String("video") || arg == QLatin1String("no-video")) {
        // The pair shares one branch: the positive name stores true, its "no-" form false.
        prefs.set(setting::videoOut, arg == QLatin1String("video"));
    } else if (arg == QLatin1String("burn-in") || arg == QLatin1String("no-burn-in")) {
        prefs.set(setting::burnIn, arg == QLatin1String("burn-in"));
    } else if (arg == QLatin1String("font-size")) {
        const int size = value.toInt(&ok);
        if (!ok || size < 16 || size > 120)
            return QStringLiteral("--font-size takes a whole number from 16 to 120");
        prefs.set(setting::fontsize, size);
    } else if (arg == QLatin1String("size")) {
        if (!settingcheck::videoSize(value))
            return QStringLiteral("--size takes WIDTHxHEIGHT or original");
        prefs.set(setting::videoRes, value);
    } else if (arg == QLatin1String("gain")) {
        const int db = value.toInt(&ok);
        if (!ok || db < -10 || db > 30)
            return QStringLiteral("--gain takes a whole number of dB from -10 to 30");
        // Naming a level also switches the gain on; otherwise "--gain 6" would have no effect
        // where the stored setting has it off.
        prefs.set(setting::gain, true);
        prefs.set(setting::gainVol, db);
    } else if (arg == QLatin1String("no-gain")) {
        prefs.set(setting::gain, false);
    } else if (arg == QLatin1String("channels")) {
        // Starts with all 16 channels off, so the option replaces the stored selection instead of
        // adding to it. "1,2" leaves only places 0 and 1 true.
        QVector<bool> patch(16, false);
        for (const QString& part : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const int channel = part.trimmed().toInt(&ok);
            if (!ok || channel < 1 || channel > 16)
                return QStringLiteral("--channels takes channel numbers from 1 to 16, such as 1,2");
            patch[channel - 1] = true;
        }
        // Runs only after every part has passed its check, so a bad number changes no channel.
        // setPatch counts from 1 and the lists from 0, and channels that already match are left
        // alone.
        for (int c = 1; c <= 16; ++c) {
            if (prefs.patchlist()[c - 1] != patch[c - 1])
                prefs.setPatch(c, patch[c - 1]);
        }
    } else if (arg == QLatin1String("reversed") || arg == QLatin1String("no-reversed")) {
        prefs.set(setting::reversedpatch, arg == QLatin1String("reversed"));
    } else if (arg == QLatin1String("retain-subfolders") || arg == QLatin1String("no-retain-subfolders")) {
        prefs.set(setting::retainSub, arg == QLatin1String("retain-subfolders"));
    } else if (arg == QLatin1String("test")) {
        prefs.set(setting::testmodus, true);
    } else if (arg == QLatin1String("paired-sound")) {
        prefs.set(setting::pairedSound, true);
    } else if (arg == QLatin1String("dry-run")) {
        *dryRun = true;
    }
    // A name without a branch above is accepted silently. That is enough here because the parser
    // has already turned away options that were never registered.
    return std::nullopt;
}

} // namespace

QString shellLine(const QString& program, const QStringList& args)
{
    QStringList words;
    for (const QString& word : QStringList{program} + args) {
        QString quoted = word;
        // Inside single quotes a POSIX shell treats only the quote itself as special, so each one
        // closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
        // Every word is quoted, so spaces, dollar signs and empty arguments survive as well.
        quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
        words << QLatin1Char('\'') + quoted + QLatin1Char('\'');
    }
    return words.join(QLatin1Char(' '));
}

namespace {

// A render call as given: the settings with its options applied (in memory), the output folder,
// and whether to print the commands or replace foreign files.
struct RenderCall {
    Prefs prefs;
    QStringList sources;
    QString outDir;
    bool dryRun = false;
    bool force = false;
    bool availableChannels = false;
};

// Reads the call; an exit code when it ends here (help, a bad call).
std::optional<int> readRenderCall(const QStringList& args, const AppContext& ctx, QTextStream& out, QTextStream& err,
                                  RenderCall* call)
{
    CommandLine line(
        QStringLiteral("render"), QString::fromLatin1(kUsage),
        QStringLiteral("Scans like scan and renders every shown clip with the window's FFmpeg commands: a progress\n"
                       "bar per clip on standard error, a summary on standard output. Options default to the stored\n"
                       "settings, which it never changes."));
    addScanOptions(line);
    addRenderOptions(line);
    if (const auto code = line.parse(args, out, err))
        return code;
    loadSettingsQuietly(call->prefs, ctx);
    for (const CommandLine::Given& given : line.given()) {
        if (given.name == QLatin1String("force") || given.name == QLatin1String("available-channels")) {
            (given.name == QLatin1String("force") ? call->force : call->availableChannels) = true;
            continue;
        }
        bool taken = false;
        auto problem = applyScanOption(given, call->prefs, &taken);
        if (!taken)
            problem = applyRenderOption(given, call->prefs, &call->outDir, &call->dryRun);
        if (problem)
            return line.complain(err, *problem);
    }
    call->sources = line.positional();
    if (call->sources.isEmpty())
        return line.complain(err, QStringLiteral("no source given"));
    if (call->outDir.isEmpty())
        return line.complain(err, QStringLiteral("--out DIR is required"));
    return std::nullopt;
}

// For problems met while working, not for a badly formed call: no usage is printed, and the result
// is 1, where CommandLine::complain gives 2. Callers may return it directly or ignore it when the
// text is only a notice.
int complainWith(QTextStream& err, const QString& text)
{
    err << text << "\n";
    err.flush();
    return 1;
}

// Prints each clip's FFmpeg command as a shell runs it; false when a clip has none.
bool printCommands(const QVector<ClipItem>& todolist, const RenderSettings& settings, const QString& font, QTextStream& out,
                   QTextStream& err)
{
    // A clip without a command is reported and the loop goes on, so the remaining lines still
    // print; the failure shows in the return value.
    bool allBuilt = true;
    for (const ClipItem& clip : runClips(todolist)) {
        const auto cmd = buildRenderCommand(clip, settings, font);
        if (cmd) {
            // Commands go to standard output and reasons to standard error, so redirected output
            // holds nothing but shell lines.
            out << shellLine(settings.ffmpeg, cmd->args) << "\n";
        } else {
            allBuilt = false;
            err << clip.fn << ": " << cmd.error() << "\n";
        }
    }
    return allBuilt;
}

// Decides whether the board may redraw in place. With standard error redirected to a file, the
// escape codes would end up in it as text.
bool stderrIsTerminal()
{
#ifdef Q_OS_WIN
    return _isatty(_fileno(stderr));
#else
    return isatty(STDERR_FILENO);
#endif
}

// Renders the list to its end, showing each clip on standard error; SIGINT and SIGTERM stop it.
struct Rendered {
    RenderSummary summary;
    // Zero when no signal came; otherwise its number, from which the caller forms the exit code.
    int stopSignal = 0;
};
Rendered renderToEnd(const QVector<ClipItem>& todolist, const RenderSettings& settings, const QString& font, int jobs,
                     QTextStream& err)
{
    RenderRun run;
    // The handlers below hold the board by reference, so it has to outlive the run; runToEnd does
    // its work before this function returns. Its total counts runClips, the same selection
    // printCommands walks.
    RenderBoard board(err, stderrIsTerminal(), jobs, int(runClips(todolist).size()));
    // Connected before the run starts, so the first clip's start is not missed.
    QObject::connect(&run, &RenderRun::clipStarted, [&](const ClipItem& clip) { board.started(clip); });
    QObject::connect(&run, &RenderRun::clipProgress,
                     [&](const ClipItem& clip, double, double fraction) { board.progressed(clip, fraction); });
    QObject::connect(&run, &RenderRun::clipFinished, [&](const ClipItem& clip, RenderState state) { board.ended(clip, state); });
    Rendered rendered;
    // start is passed as a function rather than called here, which leaves it to runToEnd when the
    // run begins. The summary is filled through the pointer.
    rendered.stopSignal
        = runToEnd(run, &RenderRun::finished, &rendered.summary, [&] { run.start(todolist, settings, font, jobs); });
    return rendered;
}

} // namespace

int runRenderCommand(const QStringList& args, const AppContext& ctx, QTextStream& out, QTextStream& err)
{
    RenderCall call;
    if (const auto code = readRenderCall(args, ctx, out, err, &call))
        return *code;
    Prefs& prefs = call.prefs;
    const CliScan scan = runCliScan(call.sources, prefs, ctx.platform(), err);
    if (scan.stopSignal)
        return 128 + scan.stopSignal;
    QVector<ClipItem> todolist = scan.result.clips;
    RenderSettings settings = renderSettingsFrom(prefs, ctx.platform());
    settings.probeWorker = probeWorkerIn(QCoreApplication::applicationDirPath());
    // Camera clips rendered from their recordings: pair the shoot first.
    if (settings.pairedSound) {
        const auto synced = runCliSync(todolist, syncSettingsFrom(prefs), err);
        if (synced.stopSignal)
            return 128 + synced.stopSignal;
        todolist = withPlacedStarts(todolist, synced.result.placed);
        settings.pairedSounds = pairedSounds(synced.result.pairs, todolist);
        if (const auto notice = ownSoundNotice(todolist, settings.pairedSounds))
            out << *notice << "\n";
    }
    const QString font = ctx.resource(QStringLiteral("courbd.ttf"));
    // Clips short of the ticked channels fail, or render from those they have; the rest go on.
    settings.shortChannels
        = call.availableChannels ? RenderSettings::ShortChannels::Available : RenderSettings::ShortChannels::Fail;
    if (const auto shortfall = patchShortfall(soundSources(todolist, settings), settings.patchlist))
        complainWith(err, *shortfall);
    RenderQuestions questions;
    questions.notice = [&](const QString& text) { complainWith(err, text); };
    questions.outputFolder = [&] { return QDir(call.outDir).absolutePath(); };
    // Files Tollamere did not make are replaced only when asked to: their clips fail otherwise.
    if (!call.force && !call.dryRun)
        questions.replaceForeign = [](const QStringList&) { return false; };
    const auto prepared = prepareRender(todolist, settings, prefs.get(setting::huntirig), font, questions);
    if (const auto* refusal = std::get_if<RunRefusal>(&prepared))
        return complainWith(err, refusal->message);
    settings = std::get<RenderSettings>(prepared);

    if (call.dryRun) {
        const bool allPrinted = printCommands(todolist, settings, font, out, err);
        return scan.clean && allPrinted ? 0 : 1;
    }

    const int jobs = renderJobs(prefs.get(setting::parallelRenders), usableCores());
    const Rendered rendered = renderToEnd(todolist, settings, font, jobs, err);
    const RenderSummary& summary = rendered.summary;
    if (summary.outcome.isFailed())
        complainWith(err, QString::fromLatin1(kFolderFailed) + QStringLiteral(" (%1)").arg(summary.failedFolder));
    out << "rendered " << summary.rendered << " of " << summary.total << " clips into " << settings.lastloc << "\n";
    if (summary.outcome.isCancelled())
        out << "stopped; not rendered: " << summary.notRendered.join(QStringLiteral(", ")) << "\n";
    if (const auto gaps = summary.uncoveredReport())
        out << *gaps << "\n";
    if (const auto mixes = summary.availableReport())
        out << *mixes << "\n";
    if (const auto silence = summary.silenceReport())
        out << *silence << "\n";
    out.flush();
    if (const auto report = summary.failureReport())
        complainWith(err, *report);
    if (summary.outcome.isCancelled())
        return 128 + rendered.stopSignal;
    return summary.outcome.isFinished() && summary.rendered == summary.total && scan.clean ? 0 : 1;
}
