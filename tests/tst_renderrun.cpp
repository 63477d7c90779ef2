#include "base/partialfiles.h"
#include "cliplist/cliplistmodel.h"
#include "render/cliprender.h"
#include "render/progress.h"
#include "render/renderchecks.h"
#include "render/renderjobs.h"
#include "render/renderrun.h"
#include "render/runprogress.h"

#include "slowffmpeg.h"

#include <QtTest>

namespace {

// A stand-in for FFmpeg: a shell script that prints what the test wants and exits with a code.
QString fakeFFmpeg(const QTemporaryDir& dir, const QString& name, const QString& body)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray("#!/bin/sh\n") + kMeasuredSound + body.toUtf8() + "\n");
    f.close();
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    return path;
}

ClipItem clip(const QString& name)
{
    ClipItem c;
    c.fn = name;
    c.fullpath = "/src/" + name;
    return c;
}

// A copy of what one clipFinished signal carried, kept so that a test can compare it after the
// handler has returned.
struct Finished {
    QString fn;
    bool ok;
    QString lastError;
};

// A plain file where a folder would be made: no folder can be made at or below it.
bool blockFolder(const QString& path)
{
    // Opening for writing creates the file, and the destructor closes it but leaves it on disk.
    // The parent folder has to exist, otherwise the result is false.
    QFile blocker(path);
    return blocker.open(QIODevice::WriteOnly);
}

} // namespace

class TestRenderRun : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void progressLines_data();
    void progressLines();
    void runProgress_data();
    void runProgress();
    void splitterKeepsTheTail();
    void runsEachClipOnceAndReportsFailures();
    void outputSplitInsideACharacter();
    void folderThatCannotBeMade();
    void runRendersTheListAndSummarises();
    void brokenClipsAreLeftOutAndTheRestRender();
    void runStopsWhereTheFolderCannotBeMade();
    void runChecksInTheirOrder_data();
    void runChecksInTheirOrder();
    void pairedSoundIsCheckedForItsChannels();
    void stoppedRunKeepsTheUnrenderedClips();
    void silentFFmpegIsEnded();
    void outputsNeverLandOnSources();
    void jobsFromTheSetting_data();
    void jobsFromTheSetting();
    void severalJobsRenderTheSameRun();
    void partialNamesFitAndStaleOnesGo();
};

void TestRenderRun::progressLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("text"); // "-" for no progress line
    QTest::addColumn<double>("seconds");
    QTest::newRow("audio") << "size=     256kB time=00:01:05.43 bitrate=  32.0kbits/s speed=41.2x"
                           << "Working on A001.wav: 00:01:05 done, 41.2 times real time" << 65.43;
    QTest::newRow("video") << "frame=  250 fps=100 q=28.0 size=     512kB time=00:00:10.00 bitrate= 419.4kbits/s speed=4.01x"
                           << "Working on A001.wav: 00:00:10 done, 4.01 times real time" << 10.0;
    QTest::newRow("padded speed") << "size=       0kB time=01:00:00.00 bitrate=N/A speed= 2.5x"
                                  << "Working on A001.wav: 01:00:00 done, 2.5 times real time" << 3600.0;
    QTest::newRow("message") << "Input #0, wav, from 'A001.wav':"
                             << "-" << -1.0;
    QTest::newRow("negative time") << "size=  0kB time=-00:00:00.02 bitrate=N/A speed=N/A"
                                   << "Working on A001.wav" << -1.0;
    QTest::newRow("no speed yet") << "size=  0kB time=00:00:20.00 bitrate=N/A speed=N/A"
                                  << "Working on A001.wav: 00:00:20 done" << 20.0;
}

void TestRenderRun::progressLines()
{
    QFETCH(QString, line);
    QFETCH(QString, text);
    QFETCH(double, seconds);
    QCOMPARE(progressText(line, "A001.wav").value_or("-"), text);
    QCOMPARE(progressSeconds(line).value_or(-1.0), seconds);
}

void TestRenderRun::splitterKeepsTheTail()
{
    LineSplitter s;
    // The line ended by \r is returned at once, so progress shows while FFmpeg is still working.
    // The rest waits inside the splitter.
    QCOMPARE(s.push("size=  1kB time=00:00:01.00\rsize=  2k"), QStringList{"size=  1kB time=00:00:01.00"});
    // The kept "size=  2k" and the new "B time=..." make one line. The pair \r\n ends it only
    // once, so no empty string is returned.
    QCOMPARE(s.push("B time=00:00:02.00\r\nError opening output\n"),
             QStringList({"size=  2kB time=00:00:02.00", "Error opening output"}));
    QCOMPARE(s.rest(), QString());
    s.push("tail without end");
    QCOMPARE(s.rest(), QStringLiteral("tail without end"));
}

