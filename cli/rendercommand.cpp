#include "cli/rendercommand.h"

#include "base/signalwatcher.h"

#include "cli/clisettings.h"
#include "cli/commandline.h"
#include "cli/scancommand.h"
#include "cli/synccommand.h"
#include "render/outputownership.h"
#include "render/renderchecks.h"
#include "render/renderjobs.h"
#include "render/renderrun.h"
#include "sync/pairedsound.h"
#include "sync/syncsettings.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QThread>

#include <csignal>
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
      "       [--retain-subfolders|--no-retain-subfolders] [--test] [--paired-sound] [-j N] [--dry-run] [--force]";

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
    if (given.name == QLatin1String("j") || given.name == QLatin1String("jobs")) {
        bool number = false;
        const int jobs = given.value.toInt(&number);
        if (!number || jobs < 1 || jobs > 64)
            return QStringLiteral("-j takes a whole number of clips from 1 to 64");
        prefs.set(setting::parallelRenders, QString::number(jobs));
        return std::nullopt;
    }
    const QString& arg = given.name;
    const QString& value = given.value;
    bool ok = true;
    if (arg == QLatin1String("out")) {
        *outDir = value;
    } else if (arg == QLatin1String("codec")) {
        if (value.compare(QLatin1String("aac"), Qt::CaseInsensitive) && value.compare(QLatin1String("mp3"), Qt::CaseInsensitive))
            return QStringLiteral("--codec takes aac or mp3");
        prefs.set(setting::acodec, value.toUpper());
    } else if (arg == QLatin1String("video") || arg == QLatin1String("no-video")) {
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
        prefs.set(setting::gain, true);
        prefs.set(setting::gainVol, db);
    } else if (arg == QLatin1String("no-gain")) {
        prefs.set(setting::gain, false);
    } else if (arg == QLatin1String("channels")) {
        QVector<bool> patch(16, false);
        for (const QString& part : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const int channel = part.trimmed().toInt(&ok);
            if (!ok || channel < 1 || channel > 16)
                return QStringLiteral("--channels takes channel numbers from 1 to 16, such as 1,2");
            patch[channel - 1] = true;
        }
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
    return std::nullopt;
}

QString bar(double fraction)
{
    const int filled = qBound(0, int(fraction * 30), 30);
    return QLatin1Char('[') + QString(filled, QLatin1Char('#')) + QString(30 - filled, QLatin1Char('.')) + QLatin1Char(']')
        + QStringLiteral(" %1%").arg(int(fraction * 100), 3);
}

} // namespace

QString shellLine(const QString& program, const QStringList& args)
{
    QStringList words;
    for (const QString& word : QStringList{program} + args) {
        QString quoted = word;
        quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
        words << QLatin1Char('\'') + quoted + QLatin1Char('\'');
    }
    return words.join(QLatin1Char(' '));
}

