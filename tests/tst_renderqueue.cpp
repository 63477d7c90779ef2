/*
 * Checks how FFmpeg's output is read and how RenderQueue works through a list of clips one after
 * another. Shell scripts written into a temporary folder take FFmpeg's place, so the test decides
 * the exit code, the error text and the timing of the output. A test loads clips, calls
 * startNext() with a builder that turns a clip into a RenderCommand, and lets the event loop run
 * until clipFinished arrives before it starts the next clip. What the queue logs, says and signals
 * is gathered in local lists and compared afterwards.
 */
#include "render/progress.h"
#include "render/renderqueue.h"

#include <QtTest>

namespace {

// A stand-in for FFmpeg: a shell script that prints what the test wants and exits with a code.
QString fakeFFmpeg(const QTemporaryDir& dir, const QString& name, const QString& body)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("#!/bin/sh\n" + body.toUtf8() + "\n");
    // The script has to be closed before it is run, because Linux refuses to execute a file that
    // is still open for writing. A newly created file also lacks the execute bit, which the next
    // line adds.
    f.close();
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    return path;
}

ClipItem clip(const QString& name)
{
    // Name and path are enough here: the scripts do not open their input, so /src need not exist.
    ClipItem c;
    c.fn = name;
    c.fullpath = "/src/" + name;
    return c;
}

struct Finished {
    QString fn;
    bool ok;
    QString lastError;
};

} // namespace

class TestRenderQueue : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void progressLines_data();
    void progressLines();
    void splitterKeepsTheTail();
    void runsEachClipOnceAndReportsFailures();
    void outputSplitInsideACharacter();
    void folderThatCannotBeMade();
};

// Qt Test pairs this with progressLines() by the _data suffix and runs that test once for each
// row.
void TestRenderQueue::progressLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("text"); // "-" for no progress line
    QTest::addColumn<double>("seconds");
    // The seconds come from the time field: 00:01:05.43 is 60 + 5.43 = 65.43.
    QTest::newRow("audio") << "size=     256kB time=00:01:05.43 bitrate=  32.0kbits/s speed=41.2x"
                           << "Working on A001.wav time=00:01:05.43 speed=41.2x" << 65.43;
    QTest::newRow("video") << "frame=  250 fps=100 q=28.0 size=     512kB time=00:00:10.00 bitrate= 419.4kbits/s speed=4.01x"
                           << "Working on A001.wav time=00:00:10.00 speed=4.01x" << 10.0;
    // Here a blank stands between "speed=" and the number, so the expected text ends at "speed="
    // with no value.
    QTest::newRow("padded speed") << "size=       0kB time=01:00:00.00 bitrate=N/A speed= 2.5x"
                                  << "Working on A001.wav time=01:00:00.00 speed=" << 3600.0;
    QTest::newRow("message") << "Input #0, wav, from 'A001.wav':" << "-" << -1.0;
    // A negative time still makes a progress text but gives no seconds: -1.0 is the fallback for
    // an empty result, not the parsed -0.02.
    QTest::newRow("negative time") << "size=  0kB time=-00:00:00.02 bitrate=N/A speed=N/A" << "Working on A001.wav time=-00:00:00.02 speed=N/A" << -1.0;
}

void TestRenderQueue::progressLines()
{
    QFETCH(QString, line);
    QFETCH(QString, text);
    QFETCH(double, seconds);
    QCOMPARE(progressText(line, "A001.wav").value_or("-"), text);
    QCOMPARE(progressSeconds(line).value_or(-1.0), seconds);
}

void TestRenderQueue::splitterKeepsTheTail()
{
    LineSplitter s;
    // A carriage return ends a line just as a newline does, since FFmpeg rewrites its progress
    // line that way. The unfinished "size=  2k" is held back for the next push.
    QCOMPARE(s.push("size=  1kB time=00:00:01.00\rsize=  2k"), QStringList{"size=  1kB time=00:00:01.00"});
    // The held "size=  2k" is joined with "B time=..." into one line, and \r\n counts as a single
    // break, so no empty line appears between the two.
    QCOMPARE(s.push("B time=00:00:02.00\r\nError opening output\n"),
             QStringList({"size=  2kB time=00:00:02.00", "Error opening output"}));
    QCOMPARE(s.rest(), QString());
    s.push("tail without end");
    QCOMPARE(s.rest(), QStringLiteral("tail without end"));
}