void TestRenderRun::runsEachClipOnceAndReportsFailures()
{
    QTemporaryDir dir;
    // Fails for the clip named bad, succeeds for the others; the output path is the last-but-one
    // argument.
    const QString ffmpeg
        = fakeFFmpeg(dir, "ffmpeg",
                     "for a; do last2=\"$last1\"; last1=\"$a\"; done\n"
                     "case \"$last2\" in *bad*) echo \"$last2: Invalid data found when processing input\" >&2; exit 1;; esac\n"
                     "printf 'size=  1kB time=00:00:01.00 bitrate=1 speed=10x\\r'\n"
                     ": > \"$last2\"");
    // One object renders the three clips in turn, which shows that it can be started again after a
    // clip has finished or failed.
    ClipRender queue;
    QStringList logged;
    queue.log = [&](const QString& line) { logged << line; };
    QList<Finished> finished;
    QStringList lines;
    connect(&queue, &ClipRender::clipFinished, this, [&](const ClipItem& c, bool ok, const QString& why) {
        finished.append({c.fn, ok, why});
    });
    connect(&queue, &ClipRender::line, this, [&](const QString& l) { lines << l; });

    const auto build = [&](const ClipItem& c) -> Result<RenderCommand> {
        RenderCommand cmd;
        cmd.outputPath = dir.filePath("out/" + c.fn + ".aac");
        cmd.outputFolder = dir.filePath("out");
        // After the script's loop last1 is "-y" and last2 the output path. Another argument behind
        // the path would make the script write to the wrong name.
        cmd.args = QStringList{"-i", c.fullpath, cmd.outputPath, "-y"};
        cmd.logBeforeFolder = QStringList{"before " + c.fn};
        cmd.logAfterFolder = QStringList{"after " + c.fn};
        return cmd;
    };
    int started = 0;
    for (const ClipItem& each : {clip("a.wav"), clip("bad.wav"), clip("c.wav")}) {
        // Started only says that the process was launched; the outcome arrives later through
        // clipFinished, which the wait below lets in.
        QCOMPARE(queue.start(each, ffmpeg, build), ClipRender::Start::Started);
        ++started;
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), started, 20000);
    }
    QCOMPARE(finished.size(), 3);
    QVERIFY(finished[0].ok);
    QVERIFY(!finished[1].ok);
    // The script sends this line to standard error and its progress to standard output, so the
    // reason can only be right if both are read.
    QCOMPARE(finished[1].lastError, dir.filePath("out/bad.wav.aac") + ": Invalid data found when processing input");
    QVERIFY(finished[2].ok);
    QVERIFY(QFile::exists(dir.filePath("out/c.wav.aac")));
    QVERIFY(lines.contains("size=  1kB time=00:00:01.00 bitrate=1 speed=10x"));
    // The first four entries fix the order of the log: program, input, the lines from before the
    // folder is made, then those from after it.
    QCOMPARE(logged.mid(0, 4), QStringList({ffmpeg, "\ninput: /src/a.wav", "before a.wav", "after a.wav"}));
    QVERIFY(logged[4].startsWith("fullCMD: " + ffmpeg + " -i /src/a.wav "));
    QVERIFY(logged.contains("Exitcode: 1 exitstatus 0"));
    // Two of the three clips end with code 0. The 0 after exitstatus is QProcess::NormalExit,
    // which the failed clip has too, since it exited by itself.
    QCOMPARE(logged.filter("Exitcode: 0 exitstatus 0").size(), 2);

    // An FFmpeg that cannot start fails its clip, and the next can start.
    finished.clear();
    for (const ClipItem& each : {clip("x.wav"), clip("y.wav")}) {
        queue.start(each, dir.filePath("no-such-ffmpeg"), build);
        // For y.wav the list already holds x.wav, so only the comparison with current() makes the
        // loop wait for the right clip. It also holds if the failure is reported before start()
        // returns.
        QTRY_VERIFY_WITH_TIMEOUT(!queue.running() && finished.size() > 0 && finished.last().fn == queue.current().fn, 20000);
    }
    QCOMPARE(finished.size(), 2);
    QVERIFY(!finished[0].ok);
    QVERIFY(finished[0].lastError.contains("could not be started"));
}

void TestRenderRun::outputSplitInsideACharacter()
{
    QTemporaryDir dir;
    // "é" is C3 A9 in UTF-8: the two bytes arrive in two writes.
    const QString ffmpeg = fakeFFmpeg(dir, "ffmpeg", "printf 'Caf\\303'; sleep 0.2; printf '\\251 failed\\n'; exit 2");
    ClipRender queue;
    QStringList lines;
    QString lastError;
    bool done = false;
    connect(&queue, &ClipRender::line, this, [&](const QString& l) { lines << l; });
    connect(&queue, &ClipRender::clipFinished, this, [&](const ClipItem&, bool, const QString& why) {
        lastError = why;
        done = true;
    });
    queue.start(clip("a.wav"), ffmpeg, [&](const ClipItem&) -> Result<RenderCommand> {
        RenderCommand cmd;
        // The folder exists already and there is neither an output path nor an argument, because
        // only the text handling matters here.
        cmd.outputFolder = dir.path();
        return cmd;
    });
    QTRY_VERIFY_WITH_TIMEOUT(done, 20000);
    // The pause in the script splits the character over two reads. Decoding each read by itself
    // would turn C3 and A9 into replacement characters, so the decoder's state has to last from
    // one read to the next.
    QCOMPARE(lines, QStringList{QString::fromUtf8("Caf\xc3\xa9 failed")});
    QCOMPARE(lastError, QString::fromUtf8("Caf\xc3\xa9 failed"));
}

