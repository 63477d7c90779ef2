/*
 * Turns a render command line into checked settings, a scanned clip list and a series of ffmpeg
 * runs, one clip at a time. The stored settings, the scan options and then the render options all
 * land in one Prefs held in memory, and the scan, the checks and the command builder read from it,
 * so the options have to be applied first. After the checks, a dry run prints the commands; a real
 * run starts the queue's clips in turn and waits in an event loop for each. Progress and
 * complaints go to standard error, the commands and the closing count to standard output.
 */
#include "cli/renderjob.h"

#include "cli/clisettings.h"
#include "cli/scancommand.h"
#include "cliplist/cliptable.h"
#include "render/renderchecks.h"
#include "render/renderqueue.h"

#include <QDir>
#include <QEventLoop>
#include <QRegularExpression>

#include <cstdio>
#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

const char* const kUsage =
    "usage: tollamere-cli render SRC... --out DIR [--rate RATE|0] [--subfolders|--no-subfolders] [--irig]\n"
    "       [--codec aac|mp3] [--video|--no-video] [--burn-in|--no-burn-in] [--font-size N] [--size WxH|original]\n"
    "       [--gain DB|--no-gain] [--channels N,N,...] [--reversed|--no-reversed]\n"
    "       [--retain-subfolders|--no-retain-subfolders] [--test] [--dry-run]";

// Options followed by a value. applyRenderOptions steps over the value by this list and
// parseScanOptions is handed the same one, so a new option with a value belongs here as well as in
// the chain of cases below.
const QStringList kWithValue = {"--out", "--codec", "--font-size", "--size", "--gain", "--channels"};

// Applies the render options to the settings (in memory only); a bad one gives its complaint.
QString applyRenderOptions(const QStringList& rest, Prefs& prefs, QString* outDir, bool* dryRun)
{
    for (int i = 0; i < rest.size(); ++i) {
        const QString& arg = rest[i];
        // QStringList::value() gives an empty string past the end instead of failing, so the
        // missing value can be reported just below. The next word is taken whatever it looks like,
        // which is how "--gain -6" keeps its minus sign.
        const QString value = kWithValue.contains(arg) ? rest.value(i + 1) : QString();
        if (kWithValue.contains(arg)) {
            if (i + 1 >= rest.size())
                return arg + QStringLiteral(" needs a value");
            // Steps past the value, which would otherwise be read as an option on the next turn.
            ++i;
        }
        bool ok = true;
        if (arg == QLatin1String("--out")) {
            *outDir = value;
        } else if (arg == QLatin1String("--codec")) {
            // compare() gives 0 for equal texts, so this is true when the value is neither of the
            // two. Case does not matter: "Aac" is accepted and stored as "AAC".
            if (value.compare(QLatin1String("aac"), Qt::CaseInsensitive) && value.compare(QLatin1String("mp3"), Qt::CaseInsensitive))
                return QStringLiteral("--codec takes aac or mp3");
            prefs.setText("acodec", value.toUpper());
        } else if (arg == QLatin1String("--video") || arg == QLatin1String("--no-video")) {
            prefs.setFlag("videoOut", arg == QLatin1String("--video"));
        } else if (arg == QLatin1String("--burn-in") || arg == QLatin1String("--no-burn-in")) {
            prefs.setFlag("burnIn", arg == QLatin1String("--burn-in"));
        } else if (arg == QLatin1String("--font-size")) {
            const int size = value.toInt(&ok);
            if (!ok || size < 16 || size > 120)
                return QStringLiteral("--font-size takes a whole number from 16 to 120");
            prefs.setText("fontsize", QString::number(size));
        } else if (arg == QLatin1String("--size")) {
            // Digits, a small x and digits, with nothing around them: "1920x1080" passes,
            // "1920X1080" and "1920x" do not.
            static const QRegularExpression size(QStringLiteral("^[0-9]+x[0-9]+$"));
            if (value != QLatin1String("original") && !size.match(value).hasMatch())
                return QStringLiteral("--size takes WIDTHxHEIGHT or original");
            prefs.setText("videoRes", value);
        } else if (arg == QLatin1String("--gain")) {
            const int db = value.toInt(&ok);
            if (!ok || db < -10 || db > 30)
                return QStringLiteral("--gain takes a whole number of dB from -10 to 30");
            // Giving a level also switches the gain on, so the later of --gain and --no-gain
            // decides. --no-gain leaves the stored level as it is.
            prefs.setFlag("gain", true);
            prefs.setText("gainVol", QString::number(db));
        } else if (arg == QLatin1String("--no-gain")) {
            prefs.setFlag("gain", false);
        } else if (arg == QLatin1String("--channels")) {
            // Starts with all channels off, so the list replaces the stored patch instead of
            // adding to it. Channels count from 1 and the vector from 0: "1,3" sets entries 0 and
            // 2. Empty parts are skipped and a repeated number changes nothing.
            QVector<bool> patch(16, false);
            for (const QString& part : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                const int channel = part.trimmed().toInt(&ok);
                if (!ok || channel < 1 || channel > 16)
                    return QStringLiteral("--channels takes channel numbers from 1 to 16, such as 1,2");
                patch[channel - 1] = true;
            }
            // Writes just the channels that differ from the stored patch. setPatch() is given the
            // number from 1, while patchlist() is indexed from 0.
            for (int c = 1; c <= 16; ++c) {
                if (prefs.patchlist()[c - 1] != patch[c - 1])
                    prefs.setPatch(c, patch[c - 1]);
            }
        } else if (arg == QLatin1String("--reversed") || arg == QLatin1String("--no-reversed")) {
            prefs.setFlag("reversedpatch", arg == QLatin1String("--reversed"));
        } else if (arg == QLatin1String("--retain-subfolders") || arg == QLatin1String("--no-retain-subfolders")) {
            prefs.setFlag("retainSub", arg == QLatin1String("--retain-subfolders"));
        } else if (arg == QLatin1String("--test")) {
            prefs.setFlag("testmodus", true);
        } else if (arg == QLatin1String("--dry-run")) {
            *dryRun = true;
        } else {
            return QStringLiteral("unknown option ") + arg;
        }
    }
    // Checked after the loop because --out may stand anywhere among the options; an empty value
    // counts as none.
    if (outDir->isEmpty())
        return QStringLiteral("--out DIR is required");
    return QString();
}