int runRenderCommand(const QStringList& args, const AppContext& ctx, QTextStream& out, QTextStream& err)
{
    CommandLine line(
        QStringLiteral("render"), QString::fromLatin1(kUsage),
        QStringLiteral("Scans like scan and renders every shown clip with the window's FFmpeg commands: a progress\n"
                       "bar per clip on standard error, a summary on standard output. Options default to the stored\n"
                       "settings, which it never changes."));
    addScanOptions(line);
    addRenderOptions(line);
    if (const auto code = line.parse(args, out, err))
        return *code;
    Prefs prefs;
    loadSettingsQuietly(prefs, ctx);
    QString outDir;
    bool dryRun = false;
    bool force = false;
    for (const CommandLine::Given& given : line.given()) {
        if (given.name == QLatin1String("force")) {
            force = true;
            continue;
        }
        bool taken = false;
        auto problem = applyScanOption(given, prefs, &taken);
        if (!taken)
            problem = applyRenderOption(given, prefs, &outDir, &dryRun);
        if (problem)
            return line.complain(err, *problem);
    }
    if (line.positional().isEmpty())
        return line.complain(err, QStringLiteral("no source given"));
    if (outDir.isEmpty())
        return line.complain(err, QStringLiteral("--out DIR is required"));
    auto complain = [&](const QString& text) {
        err << text << "\n";
        err.flush();
        return 1;
    };

    const CliScan scan = runCliScan(line.positional(), prefs, ctx.platform(), err);
    if (scan.stopSignal)
        return 128 + scan.stopSignal;
    if (scan.result.outcome == ScanResult::Outcome::Refused)
        return 1;
    QVector<ClipItem> todolist = scan.result.clips;
    // Camera clips rendered from their recordings: pair the shoot first.
    QHash<QString, PairedSound> paired;
    if (prefs.get(setting::pairedSound)) {
        const auto synced = runCliSync(todolist, syncSettingsFrom(prefs), err);
        if (synced.stopSignal)
            return 128 + synced.stopSignal;
        todolist = withPlacedStarts(todolist, synced.result.placed);
        paired = pairedSounds(synced.result.pairs, todolist);
        if (const auto notice = ownSoundNotice(todolist, paired))
            out << *notice << "\n";
    }
    const QString font = ctx.resource(QStringLiteral("courbd.ttf"));
    if (const auto refusal = RenderRun::checkClips(todolist, renderSettingsFrom(prefs, ctx.platform()),
                                                   prefs.get(setting::huntirig), font, complain))
        return complain(refusal->message);
    prefs.set(setting::lastloc, QDir(outDir).absolutePath());
    RenderSettings settings = renderSettingsFrom(prefs, ctx.platform());
    settings.pairedSounds = paired;
    if (const auto clash = RenderRun::checkOutputs(todolist, settings))
        return complain(clash->message);
    // Files Tollamere did not make are replaced only when asked to: their clips fail otherwise.
    if (!force && !dryRun)
        settings.keepOutputs = foreignOutputs(todolist, settings);

    if (dryRun) {
        bool allBuilt = true;
        for (const ClipItem& clip : runClips(todolist)) {
            const auto cmd = buildRenderCommand(clip, settings, font);
            if (cmd) {
                out << shellLine(settings.ffmpeg, cmd->args) << "\n";
            } else {
                allBuilt = false;
                err << clip.fn << ": " << cmd.error() << "\n";
            }
        }
        return scan.clean && allBuilt ? 0 : 1;
    }

#ifdef Q_OS_WIN
    const bool terminal = _isatty(_fileno(stderr));
#else
    const bool terminal = isatty(STDERR_FILENO);
#endif
    const int jobs = renderJobs(prefs.get(setting::parallelRenders), QThread::idealThreadCount());
    const int todolistTotal = int(runClips(todolist).size());
    RenderRun run;
    QEventLoop loop;
    double shownFraction = -1;
    RenderSummary summary;
    // One clip at a time: one bar that fills. Several: a line for each running clip and a total,
    // redrawn in place.
    QMap<QString, double> board; // by full path: two folders may hold one name
    int boardLines = 0;
    int finished = 0;
    const auto clearBoard = [&] {
        if (boardLines > 0)
            err << "\x1b[" << boardLines << "A\r\x1b[J";
        boardLines = 0;
    };
    const auto drawBoard = [&] {
        clearBoard();
        for (auto it = board.cbegin(); it != board.cend(); ++it)
            err << bar(it.value()) << " " << QFileInfo(it.key()).fileName() << "\n";
        err << "total: " << finished << " of " << todolistTotal << " clips\n";
        boardLines = int(board.size()) + 1;
        err.flush();
    };
    QObject::connect(&run, &RenderRun::clipStarted, &loop, [&](const ClipItem& clip) {
        shownFraction = -1;
        board[clip.fullpath] = 0;
        if (terminal && jobs > 1)
            drawBoard();
    });
    QObject::connect(&run, &RenderRun::progress, &loop, [&](const ClipItem& clip, double, double fraction) {
        if (!terminal || clip.lengthSeconds <= 0)
            return;
        if (jobs > 1) {
            if (fraction - board.value(clip.fullpath) >= 0.01) {
                board[clip.fullpath] = fraction;
                drawBoard();
            }
            return;
        }
        if (fraction - shownFraction < 0.01)
            return;
        shownFraction = fraction;
        err << "\r" << bar(fraction) << " " << clip.fn;
        err.flush();
    });
    QObject::connect(&run, &RenderRun::clipFinished, &loop, [&](const ClipItem& clip, ClipOutcome outcome) {
        board.remove(clip.fullpath);
        ++finished;
        if (terminal && jobs > 1)
            clearBoard();
        else if (terminal)
            err << "\r";
        const QString mark = outcome == ClipOutcome::Rendered ? bar(1.0)
            : outcome == ClipOutcome::Stopped                 ? QStringLiteral("[stopped]")
                                                              : QStringLiteral("[failed]");
        err << mark << " " << clip.fn << "\n";
        if (terminal && jobs > 1)
            drawBoard();
        err.flush();
    });
    QObject::connect(&run, &RenderRun::runFinished, &loop, [&](const RenderSummary& ended) {
        summary = ended;
        loop.quit();
    });
    // SIGINT and SIGTERM stop the run as the window's Stop does: no partial file stays behind.
    int stopSignal = 0;
    SignalWatcher watcher({SIGINT, SIGTERM});
    QObject::connect(&watcher, &SignalWatcher::received, &loop, [&](int signal) {
        stopSignal = signal;
        run.stop(signal == SIGINT ? QStringLiteral("interrupted (SIGINT)") : QStringLiteral("terminated (SIGTERM)"));
    });
    run.start(todolist, settings, font, jobs);
    // A run whose output folder cannot be made has ended already.
    if (run.running())
        loop.exec();

    if (!summary.failedFolder.isEmpty())
        complain(QString::fromLatin1(kFolderFailed) + QStringLiteral(" (%1)").arg(summary.failedFolder));
    out << "rendered " << summary.rendered << " of " << summary.total << " clips into " << prefs.get(setting::lastloc) << "\n";
    if (summary.stopped)
        out << "stopped; not rendered: " << summary.notRendered.join(QStringLiteral(", ")) << "\n";
    out.flush();
    if (const auto report = summary.failureReport())
        complain(*report);
    if (summary.stopped)
        return 128 + stopSignal;
    return summary.failedFolder.isEmpty() && summary.rendered == summary.total && scan.clean ? 0 : 1;
}