void TestRenderRun::folderThatCannotBeMade()
{
    QTemporaryDir dir;
    // With a plain file at "out", making "out/sound" fails even for a user with full rights, which
    // a folder without write permission would not ensure.
    QVERIFY(blockFolder(dir.filePath("out")));
    ClipRender queue;
    QStringList logged;
    queue.log = [&](const QString& line) { logged << line; };
    const auto result = queue.start(clip("a.wav"), "ffmpeg", [&](const ClipItem&) -> Result<RenderCommand> {
        RenderCommand cmd;
        cmd.outputFolder = dir.filePath("out/sound");
        cmd.logAfterFolder = QStringList{"never"};
        return cmd;
    });
    QCOMPARE(result, ClipRender::Start::FolderFailed);
    QCOMPARE(queue.failedFolder(), dir.filePath("out/sound"));
    // As the last entry, the failure shows that logging stopped there and "never" was not written
    // after it.
    QCOMPARE(logged.last(), "Create outfolder failed: " + dir.filePath("out/sound"));
    QVERIFY(!queue.running());
}

namespace {

// A shown WAV clip of two seconds at 10:00:00:00.
ClipItem wavClip(const QString& dir, const QString& name, int channels = 2)
{
    ClipItem c;
    c.fn = name;
    c.folder = dir;
    c.ext = "wav";
    c.fullpath = dir + "/" + name;
    c.numchan = channels;
    c.samrate = 48000;
    // The length is held twice and the two have to agree: 96000 samples at 48000 per second are 2
    // seconds. Progress fractions in the tests below rest on these 2 seconds.
    c.durationSamplesOrSeconds = 96000;
    c.lengthSeconds = 2;
    // Samples since midnight: 1728000000 / 48000 = 36000 seconds, which is 10 hours.
    c.tc = StartTime::ofSamples(1728000000, 48000);
    return c;
}

RenderSettings settingsInto(const QString& out, const QString& ffmpeg)
{
    RenderSettings s;
    s.listRate = FrameRate::fromText("25").value();
    s.lastloc = out;
    s.ffmpeg = ffmpeg;
    // The index is the channel number less one, so this ticks channel 1, which a wavClip has by
    // default.
    s.patchlist[0] = true;
    s.platform = Platform::Other;
    return s;
}

} // namespace

void TestRenderRun::runRendersTheListAndSummarises()
{
    QTemporaryDir dir;
    // Reports two progress lines, fails for a clip named bad.
    const QString ffmpeg = fakeFFmpeg(dir, "ffmpeg",
                                      "for a; do last2=\"$last1\"; last1=\"$a\"; done\n"
                                      "printf 'size=  1kB time=00:00:01.00 bitrate=1 speed=10x\\r'\n"
                                      "printf 'size=  2kB time=00:00:02.00 bitrate=1 speed=10x\\r'\n"
                                      "case \"$last2\" in *bad*) echo 'bad.aac: Invalid data found' ; exit 1;; esac\n"
                                      ": > \"$last2\"");
    ClipItem a = wavClip(dir.path(), "a.wav");
    // The member is both a child of a.wav and an entry of its own in the list, hidden by display =
    // false. It gets no render and no row of its own.
    ClipItem member = wavClip(dir.path(), "a_2.wav");
    member.display = false;
    a.children = {member};
    const ClipItem bad = wavClip(dir.path(), "bad.wav");
    const ClipItem c = wavClip(dir.path(), "c.wav");

    RenderRun run;
    // The list's owner marks each finished clip, as the window does.
    ClipListModel list;
    list.setClips({a, member, bad, c});
    QStringList events;
    QList<QVector<QString>> listAfterEach;
    QList<double> fractions;
    RenderSummary summary;
    bool ended = false;
    connect(&run, &RenderRun::clipStarted, this, [&](const ClipItem& clip) { events << "start " + clip.fn; });
    connect(&run, &RenderRun::clipProgress, this, [&](const ClipItem&, double, double fraction) { fractions << fraction; });
    connect(&run, &RenderRun::clipFinished, this, [&](const ClipItem& clip, RenderState outcome, const QString& why) {
        events << (outcome == RenderState::Done ? "done " : "failed ") + clip.fn + (why.isEmpty() ? "" : " " + why);
        // The model finds the clip by its full path. Statuses are read straight after this, so
        // each entry of listAfterEach is a snapshot of the list at the moment one clip ended.
        list.setState(clip.fullpath, outcome, 0, why);
        QVector<QString> statuses;
        for (int row = 0; row < list.rowCount(); ++row)
            statuses << list.index(row, StatusColumn).data().toString();
        listAfterEach << statuses;
    });
    connect(&run, &RenderRun::finished, this, [&](const RenderSummary& s) {
        summary = s;
        ended = true;
    });
    const RenderSettings settings = settingsInto(dir.filePath("out"), ffmpeg);
    // The handlers are connected before this call, so no signal can be missed. No job count is
    // passed, and the events expected below have one clip finish before the next starts.
    run.start({a, member, bad, c}, settings, "font.ttf");
    QVERIFY(run.running());
    QTRY_VERIFY_WITH_TIMEOUT(ended, 20000);

    // The failure of bad.wav does not end the run: c.wav is still started. The hidden member
    // a_2.wav causes no event at all.
    QCOMPARE(events,
             QStringList({"start a.wav", "done a.wav", "start bad.wav", "failed bad.wav bad.aac: Invalid data found",
                          "start c.wav", "done c.wav"}));
    // Every row stays with its status; a failure's reason is the status cell's tooltip.
    QCOMPARE(listAfterEach[0], QVector<QString>({"done", "waiting", "waiting"}));
    // Three statuses for four clips: the hidden member takes up no row.
    QCOMPARE(listAfterEach[1], QVector<QString>({"done", "failed", "waiting"}));
    QCOMPARE(listAfterEach[2], QVector<QString>({"done", "failed", "done"}));
    QVERIFY(list.index(1, StatusColumn).data(Qt::ToolTipRole).toString().endsWith("Invalid data found"));
    QVERIFY(!run.running());
    // The next run takes only what is not rendered; the rendered leave with their group members.
    QCOMPARE(runClips(list.clips()).size(), 1);
    QCOMPARE(runClips(list.clips())[0].fn, QStringLiteral("bad.wav"));
    // The count is of the rendered shown clips, a.wav and c.wav. Three entries leave all the same,
    // because a_2.wav goes with its group, and 4 - 3 = 1 remains.
    QCOMPARE(list.removeFinished(), 2);
    QCOMPARE(list.clips().size(), 1);
    // bad.wav has failed and is still in the list, so not everything is done and the list is not
    // renewed.
    QVERIFY(!list.renewIfAllDone());
    // The script reports 1 and 2 seconds of a clip that lasts 2 seconds: 1 / 2 = 0.5 and 2 / 2 =
    // 1.0.
    QCOMPARE(fractions.mid(0, 2), QList<double>({0.5, 1.0}));
    QCOMPARE(summary.total, 3);
    QCOMPARE(summary.rendered, 2);
    QCOMPARE(summary.statusText(), QStringLiteral("all done, 1 failed"));
    QCOMPARE(*summary.failureReport(), QStringLiteral("These clips failed to render:\n\nbad.wav: bad.aac: Invalid data found"));
    QVERIFY(QFile::exists(dir.filePath("out/c.aac")));
}