QString bar(double fraction)
{
    // The bounds keep both repeat counts from going negative. A fraction of 0.5 gives 15 hashes,
    // 15 dots and 50%; the number is padded to three places, so each bar has the same width and
    // covers the one before it.
    const int filled = qBound(0, int(fraction * 30), 30);
    return QLatin1Char('[') + QString(filled, QLatin1Char('#')) + QString(30 - filled, QLatin1Char('.')) + QLatin1Char(']')
        + QStringLiteral(" %1%").arg(int(fraction * 100), 3);
}

} // namespace

// Puts every word in single quotes, within which a POSIX shell changes nothing. A quote inside a
// word closes the quoting, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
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
    Prefs prefs;
    loadSettingsQuietly(prefs, ctx);
    const ScanOptions options = parseScanOptions(args, prefs, kWithValue);
    QString outDir;
    bool dryRun = false;
    QString problem = options.error;
    if (problem.isEmpty())
        problem = applyRenderOptions(options.rest, prefs, &outDir, &dryRun);
    if (!problem.isEmpty()) {
        err << "tollamere-cli render: " << problem << "\n" << kUsage << "\n";
        return 2;
    }
    // Returns 1 so that a check can print and leave in one statement; where the command goes on,
    // as for the test mode notice, the value is dropped.
    auto complain = [&](const QString& text) {
        err << text << "\n";
        err.flush();
        return 1;
    };

    const CliScan scan = runCliScan(options.sources, prefs, ctx.platform(), err);
    QVector<ClipItem> todolist = scan.result.clips;
    if (scan.result.outcome == ScanResult::Outcome::Refused)
        return 1;
    if (const auto shortfall = patchShortfall(todolist, prefs.patchlist()))
        return complain(*shortfall);
    if (prefs.flag("testmodus"))
        complain(QString::fromLatin1(kTestModeNotice));
    if (todolist.isEmpty())
        return complain(QString::fromLatin1(kNoClipsLoaded));

    // Has to be set before the render settings are made from prefs. The closing count reads the
    // absolute path back from here.
    prefs.setText("lastloc", QDir(outDir).absolutePath());
    const QString font = ctx.resource(QStringLiteral("courbd.ttf"));
    const RenderSettings settings = renderSettingsFrom(prefs, ctx.platform());
    const QVector<ClipItem> run = runClips(todolist);
    if (const auto refusal = renderRefusal(run, settings, font))
        return complain(*refusal);
    if (const auto clashes = outputClashes(run, settings))
        return complain(*clashes);

    const QString ffmpeg = prefs.text("FFmpeg");
    // Comes after the refusal and clash checks, so a dry run reports the same obstacles as a real
    // one.
    if (dryRun) {
        for (const ClipItem& clip : run)
            out << shellLine(ffmpeg, buildRenderCommand(clip, settings, font)->args) << "\n";
        return scan.clean ? 0 : 1;
    }