void TestRenderQueue::runsEachClipOnceAndReportsFailures()
{
    QTemporaryDir dir;
    // Fails for the clip named bad, succeeds for the others; the output path is the last-but-one
    // argument.
    const QString ffmpeg = fakeFFmpeg(dir, "ffmpeg",
        "for a; do last2=\"$last1\"; last1=\"$a\"; done\n"
        "case \"$last2\" in *bad*) echo \"$last2: Invalid data found when processing input\" >&2; exit 1;; esac\n"
        "printf 'size=  1kB time=00:00:01.00 bitrate=1 speed=10x\\r'\n"
        ": > \"$last2\"");
    RenderQueue queue;
    QStringList logged;
    queue.log = [&](const QString& line) { logged << line; };
    QList<Finished> finished;
    QStringList lines;
    connect(&queue, &RenderQueue::clipFinished, this, [&](const ClipItem& c, bool ok, const QString& why) {
        finished.append({c.fn, ok, why});
    });
    connect(&queue, &RenderQueue::line, this, [&](const QString& l) { lines << l; });

    queue.load({clip("a.wav"), clip("bad.wav"), clip("c.wav")});
    // The order of the arguments matters to the script: after its loop last1 holds "-y" and last2
    // the output path.
    const auto build = [&](const ClipItem& c) -> Result<RenderCommand> {
        RenderCommand cmd;
        cmd.outputPath = dir.filePath("out/" + c.fn + ".aac");
        cmd.outputFolder = dir.filePath("out");
        cmd.args = QStringList{"-i", c.fullpath, cmd.outputPath, "-y"};
        cmd.logBeforeFolder = QStringList{"before " + c.fn};
        cmd.logAfterFolder = QStringList{"after " + c.fn};
        return cmd;
    };
    int started = 0;
    while (queue.hasNext()) {
        QCOMPARE(queue.startNext(ffmpeg, build), RenderQueue::Start::Started);
        ++started;
        // QTRY macros keep the event loop turning, without which the process signals would not be
        // delivered. Waiting for the count to reach started keeps two clips from overlapping.
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), started, 20000);
    }
    QCOMPARE(finished.size(), 3);
    QVERIFY(finished[0].ok);
    QVERIFY(!finished[1].ok);
    // The script writes this message to standard error and its progress to standard output, so
    // both channels have to reach the queue.
    QCOMPARE(finished[1].lastError, dir.filePath("out/bad.wav.aac") + ": Invalid data found when processing input");
    QVERIFY(finished[2].ok);
    QVERIFY(QFile::exists(dir.filePath("out/c.wav.aac")));
    QVERIFY(lines.contains("size=  1kB time=00:00:01.00 bitrate=1 speed=10x"));
    QCOMPARE(logged.mid(0, 4), QStringList({ffmpeg, "\ninput: /src/a.wav", "before a.wav", "after a.wav"}));
    QVERIFY(logged[4].startsWith("fullCMD: " + ffmpeg + " -i /src/a.wav "));
    // Exit status 0 is QProcess::NormalExit: the script ended by itself with code 1 and did not
    // crash.
    QVERIFY(logged.contains("Exitcode: 1 exitstatus 0"));
    QCOMPARE(logged.filter("Exitcode: 0 exitstatus 0").size(), 2);

    // An FFmpeg that cannot start fails its clip and the queue goes on.
    finished.clear();
    queue.load({clip("x.wav"), clip("y.wav")});
    while (queue.hasNext()) {
        queue.startNext(dir.filePath("no-such-ffmpeg"), build);
        // The name comparison makes the wait real for y.wav: finished already holds x.wav by then,
        // so a size above 0 alone would pass at once.
        QTRY_VERIFY_WITH_TIMEOUT(!queue.running() && finished.size() > 0 && finished.last().fn == queue.current().fn, 20000);
    }
    QCOMPARE(finished.size(), 2);
    QVERIFY(!finished[0].ok);
    QVERIFY(finished[0].lastError.contains("could not be started"));
}

void TestRenderQueue::outputSplitInsideACharacter()
{
    QTemporaryDir dir;
    // "é" is C3 A9 in UTF-8: the two bytes arrive in two writes.
    const QString ffmpeg = fakeFFmpeg(dir, "ffmpeg", "printf 'Caf\\303'; sleep 0.2; printf '\\251 failed\\n'; exit 2");
    RenderQueue queue;
    QStringList lines;
    QString lastError;
    bool done = false;
    connect(&queue, &RenderQueue::line, this, [&](const QString& l) { lines << l; });
    connect(&queue, &RenderQueue::clipFinished, this, [&](const ClipItem&, bool, const QString& why) {
        lastError = why;
        done = true;
    });
    queue.load({clip("a.wav")});
    queue.startNext(ffmpeg, [&](const ClipItem&) -> Result<RenderCommand> {
        RenderCommand cmd;
        cmd.outputFolder = dir.path();
        return cmd;
    });
    QTRY_VERIFY_WITH_TIMEOUT(done, 20000);
    // Octal 303 and 251 are the bytes C3 and A9. Decoding each read on its own would give
    // replacement characters, so the decoder has to carry the first byte over the pause.
    QCOMPARE(lines, QStringList{QString::fromUtf8("Caf\xc3\xa9 failed")});
    QCOMPARE(lastError, QString::fromUtf8("Caf\xc3\xa9 failed"));
}

void TestRenderQueue::folderThatCannotBeMade()
{
    QTemporaryDir dir;
    // A plain file named "out" makes it impossible to create "out/sound" below it, whatever rights
    // the user running the test has.
    QFile blocker(dir.filePath("out"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    RenderQueue queue;
    QStringList logged;
    QStringList said;
    queue.log = [&](const QString& line) { logged << line; };
    queue.say = [&](const QString& line) { said << line; };
    queue.load({clip("a.wav")});
    const auto result = queue.startNext("ffmpeg", [&](const ClipItem&) -> Result<RenderCommand> {
        RenderCommand cmd;
        cmd.outputFolder = dir.filePath("out/sound");
        cmd.logAfterFolder = QStringList{"never"};
        return cmd;
    });
    QCOMPARE(result, RenderQueue::Start::FolderFailed);
    QCOMPARE(queue.failedFolder(), dir.filePath("out/sound"));
    // The failure being the last entry shows that the "never" line from logAfterFolder did not
    // follow it.
    QCOMPARE(logged.last(), "Create outfolder failed: " + dir.filePath("out/sound"));
    QCOMPARE(said, QStringList{"mkdir outfolder failed"});
    QVERIFY(!queue.running());
}

// A QCoreApplication is enough for processes and signals, so the tests run without a display.
QTEST_GUILESS_MAIN(TestRenderQueue)
#include "tst_renderqueue.moc"