void TestRenderRun::runStopsWhereTheFolderCannotBeMade()
{
    QTemporaryDir dir;
    QVERIFY(blockFolder(dir.filePath("out")));
    RenderRun run;
    RenderSummary summary;
    bool ended = false;
    connect(&run, &RenderRun::finished, this, [&](const RenderSummary& s) {
        summary = s;
        ended = true;
    });
    const RenderSettings settings = settingsInto(dir.filePath("out/sound"), "ffmpeg");
    // Two clips are given, yet the run has to end at the first: the folder is the same for both,
    // so the second could not do better.
    run.start({wavClip(dir.path(), "a.wav"), wavClip(dir.path(), "b.wav")}, settings, "font.ttf");
    QTRY_VERIFY_WITH_TIMEOUT(ended, 20000);
    QCOMPARE(summary.failedFolder, dir.filePath("out/sound"));
    QCOMPARE(summary.rendered, 0);
}

void TestRenderRun::brokenClipsAreLeftOutAndTheRestRender()
{
    // A zero-length file and one with no channels among good ones: neither stops the day.
    QTemporaryDir dir;
    const QString ffmpeg = fakeFFmpeg(dir, "ffmpeg", "for a; do last2=\"$last1\"; last1=\"$a\"; done\n: > \"$last2\"");
    ClipItem empty = wavClip(dir.path(), "BROKEN_053.wav");
    empty.lengthSeconds = 0;
    ClipItem mute = wavClip(dir.path(), "MUTE.wav");
    mute.numchan = 0;
    RenderRun run;
    QStringList events;
    RenderSummary summary;
    bool ended = false;
    connect(&run, &RenderRun::clipStarted, this, [&](const ClipItem& clip) { events << "start " + clip.fn; });
    connect(&run, &RenderRun::clipFinished, this, [&](const ClipItem& clip, RenderState outcome, const QString& why) {
        events << (outcome == RenderState::Done ? "done " : "failed ") + clip.fn + (why.isEmpty() ? "" : ": " + why);
    });
    connect(&run, &RenderRun::finished, this, [&](const RenderSummary& s) {
        summary = s;
        ended = true;
    });
    RenderSettings settings = settingsInto(dir.filePath("out"), ffmpeg);
    const QVector<ClipItem> list = {wavClip(dir.path(), "a.wav"), empty, mute, wavClip(dir.path(), "c.wav")};
    // The channel question is not asked for a clip that has no channels at all.
    QVERIFY(!patchShortfall(list, settings.patchlist));
    QVERIFY(!RenderRun::checkClips(list, settings, false, "font.ttf", [](const QString&) {}));
    run.start(list, settings, "font.ttf");
    QTRY_VERIFY_WITH_TIMEOUT(ended, 20000);
    QCOMPARE(events,
             QStringList({"start a.wav", "done a.wav", "failed BROKEN_053.wav: its length is 0, there is nothing to render",
                          "failed MUTE.wav: it has no audio channels", "start c.wav", "done c.wav"}));
    QCOMPARE(summary.rendered, 2);
    QCOMPARE(summary.total, 4);
    QCOMPARE(summary.failures.size(), 2);
}