#ifdef Q_OS_WIN
    // Asks about standard error, where the bar is drawn, so the bar still shows when standard
    // output goes to a file.
    const bool terminal = _isatty(_fileno(stderr));
#else
    const bool terminal = isatty(STDERR_FILENO);
#endif
    RenderQueue queue;
    QEventLoop loop;
    QStringList failures;
    int rendered = 0;
    // Below any real fraction, so the first report of a clip is drawn even at 0: 0 - (-1) is well
    // over the 0.01 step.
    double shownFraction = -1;
    QObject::connect(&queue, &RenderQueue::line, &loop, [&](const QString& line) {
        const auto seconds = progressSeconds(line);
        // In test mode at most 15 seconds count as the whole: for a 60 second clip, 7.5 seconds of
        // progress show as 50%.
        const double length = prefs.flag("testmodus") ? qMin(15.0, queue.current().length) : queue.current().length;
        if (!seconds || !terminal || length <= 0)
            return;
        const double fraction = qBound(0.0, *seconds / length, 1.0);
        if (fraction - shownFraction < 0.01)
            return;
        shownFraction = fraction;
        err << "\r" << bar(fraction) << " " << queue.current().fn;
        err.flush();
    });
    QObject::connect(&queue, &RenderQueue::clipFinished, &loop, [&](const ClipItem& clip, bool ok, const QString& why) {
        // Goes back to the start of the line so that the final line is written over the bar.
        if (terminal)
            err << "\r";
        err << (ok ? bar(1.0) : QStringLiteral("[failed]")) << " " << clip.fn << "\n";
        err.flush();
        if (ok)
            ++rendered;
        else
            failures << clip.fn + QStringLiteral(": ") + why;
        // Ends the wait at the bottom of the render loop, which lets the next clip start.
        loop.quit();
    });

    queue.load(run);
    bool folderFailed = false;
    while (queue.hasNext()) {
        shownFraction = -1;
        // Makes the settings from prefs again at each start; the ones made above serve the checks
        // and the dry run.
        const auto build = [&](const ClipItem& clip) {
            return buildRenderCommand(clip, renderSettingsFrom(prefs, ctx.platform()), font);
        };
        if (queue.startNext(ffmpeg, build) == RenderQueue::Start::FolderFailed) {
            complain(QStringLiteral("Creating output folder failed! (%1)").arg(queue.failedFolder()));
            // A folder failure ends the run without an entry in failures, so this flag carries it
            // to the exit code.
            folderFailed = true;
            break;
        }
        loop.exec();
    }

    // Flushed before the failures are listed, so that the count comes first when both streams
    // share a terminal.
    out << "rendered " << rendered << " of " << run.size() << " clips into " << prefs.text("lastloc") << "\n";
    out.flush();
    if (!failures.isEmpty())
        complain(QStringLiteral("These clips failed to render:\n\n") + failures.join(QLatin1Char('\n')));
    // The conditional covers the whole chain: a run in which every clip rendered still gives 1
    // when the scan had warnings.
    return !folderFailed && failures.isEmpty() && rendered == run.size() && scan.clean ? 0 : 1;
}