void TestRenderRun::runChecksInTheirOrder_data()
{
    QTest::addColumn<QString>("colorsystem");
    QTest::addColumn<bool>("huntirig");
    QTest::addColumn<int>("tickedChannel");
    QTest::addColumn<bool>("empty");
    QTest::addColumn<int>("reason"); // -1: none
    // Each row sets off the check it names. This one also ticks channel 3 on an empty list, so it
    // shows the rate being refused ahead of two other faults.
    QTest::newRow("IRIG at 29.97 comes first") << "29.97" << true << 3 << true << int(RunRefusal::Reason::IrigRate);
    // The clip made by wavClip() has two channels, so ticking channel 3 asks for one that is not
    // there.
    QTest::newRow("then a channel the clips lack") << "25" << false << 3 << false << int(RunRefusal::Reason::PatchShortfall);
    QTest::newRow("then no clips") << "25" << false << 1 << true << int(RunRefusal::Reason::NoClips);
    QTest::newRow("then a rate with no output") << "119.88" << false << 1 << false << int(RunRefusal::Reason::Unrenderable);
    QTest::newRow("a clean run") << "25" << false << 1 << false << -1;
}

void TestRenderRun::runChecksInTheirOrder()
{
    QFETCH(QString, colorsystem);
    QFETCH(bool, huntirig);
    QFETCH(int, tickedChannel);
    QFETCH(bool, empty);
    QFETCH(int, reason);
    RenderSettings settings = settingsInto("/out", "ffmpeg");
    settings.listRate = FrameRate::fromText(colorsystem).value();
    settings.patchlist.fill(false);
    settings.patchlist[tickedChannel - 1] = true;
    settings.testmodus = true;
    QVector<ClipItem> list;
    if (!empty)
        list << wavClip("/src", "a.wav");
    QStringList notices;
    const auto refusal
        = RenderRun::checkClips(list, settings, huntirig, "font.ttf", [&](const QString& text) { notices << text; });
    QCOMPARE(refusal ? int(refusal->reason) : -1, reason);
    // The test mode notice comes once the rate and the channels are fine, and stops nothing.
    QCOMPARE(notices.size(),
             reason == int(RunRefusal::Reason::IrigRate) || reason == int(RunRefusal::Reason::PatchShortfall) ? 0 : 1);

    // A clip with no length, or none with sound, stops no run: it is left out when its turn comes.
    QVector<ClipItem> broken = {wavClip("/src", "e.wav"), wavClip("/src", "n.wav")};
    broken[0].lengthSeconds = 0;
    broken[1].numchan = 0;
    settings.listRate = FrameRate::fromText("25").value();
    settings.patchlist.fill(false);
    settings.patchlist[1] = true;
    QVERIFY(!RenderRun::checkClips(broken, settings, false, "font.ttf", [](const QString&) {}));

    // Two clips of one name in two folders would write one file.
    QVector<ClipItem> clash = {wavClip("/src/day1", "a.wav"), wavClip("/src/day2", "a.wav")};
    QCOMPARE(int(RenderRun::checkOutputs(clash, settings)->reason), int(RunRefusal::Reason::OutputClash));
    // Names that differ only in case or in Unicode normal form clash on every platform.
    settings.platform = Platform::Other;
    const QVector<ClipItem> byCase = {wavClip("/src/day1", "A.wav"), wavClip("/src/day2", "a.wav")};
    QCOMPARE(int(RenderRun::checkOutputs(byCase, settings)->reason), int(RunRefusal::Reason::OutputClash));
    const QVector<ClipItem> byForm
        = {wavClip("/src/day1", QStringLiteral("Sc\u00e8ne.wav")), wavClip("/src/day2", QStringLiteral("Sce\u0300ne.wav"))};
    QCOMPARE(int(RenderRun::checkOutputs(byForm, settings)->reason), int(RunRefusal::Reason::OutputClash));
    QVERIFY(!RenderRun::checkOutputs({wavClip("/src/day1", "A.wav"), wavClip("/src/day2", "B.wav")}, settings));
}

void TestRenderRun::pairedSoundIsCheckedForItsChannels()
{
    // A mono phone paired with a two-channel recording, channels 1 and 2 ticked: the file is
    // made from the recording, which has them.
    ClipItem phone = wavClip("/src", "PHONE.mov", 1);
    phone.ext = ".mov";
    phone.samrate.reset();
    phone.tracklist = QVector<Track>{{"0:0", 0}, {"0:1", 1}};
    RenderSettings settings;
    settings.listRate = FrameRate::fromText("25").value();
    settings.patchlist.fill(false);
    settings.patchlist[0] = settings.patchlist[1] = true;
    const auto own = RenderRun::checkClips({phone}, settings, false, "font.ttf", [](const QString&) {});
    QVERIFY(own && own->reason == RunRefusal::Reason::PatchShortfall);
    settings.pairedSound = true;
    settings.pairedSounds.insert(phone.fullpath, PairedSound{wavClip("/src", "T1.WAV", 2), 48000, 0});
    QVERIFY(!RenderRun::checkClips({phone}, settings, false, "font.ttf", [](const QString&) {}));
    // A one-channel recording is named under the camera clip's name.
    settings.pairedSounds.insert(phone.fullpath, PairedSound{wavClip("/src", "T1.WAV", 1), 48000, 0});
    const auto short1 = RenderRun::checkClips({phone}, settings, false, "font.ttf", [](const QString&) {});
    QVERIFY(short1 && short1->message.endsWith("\nPHONE.mov"));
}

void TestRenderRun::stoppedRunKeepsTheUnrenderedClips()
{
    QTemporaryDir dir;
    // Writes part of its output, then works for a long time.
    const QString ffmpeg = fakeFFmpeg(dir, "ffmpeg",
                                      "for a; do last2=\"$last1\"; last1=\"$a\"; done\n"
                                      "echo partial > \"$last2\"\n"
                                      "exec sleep 30");
    RenderRun run;
    QStringList logged;
    run.log = [&](const QString& line) { logged << line; };
    QStringList outcomes;
    RenderSummary summary;
    connect(&run, &RenderRun::clipFinished, this, [&](const ClipItem& clip, RenderState outcome) {
        outcomes << clip.fn + (outcome == RenderState::Stopped ? " stopped" : " other");
    });
    connect(&run, &RenderRun::finished, this, [&](const RenderSummary& s) { summary = s; });
    const RenderSettings settings = settingsInto(dir.filePath("out"), ffmpeg);
    const QVector<ClipItem> list = {wavClip(dir.path(), "a.wav"), wavClip(dir.path(), "b.wav"), wavClip(dir.path(), "c.wav")};
    run.start(list, settings, "font.ttf");
    // Deleted rows leave the part of the run not yet started.
    run.withdraw({list[2].fullpath});
    QTRY_COMPARE_WITH_TIMEOUT(QDir(dir.filePath("out")).entryList(QDir::Files | QDir::Hidden).size(), 1, 20000);

    run.cancel("Stop was pressed");
    QVERIFY(!run.running());
    QCOMPARE(outcomes, QStringList{"a.wav stopped"});
    QVERIFY(summary.outcome.isCancelled());
    QCOMPARE(summary.outcome.reason(), QStringLiteral("Stop was pressed"));
    QCOMPARE(summary.rendered, 0);
    QCOMPARE(summary.total, 2);
    QCOMPARE(summary.notRendered, QStringList({"a.wav", "b.wav"}));
    QCOMPARE(summary.stoppedText(), QStringLiteral("stopped, 0 of 2 clips rendered"));
    // No partial file is left, and the debug log says why the run ended.
    QCOMPARE(QDir(dir.filePath("out")).entryList(QDir::Files | QDir::Hidden), QStringList());
    QVERIFY(logged.contains("Run stopped: Stop was pressed"));
    QVERIFY(logged.filter("partial output removed").size() == 1);
}

void TestRenderRun::silentFFmpegIsEnded()
{
    QTemporaryDir dir;
    // The exec replaces the shell by sleep, so ending the process ends the sleep itself. Without
    // it the sleep could live on as a child and hold the output pipe open.
    const QString ffmpeg = fakeFFmpeg(dir, "ffmpeg", "printf 'size=  1kB time=00:00:01.00\\r'; exec sleep 30");
    ClipRender queue;
    // A limit far below the script's 30 seconds, so the test sees the clip ended early instead of
    // waiting the sleep out.
    queue.stallLimitMs = 300;
    QList<Finished> finished;
    connect(&queue, &ClipRender::clipFinished, this, [&](const ClipItem& c, bool ok, const QString& why) {
        finished.append({c.fn, ok, why});
    });
    queue.start(clip("a.wav"), ffmpeg, [&](const ClipItem&) -> Result<RenderCommand> {
        RenderCommand cmd;
        cmd.outputFolder = dir.path();
        cmd.outputPath = dir.filePath("a.aac");
        cmd.args = QStringList{cmd.outputPath, "-y"};
        return cmd;
    });
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
    QVERIFY(!finished[0].ok);
    // The limit of 300 ms appears in whole seconds, 300 / 1000 = 0, hence the "0 seconds" in the
    // text.
    QCOMPARE(finished[0].lastError, QStringLiteral("FFmpeg printed no progress for 0 seconds and was ended"));
}

void TestRenderRun::outputsNeverLandOnSources()
{
    QTemporaryDir dir;
    const QString shoot = dir.filePath("shoot");
    QVERIFY(QDir().mkpath(shoot));
    // A symbolic link gives the folder a second path, which comparing the path strings alone would
    // not recognise.
    QVERIFY(QFile::link(shoot, dir.filePath("linked")));
    ClipItem cam = wavClip(shoot, "A001.mov");
    cam.ext = "mov";
    cam.fullpath = shoot + "/A001.mov";
    // Creates the source as an empty file; the temporary QFile closes it at the end of the
    // statement.
    QFile(cam.fullpath).open(QIODevice::WriteOnly);
    RenderSettings settings = settingsInto(shoot, "ffmpeg");
    // With video output the clip would be written as A001.mov, the name of the source itself.
    // Audio output would have another extension and not collide.
    settings.videoOut = true;

    // The same folder, a link to it, and another spelling of it.
    for (const QString& out : {shoot, dir.filePath("linked"), dir.filePath("shoot/../shoot/.")}) {
        settings.lastloc = out;
        const auto refusal = RenderRun::checkOutputs({cam}, settings);
        // Names the folder being tried if the check fails, and leaves the test before the empty
        // refusal is read below.
        QVERIFY2(refusal, qPrintable(out));
        QCOMPARE(refusal->reason, RunRefusal::Reason::OutputOnSource);
        QVERIFY(refusal->message.contains("A001.mov: "));
    }
    // A member of a split recording counts as a source too.
    ClipItem wav = wavClip(shoot, "T01.wav");
    // The audio of T01.wav would be written as T01.aac, exactly the name of this member. It is
    // hidden and not rendered itself, but overwriting it would destroy part of the recording.
    ClipItem member = wavClip(shoot, "T01.aac");
    member.display = false;
    wav.children = {member};
    settings.videoOut = false;
    settings.lastloc = shoot;
    QCOMPARE(RenderRun::checkOutputs({wav, member}, settings)->reason, RunRefusal::Reason::OutputOnSource);
    // An output folder inside the source folder is fine.
    settings.lastloc = shoot + "/transcripts";
    // The same names are fine one level down, since the folder differs. The test does not create
    // "transcripts", so the check has to cope with a folder that does not exist yet.
    QVERIFY(!RenderRun::checkOutputs({wav, member}, settings));
}

void TestRenderRun::jobsFromTheSetting_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<int>("cores");
    QTest::addColumn<int>("jobs");
    QTest::newRow("a number") << "4" << 6 << 4;
    // A number that was asked for is taken as it is: 8 jobs on 2 cores are not cut down to 2.
    QTest::newRow("a number above the cores") << "8" << 2 << 8;
    QTest::newRow("automatic: every core") << "Automatic" << 6 << 6;
    QTest::newRow("automatic on one core") << "Automatic" << 1 << 1;
    QTest::newRow("unknown counts as automatic") << "many" << 2 << 2;
    // Zero jobs would never render anything, so it falls back to the number of cores.
    QTest::newRow("zero counts as automatic") << "0" << 2 << 2;
}

void TestRenderRun::jobsFromTheSetting()
{
    QFETCH(QString, setting);
    QFETCH(int, cores);
    // QTEST compares the result with the "jobs" column of the current row.
    QTEST(renderJobs(setting, cores), "jobs");
}

void TestRenderRun::severalJobsRenderTheSameRun()
{
    QTemporaryDir dir;
    // Clips finish out of order: the later ones are quicker.
    const QString ffmpeg = fakeFFmpeg(dir, "ffmpeg",
                                      "for a; do last2=\"$last1\"; last1=\"$a\"; done\n"
                                      "case \"$last2\" in *a.part*) sleep 0.6;; *b.part*) sleep 0.3;; esac\n"
                                      "case \"$last2\" in *bad*) echo 'bad: Invalid data'; exit 1;; esac\n"
                                      ": > \"$last2\"");
    RenderRun run;
    QStringList finished;
    // Sampled whenever a clip starts, the moment at which the number of clips in progress goes up.
    int mostAtOnce = 0;
    RenderSummary summary;
    bool ended = false;
    connect(&run, &RenderRun::clipStarted, this, [&] { mostAtOnce = qMax(mostAtOnce, int(run.renderingNow().size())); });
    connect(&run, &RenderRun::clipFinished, this, [&](const ClipItem& clip) { finished << clip.fn; });
    connect(&run, &RenderRun::finished, this, [&](const RenderSummary& s) {
        summary = s;
        ended = true;
    });
    const RenderSettings settings = settingsInto(dir.filePath("out"), ffmpeg);
    // With 3 jobs, a.wav, b.wav and bad.wav start together and d.wav has to wait for a free place.
    // The delays are 0.6 s for a.wav and 0.3 s for b.wav, so bad.wav frees the first one.
    run.start({wavClip(dir.path(), "a.wav"), wavClip(dir.path(), "b.wav"), wavClip(dir.path(), "bad.wav"),
               wavClip(dir.path(), "d.wav")},
              settings, "font.ttf", 3);
    QTRY_VERIFY_WITH_TIMEOUT(ended, 20000);
    QCOMPARE(mostAtOnce, 3);
    QCOMPARE(finished.size(), 4);
    // Only this pair is compared: bad.wav fails at once while a.wav sleeps for 0.6 s. The order of
    // the others would depend on the load of the machine.
    QVERIFY(finished.indexOf("bad.wav") < finished.indexOf("a.wav"));
    QCOMPARE(summary.total, 4);
    QCOMPARE(summary.rendered, 3);
    QCOMPARE(summary.failures, QStringList{"bad.wav: bad: Invalid data"});
    // entryList() sorts by name, so the result does not depend on which clip finished first.
    // Hidden is included to show that no partial file is left, not even that of the failed clip.
    QCOMPARE(QDir(dir.filePath("out")).entryList(QDir::Files | QDir::Hidden), QStringList({"a.aac", "b.aac", "d.aac"}));
}

void TestRenderRun::partialNamesFitAndStaleOnesGo()
{
    // A legal 251-byte name: its hidden partial name is shortened to 255 bytes, extension kept.
    const QString base = QString(60, QChar(0x00e9)) + QString(127, 'a'); // 120 + 127 bytes
    // The partial name adds a dot and ".part-" with the process id. With id 1234 that is 1 + 247 +
    // 6 + 4 + 4 = 262 bytes, so 7 have to go from the base to fit the usual limit of 255.
    const QString partial = partialOutputPath("/out/" + base + ".aac");
    // Drops the five characters of "/out/" and leaves the bare file name.
    const QString name = partial.mid(5);
    // The limit is in bytes, not characters: each é takes two in UTF-8. The base ends in one-byte
    // letters, so it can be cut to exactly 255.
    QCOMPARE(QFile::encodeName(name).size(), 255);
    QVERIFY(name.startsWith(".") && name.endsWith(QStringLiteral(".part-%1.aac").arg(QCoreApplication::applicationPid())));
    QCOMPARE(partialOutputPath("/out/A001.aac"),
             QStringLiteral("/out/.A001.part-%1.aac").arg(QCoreApplication::applicationPid()));

    // Left by a process that has ended: removed; by this one or one still running: kept.
    QProcess ended;
    ended.start("true", QStringList());
    QVERIFY(ended.waitForStarted());
    // The id has to be read now, because QProcess returns 0 once the process has finished.
    const qint64 gone = ended.processId();
    // Waiting also collects the ended child; until then the system would still list its id as a
    // process.
    QVERIFY(ended.waitForFinished(10000));
    QTemporaryDir dir;
    QProcess running;
    running.start("sleep", {"30"});
    QVERIFY(running.waitForStarted());
    const auto touch = [&](const QString& file) {
        QFile f(dir.filePath(file));
        return f.open(QIODevice::WriteOnly);
    };
    const QString dead = QStringLiteral(".T1.part-%1.aac").arg(gone);
    QVERIFY(gone > 0);
    QVERIFY(touch(dead));
    // The id of the test itself: this process is running, so its partial file may still be in use.
    QVERIFY(touch(QStringLiteral(".T2.part-%1.aac").arg(QCoreApplication::applicationPid())));
    QVERIFY(touch(QStringLiteral(".T3.part-%1.mov").arg(running.processId())));
    // An ordinary output and, on the next line, a hidden file without the ".part-" form: neither
    // is a partial file, so both have to stay.
    QVERIFY(touch("T4.aac"));
    QVERIFY(touch(".notes"));
    QCOMPARE(removeStalePartials(dir.path()), QStringList{dead});
    // Five files were made and one removed, which leaves 4.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 4);
    // Ends the helper here instead of leaving it asleep for up to 30 seconds.
    running.kill();
    running.waitForFinished();
}

void TestRenderRun::runProgress_data()
{
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("started");
    QTest::addColumn<int>("finished");
    QTest::addColumn<double>("running");
    // The rows below write qint64(...) because Qt Test requires the type of each value to match
    // its column exactly; a plain int would be rejected.
    QTest::addColumn<qint64>("elapsedMs");
    QTest::addColumn<double>("fraction");
    QTest::addColumn<QString>("text");
    // The fraction is finished clips plus the running part, over the total: (0 + 0.5) / 40. No
    // time is given until a clip has finished.
    QTest::newRow("first clip, no pace yet") << 40 << 1 << 0 << 0.5 << qint64(30000) << 0.5 / 40 << "clip 1 of 40";
    // The time left is elapsed × (1 - fraction) / fraction: 60 s × 0.75 / 0.25 = 180 s, which is 3
    // min.
    QTest::newRow("a quarter in a minute") << 40 << 11 << 10 << 0.0 << qint64(60000) << 0.25 << "clip 11 of 40, about 3 min left";
    // (3 + 0.5) / 4 = 0.875, and 70 s × 0.125 / 0.875 = 10 s.
    QTest::newRow("seconds left") << 4 << 4 << 3 << 0.5 << qint64(70000) << 0.875 << "clip 4 of 4, about 10 s left";
    // 60 s × 0.99 / 0.01 = 5940 s, which is 99 min or 1 h 39 min.
    QTest::newRow("hours left") << 100 << 2 << 1 << 0.0 << qint64(60000) << 0.01 << "clip 2 of 100, about 1 h 39 min left";
    // running is the sum over the clips in progress and may exceed 1: (2 + 1.5) / 10 = 0.35. The
    // time left is 35 s × 0.65 / 0.35 = 65 s, shown as 2 min, so minutes are rounded up.
    QTest::newRow("two at once") << 10 << 4 << 2 << 1.5 << qint64(35000) << 0.35 << "clip 4 of 10, about 2 min left";
    // An empty run must not divide by zero: the fraction is 0, and the clip number starts at 1
    // even though nothing has started.
    QTest::newRow("nothing to do") << 0 << 0 << 0 << 0.0 << qint64(0) << 0.0 << "clip 1 of 0";
}

void TestRenderRun::runProgress()
{
    QFETCH(int, total);
    QFETCH(int, started);
    QFETCH(int, finished);
    QFETCH(double, running);
    QFETCH(qint64, elapsedMs);
    // The values are matched by position, and the first three are all int, so swapping two of them
    // would still compile.
    RunProgress progress{total, started, finished, running, elapsedMs};
    QTEST(progress.fraction(), "fraction");
    QTEST(progress.text(), "text");
}

// Item data and roles belong to Qt Core, so even the list model works here without a GUI
// application.
QTEST_GUILESS_MAIN(TestRenderRun)
#include "tst_renderrun.moc"
