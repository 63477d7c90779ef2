#include "clips/getclip.h"
#include "clirun.h"
#include "render/ffmpegcommand.h"

#include <nlohmann/json.hpp>

#include <QRegularExpression>
#include <QtTest>

#include <csignal>

using namespace clirun;

// tollamere-cli render, run as a user runs it: files, tags, stops, signals and odd names.
class TestCliRender : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void renderRendersEveryClip();
    void sameAsSourceRendersEveryClipWithARate();
    void outputOverASourceIsRefused();
    void killedRunLeavesNothingRunningNorBehind();
    void foreignOutputsAreReplacedOnlyWithForce();
    void longNamesRender();
    void sigtermStopsTheRunCleanly();
    void recorderRateWithCapitalNdKeepsItsStart();
    void unrelatedRecordingsRenderApart();
    void thirdChannelOfTwoStereoTracks();
    void aFileShortOfItsClipFails();
    void silentChannelsAreNamedWithWhereTheSoundIs();
    void burntInTimecodeRunsInRealTime_data();
    void burntInTimecodeRunsInRealTime();
    void fontInAnOddFolder();
    void dropFrameMovieScansBackRight();
    void parallelRenderMatchesSerial();
};

void TestCliRender::renderRendersEveryClip()
{
    QTemporaryDir src, out;
    QVERIFY(media::wavAudio(src.filePath("day1/A001.wav"), 2, 1728000000, 1.0));
    QVERIFY(media::wavAudio(src.filePath("day1/A002.wav"), 1, 1728048000, 1.0));

    Run r = cli({"render", src.path(), "--out", out.path(), "--channels", "1", "--codec", "mp3", "--rate", "25"});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, "rendered 2 of 2 clips into " + out.path() + "\n");
    QVERIFY(r.err.contains("100% A001.wav"));
    const auto d = media::probe(out.filePath("A002.mp3"));
    QCOMPARE(QString::fromStdString(d["format"]["tags"]["artist"].get<std::string>()).section(' ', 1),
             QStringLiteral("TC=10:00:01:00"));
    // Read back, a rendered file has the rate it was tagged with.
    const auto rendered = nlohmann::ordered_json::parse(cli({"info", out.filePath("A002.mp3")}).out.toStdString());
    QCOMPARE(rendered["fps"].get<std::string>(), std::string("25"));
    QCOMPARE(rendered["tc"].get<std::string>(), std::string("10:00:01:00"));

    // The commands, as a shell runs them; subfolders kept below the output folder.
    r = cli({"render", src.path(), "--out", out.path(), "--channels", "1", "--retain-subfolders", "--dry-run"});
    QCOMPARE(r.code, 0);
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines[0].startsWith("'" + QStandardPaths::findExecutable("ffmpeg") + "' '-hide_banner' '-i' '"));
    QVERIFY(lines[0].endsWith("'" + out.filePath("day1/A001.aac") + "' '-y'"));

    // A clip FFmpeg cannot read fails the run; the others still render.
    QVERIFY(media::wavAudio(src.filePath("day1/A000.wav"), 2, 1728000000 - 48000, 1.0, "sSCENE=1\r\n", 0x1234));
    QTemporaryDir again;
    r = cli({"render", src.filePath("day1"), "--out", again.path(), "--channels", "1"});
    QCOMPARE(r.code, 1);
    QCOMPARE(r.out, "rendered 2 of 3 clips into " + again.path() + "\n");
    QVERIFY(r.err.contains("These clips failed to render:\n\nA000.wav: "));
    QVERIFY(QFile::exists(again.filePath("A002.aac")));

    QCOMPARE(cli({"render", src.path()}).code, 2);
    QCOMPARE(cli({"render", src.path(), "--out", out.path(), "--codec", "ogg"}).code, 2);
    // Clips short of the ticked channels fail with the reason, the others render; or, asked,
    // they render from the channels they have.
    QTemporaryDir mixed, short1, short2;
    QVERIFY(media::wavAudio(mixed.filePath("M.wav"), 1, 1728000000, 1.0));
    QVERIFY(media::wavAudio(mixed.filePath("S.wav"), 2, 1728000000 + 48000 * 5, 1.0));
    const Run failing = cli({"render", mixed.path(), "--out", short1.path(), "--channels", "1,2"});
    QCOMPARE(failing.code, 1);
    QVERIFY(failing.err.startsWith("You have patched channel 2"));
    QVERIFY2(failing.err.contains("These clips failed to render:\n\nM.wav: it has 1 audio channel, and channel 2 is ticked"),
             qPrintable(failing.err));
    QVERIFY(QFile::exists(short1.filePath("S.aac")) && !QFile::exists(short1.filePath("M.aac")));
    const Run available = cli({"render", mixed.path(), "--out", short2.path(), "--channels", "1,2", "--available-channels"});
    QCOMPARE(available.code, 0);
    QVERIFY2(available.out.contains("These clips were rendered from the channels they have:\n\nM.wav: channel 1"),
             qPrintable(available.out));
    QVERIFY(QFile::exists(short2.filePath("M.aac")));
}

// With rate 0 each clip is rendered at its own rate, so a clip without one has to be reported by
// name while the others go on.
void TestCliRender::sameAsSourceRendersEveryClipWithARate()
{
    QTemporaryDir src, out;
    QVERIFY(media::ffmpeg(src.filePath("a.mp3"), "audio"));
    QVERIFY(media::ffmpeg(src.filePath("b.mov"), "mov"));
    const Run r = cli({"render", src.path(), "--out", out.path(), "--channels", "1", "--rate", "0"});
    QCOMPARE(r.code, 1);
    QCOMPARE(r.out, "rendered 1 of 2 clips into " + out.path() + "\n");
    QVERIFY2(r.err.contains("a.mp3: its frame rate is not known"), qPrintable(r.err));
    QVERIFY(QFile::exists(out.filePath("b.aac")));
    // A dry run has to report the same failure and exit code as a real one. The single newline on
    // standard output shows that only b.mov got a command and that the complaint about a.mp3 stays
    // on standard error.
    const Run dry = cli({"render", src.path(), "--out", out.path(), "--channels", "1", "--rate", "0", "--dry-run"});
    QCOMPARE(dry.code, 1);
    QCOMPARE(dry.out.count('\n'), 1);
    QVERIFY(dry.err.contains("a.mp3: its frame rate is not known"));
}

// With --video the output of A001.mov is again A001.mov, so rendering into the source's folder
// would overwrite the camera file. The whole run must be refused before anything is written.
void TestCliRender::outputOverASourceIsRefused()
{
    QTemporaryDir dir;
    const QString shoot = dir.filePath("shoot");
    QVERIFY(media::ffmpeg(shoot + "/A001.mov", "mov"));
    QVERIFY(QFile::link(shoot, dir.filePath("linked")));
    QFile source(shoot + "/A001.mov");
    QVERIFY(source.open(QIODevice::ReadOnly));
    const QByteArray original = source.readAll();
    source.close();

    // The same folder, a link to it, and a relative spelling of it.
    for (const QStringList& where : {QStringList{shoot}, QStringList{dir.filePath("linked")}, QStringList{"shoot/."}}) {
        const Run r = cli(
            QStringList{"render", shoot, "--video", "--burn-in", "--channels", "1", "--rate", "25", "--out"} + where, dir.path());
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.startsWith("These clips would be rendered over source files of this run:"), qPrintable(r.err));
        QVERIFY(r.out.isEmpty());
        // The source is read again after each spelling, so damage shows up at the run that caused
        // it.
        QVERIFY(source.open(QIODevice::ReadOnly));
        QCOMPARE(source.readAll(), original);
        source.close();
    }
}

void TestCliRender::killedRunLeavesNothingRunningNorBehind()
{
    QTemporaryDir src, out, next;
    // Two minutes of sound, together with the slow start helper, keep FFmpeg busy long enough to
    // be killed in the middle of its work.
    QVERIFY(media::wavAudio(src.filePath("long.wav"), 2, 1728000000, 120.0));
    QProcess p;
    QVERIFY(startSlowRender(p, src.path(), out.path()));
    // The child's process id must be taken before the kill: once the parent is dead, the child
    // belongs to another process and can no longer be found through it.
    const QList<qint64> ffmpeg = childrenOf(p.processId());
    QCOMPARE(ffmpeg.size(), 1);
    ::kill(pid_t(p.processId()), SIGKILL);
    QVERIFY(p.waitForFinished(10000));
    // FFmpeg dies with the program that started it.
    QTRY_VERIFY_WITH_TIMEOUT(ended(ffmpeg[0]), 10000);
    // SIGKILL cannot be caught, so the killed run had no chance to tidy up. Exactly one file must
    // remain, hidden ones included, or the next part would have nothing to clear away.
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);

    // The next run into that folder takes away what the killed one left.
    QVERIFY(media::wavAudio(next.filePath("short.wav"), 1, 1728000000, 1.0));
    const Run r = cli({"render", next.path(), "--out", out.path(), "--channels", "1", "--rate", "25"});
    QCOMPARE(r.code, 0);
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"short.aac"});
}

// Three runs write to the same T1.mp3: refused while the file is foreign, allowed with --force,
// then allowed without it because the file is now the program's own. The order matters, since the
// third run relies on what the second one wrote.
void TestCliRender::foreignOutputsAreReplacedOnlyWithForce()
{
    QTemporaryDir src;
    QVERIFY(media::wavAudio(src.filePath("T1.wav"), 1, 1728000000, 1.0));
    QVERIFY(media::ffmpeg(src.filePath("T1.mp3"), "audio"));
    // Reads the file afresh at each call and gives an empty array if it cannot be opened.
    const auto bytes = [&] {
        QFile f(src.filePath("T1.mp3"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray original = bytes();
    // Only T1.wav is named as input, so T1.mp3 beside it is not a source of this run. That makes
    // this the check on foreign files, not the one on outputs over sources.
    Run r = cli({"render", src.filePath("T1.wav"), "--out", src.path(), "--channels", "1", "--rate", "25", "--codec", "mp3"});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains("T1.wav: " + src.filePath("T1.mp3") + " exists and was not made by Tollamere"), qPrintable(r.err));
    QCOMPARE(bytes(), original);
    r = cli(
        {"render", src.filePath("T1.wav"), "--out", src.path(), "--channels", "1", "--rate", "25", "--codec", "mp3", "--force"});
    QCOMPARE(r.code, 0);
    QVERIFY(bytes() != original);
    // What Tollamere made it replaces as ever.
    r = cli({"render", src.filePath("T1.wav"), "--out", src.path(), "--channels", "1", "--rate", "25", "--codec", "mp3"});
    QCOMPARE(r.code, 0);
}

void TestCliRender::longNamesRender()
{
    // 251 bytes, as long as a name may be with its ".wav".
    QTemporaryDir src, out;
    // Each é takes two bytes in UTF-8: 60 * 2 + 127 + 4 for the extension = 251 bytes, but only
    // 191 characters. A length check that counted characters would therefore misjudge this name.
    const QString base = QString(60, QChar(0x00e9)) + QString(127, 'a');
    QVERIFY(media::wavAudio(src.filePath(base + ".wav"), 1, 1728000000, 1.0));
    const Run r = cli({"render", src.path(), "--out", out.path(), "--channels", "1", "--rate", "25"});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    // Hidden files are listed too, so a working file left behind under another name would fail the
    // test as well.
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{base + ".aac"});
}

void TestCliRender::sigtermStopsTheRunCleanly()
{
    QTemporaryDir src, out;
    QVERIFY(media::wavAudio(src.filePath("long.wav"), 2, 1728000000, 120.0));
    // This clip starts 200 s after the first, which lasts 120 s, so the two do not overlap. It is
    // there to be still waiting when the signal arrives.
    QVERIFY(media::wavAudio(src.filePath("next.wav"), 2, 1728000000 + 48000 * 200, 1.0));
    QProcess p;
    QVERIFY(startSlowRender(p, src.path(), out.path()));
    QVERIFY(p.state() == QProcess::Running);
    ::kill(pid_t(p.processId()), SIGTERM);
    QVERIFY(p.waitForFinished(30000));
    // A normal exit shows that the program handled the signal and ended by itself; dying from it
    // would be reported as a crash. The code follows the shell's custom of 128 plus the signal
    // number: 128 + 15 = 143.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 143);
    const QString said = QString::fromUtf8(p.readAllStandardOutput());
    // Both the clip being rendered and the one still waiting must be named as not rendered, and
    // the unfinished output must be gone from the folder.
    QCOMPARE(said, "rendered 0 of 2 clips into " + out.path() + "\nstopped; not rendered: long.wav, next.wav\n");
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TestCliRender::recorderRateWithCapitalNdKeepsItsStart()
{
    QTemporaryDir src, out;
    // A recorder at 29.97 non-drop started at 10:00:00:00: 1,080,000 frames of 1001/30000 s.
    QVERIFY(media::wavAudio(src.filePath("A001.wav"), 2, 1729728000, 1.0, "sSCENE=1\r\nsTAKE=2\r\nsSPEED=029.970-ND\r\n"));
    Run r = cli({"scan", src.path(), "--rate", "0"});
    QCOMPARE(r.code, 0);
    // Scan prints columns parted by tabs; counted from zero, column 1 holds the start and column 3
    // the rate.
    QCOMPARE(r.out.section('\t', 1, 1), QStringLiteral("10:00:00:00"));
    QCOMPARE(r.out.section('\t', 3, 3), QStringLiteral("29.97"));
    r = cli({"render", src.path(), "--out", out.path(), "--rate", "0", "--channels", "1"});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    const auto d = media::probe(out.filePath("A001.aac"));
    // The album tag must keep the recorder's own spelling of the rate with its capital ND; the 15
    // characters compared end just after "D=".
    QCOMPARE(tagOf(d, "album").left(15), QStringLiteral("FR=29.970-ND D="));
    QVERIFY2(tagOf(d, "artist").endsWith("TC=10:00:00:00"), qPrintable(tagOf(d, "artist")));
}

// Two recordings given -1 in place of a start sample, with different lengths and channel counts,
// must give two outputs and not be joined into one. The listing is sorted by name, so the expected
// order is fixed.
void TestCliRender::unrelatedRecordingsRenderApart()
{
    QTemporaryDir src, out;
    QVERIFY(media::wavAudio(src.filePath("interview.wav"), 1, -1, 1.0));
    QVERIFY(media::wavAudio(src.filePath("music.wav"), 2, -1, 2.0));
    const Run r = cli({"render", src.path(), "--out", out.path(), "--rate", "25", "--channels", "1"});
    QCOMPARE(r.code, 0);
    QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList({"interview.aac", "music.aac"}));
}

void TestCliRender::thirdChannelOfTwoStereoTracks()
{
    QTemporaryDir src, out;
    // Ch 1-4 carry 300, 500, 700 and 900 Hz in two stereo tracks.
    QVERIFY(media::runFFmpeg({"-f",
                              "lavfi",
                              "-i",
                              "sine=f=300:d=1",
                              "-f",
                              "lavfi",
                              "-i",
                              "sine=f=500:d=1",
                              "-f",
                              "lavfi",
                              "-i",
                              "sine=f=700:d=1",
                              "-f",
                              "lavfi",
                              "-i",
                              "sine=f=900:d=1",
                              "-f",
                              "lavfi",
                              "-i",
                              "testsrc=d=1:s=64x48:r=25",
                              "-filter_complex",
                              "[0][1]join=inputs=2:channel_layout=stereo[a];[2][3]join=inputs=2:channel_layout=stereo[b]",
                              "-map",
                              "4",
                              "-map",
                              "[a]",
                              "-map",
                              "[b]",
                              "-c:v",
                              "mpeg4",
                              "-c:a",
                              "pcm_s16le",
                              "-timecode",
                              "01:00:00:00",
                              src.filePath("cam.mov")}));
    // Channel 3 is the first channel of the second track, so the output must be mono and carry 700
    // Hz.
    const Run r = cli({"render", src.path(), "--out", out.path(), "--channels", "3", "--rate", "25"});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    const auto d = media::probe(out.filePath("cam.aac"));
    QCOMPARE(d["streams"][0]["channels"].get<int>(), 1);
    const double tone = toneOf(out.filePath("cam.aac"));
    // The nearest other tones are 200 Hz away, so a tolerance of 60 Hz allows for measuring error
    // but cannot let a neighbouring channel pass.
    QVERIFY2(qAbs(tone - 700) < 60, qPrintable(QString::number(tone)));
}

void TestCliRender::aFileShortOfItsClipFails()
{
    // Six seconds of picture, half a second of sound: its transcription would end at 0.5 s.
    QTemporaryDir src, out;
    QVERIFY(media::runFFmpeg({"-f", "lavfi", "-i", "testsrc=d=6:s=64x48:r=25", "-f", "lavfi", "-i", "sine=d=0.5:r=48000", "-c:v",
                              "mpeg4", "-c:a", "pcm_s16le", "-timecode", "10:00:00:00", src.filePath("short.mov")}));
    QVERIFY(media::ffmpeg(src.filePath("whole.mov"), "mov"));
    const Run r = cli({"render", src.path(), "--out", out.path(), "--channels", "1", "--rate", "25", "--no-video"});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.out.contains("rendered 1 of 2 clips"), qPrintable(r.out));
    QVERIFY2(r.err.contains(QRegularExpression("short\\.mov: the file made is 0\\.5\\d s long, the clip 6\\.00 s")),
             qPrintable(r.err));
    QVERIFY(!QFileInfo::exists(out.filePath("short.aac")));
    QVERIFY(QDir(out.path()).entryList({".*partial*", "*partial*"}, QDir::Files | QDir::Hidden).isEmpty());
    QVERIFY(QFileInfo::exists(out.filePath("whole.aac")));
}

void TestCliRender::silentChannelsAreNamedWithWhereTheSoundIs()
{
    // The mix tracks are silent; the dialogue is on channel 3 alone.
    QTemporaryDir src, out;
    QVERIFY(media::runFFmpeg({"-f", "lavfi", "-i", "anullsrc=r=48000:cl=stereo", "-f", "lavfi", "-i", "sine=r=48000",
                              "-filter_complex", "[0][1]join=inputs=2:channel_layout=3.0", "-t", "2", "-c:a", "pcm_s16le",
                              src.filePath("quiet.wav")}));
    const Run r = cli({"render", src.path(), "--out", out.path(), "--channels", "1,2", "--rate", "25"});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY2(r.out.contains("These clips rendered silence from the ticked channels:\n\n"
                            "quiet.wav, channels 1+2; their sound is on channel 3\n"),
             qPrintable(r.out));
    // Rendered all the same, whole.
    const double length
        = QString::fromStdString(media::probe(out.filePath("quiet.aac"))["format"]["duration"].get<std::string>()).toDouble();
    QVERIFY2(length > 1.9, qPrintable(QString::number(length)));
}

// The right label is the start plus 40 output frames. At 25 frames per second that is 1 s and 15
// frames, so a start of 10:00:00:00 gives 10:00:01:15. Stepping the label by source frames at 50
// would count 80 instead and show 10:00:03:05.
void TestCliRender::burntInTimecodeRunsInRealTime_data()
{
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("timecode"); // the camera's
    QTest::addColumn<QString>("list"); // the --rate given
    QTest::addColumn<QString>("start"); // the output's container timecode
    QTest::addColumn<QString>("outRate");
    QTest::addColumn<QString>("right"); // the label of output frame 40
    QTest::addColumn<QString>("wrong"); // the label a faulty start or speed would show
    QTest::newRow("50 to 25") << "50"
                              << "10:00:00:00"
                              << "0"
                              << "10:00:00:00"
                              << "25/1"
                              << "10:00:01:15"
                              << "10:00:03:05";
    QTest::newRow("59.94 to 29.97") << "60000/1001"
                                    << "10:00:00:00"
                                    << "0"
                                    << "10:00:00:00"
                                    << "30000/1001"
                                    << "10:00:01:10"
                                    << "10:00:02:20";
    // A camera at another rate than the list's starts at the list frame showing at its first frame.
    QTest::newRow("50 in a 25 list") << "50"
                                     << "09:08:07:49"
                                     << "25"
                                     << "09:08:07:24"
                                     << "25/1"
                                     << "09:08:09:14"
                                     << "09:08:10:14";
    // Drop-frame counting skips four labels at this minute at 59.94 and two at 29.97, so ;04 and
    // ;02 both name its first frame. 2 + 40 = 42 frames is 1 s and 12 frames; the wrong label
    // comes from 4 + 80 = 84.
    QTest::newRow("59.94d in a 29.97d list") << "60000/1001"
                                             << "01:01:00;04"
                                             << "29.97d"
                                             << "01:01:00;02"
                                             << "30000/1001"
                                             << "01:01:01;12"
                                             << "01:01:02;24";
    // 12:35:00:00 is frame 1,359,000 at a nominal 30, which really falls at 1,359,000 * 1001 /
    // 30000 = 45345.3 s. That is 12:35:45 and 0.3 * 25 = 7.5, rounded down to frame 7. The wrong
    // label adds 48 frames, the source's count for 1.6 s, instead of 40.
    QTest::newRow("29.97 in a 25 list") << "30000/1001"
                                        << "12:35:00:00"
                                        << "25"
                                        << "12:35:45:07"
                                        << "25/1"
                                        << "12:35:46:22"
                                        << "12:35:47:05";
}

// Checks one table row in three places: the start shown by scan, the timecode tag of the rendered
// movie, and the label actually drawn into its picture.
void TestCliRender::burntInTimecodeRunsInRealTime()
{
    QFETCH(QString, rate);
    QFETCH(QString, timecode);
    QFETCH(QString, list);
    QFETCH(QString, start);
    QFETCH(QString, outRate);
    QFETCH(QString, right);
    QFETCH(QString, wrong);
    QTemporaryDir src, out;
    QVERIFY(media::runFFmpeg({"-f", "lavfi", "-i", "color=c=gray:s=320x240:d=3:r=" + rate, "-f", "lavfi", "-i",
                              "sine=d=3:sample_rate=48000", "-c:v", "mpeg4", "-q:v", "2", "-timecode", timecode, "-shortest",
                              src.filePath("cam.mov")}));
    // With list rate 0 the clip keeps its own rate, so there is no conversion for scan to show.
    if (list != "0")
        QCOMPARE(cli({"scan", src.path(), "--rate", list}).out.section('\t', 1, 1), start);
    const Run r = cli({"render", src.path(), "--out", out.path(), "--video", "--burn-in", "--size", "original", "--font-size",
                       "32", "--channels", "1", "--rate", list});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    const QString movie = out.filePath("cam.mov");
    const auto d = media::probe(movie);
    nlohmann::json video;
    // The movie also holds sound, so the video stream is looked up by its type and not by its
    // position.
    for (const auto& stream : d["streams"]) {
        if (stream["codec_type"] == "video")
            video = stream;
    }
    QCOMPARE(QString::fromStdString(video["r_frame_rate"].get<std::string>()), outRate);
    QCOMPARE(QString::fromStdString(video["tags"]["timecode"].get<std::string>()), start);

    // Frame 40 of the output against the same picture drawn with each label by FFmpeg alone.
    const auto frame = media::runFFmpeg(
        {"-i", movie, "-vf", QStringLiteral("select=eq(n\\,40),") + kTextCorner, "-frames:v", "1", "-f", "rawvideo", "-"});
    QVERIFY(frame);
    // Draws a label on the same grey with the font, size and position the burn-in is expected to
    // use, then cuts out the same corner, so that only the digits can differ. Colons and
    // semicolons are escaped because they separate options and filter chains. If FFmpeg fails, the
    // result is an empty array.
    auto drawn = [&](const QString& label) {
        QString text = label;
        text.replace(':', "\\:").replace(';', "\\;");
        return media::runFFmpeg({"-f", "lavfi", "-i", "color=c=gray:s=320x240:d=1:r=" + outRate, "-vf",
                                 "drawtext=text='" + text
                                     + "':fontfile=" TOLLAMERE_BIN_DIR
                                       "/courbd.ttf:x=(w-tw) - (w * 0.02): y=h-(2*lh):fontsize=32:fontcolor=white,"
                                     + kTextCorner,
                                 "-frames:v", "1", "-f", "rawvideo", "-"})
            .value_or(QByteArray());
    };
    const double toRight = difference(*frame, drawn(right));
    const double toWrong = difference(*frame, drawn(wrong));
    // The movie has been through lossy video coding, so an exact match cannot be asked for. The
    // right label must be close in itself and also more than twice as close as the wrong one,
    // since two labels differ in only a few digits.
    QVERIFY2(toRight < 3 && toRight * 2 < toWrong, qPrintable(QStringLiteral("%1 %2").arg(toRight).arg(toWrong)));
}

void TestCliRender::fontInAnOddFolder()
{
    // A burn-in font in a folder whose name holds every character FFmpeg's filter syntax knows:
    // FFmpeg must load that very font (it fails when it cannot find one).
    QTemporaryDir src, out, fonts;
    QVERIFY(media::wavAudio(src.filePath("A001.wav"), 1, 1728000000, 1.0));
    const QString odd = fonts.filePath("C: it's [a], font; \\ folder");
    QVERIFY(QDir().mkpath(odd));
    QVERIFY(QFile::copy(TOLLAMERE_BIN_DIR "/courbd.ttf", odd + "/courbd.ttf"));
    // The clip is read and its command built through the library, because buildRenderCommand takes
    // the font's path as an argument.
    const auto clip = GetClip(Platform::Other, QStandardPaths::findExecutable("ffprobe"), src.filePath("A001.wav"));
    QVERIFY(clip.ok());
    RenderSettings settings;
    settings.platform = Platform::Other;
    settings.burnIn = true;
    settings.lastloc = out.path();
    settings.bgfile = TOLLAMERE_BIN_DIR "/bg.png";
    settings.patchlist[0] = true;
    const auto cmd = buildRenderCommand(clip.value(), settings, odd + "/courbd.ttf");
    QVERIFY(cmd.ok());
    QProcess p;
    // The arguments go to FFmpeg as a list with no shell between, so the odd characters have only
    // FFmpeg's own filter parsing to get through.
    p.start(QStandardPaths::findExecutable("ffmpeg"), cmd->args);
    QVERIFY(p.waitForFinished(60000));
    const QString said = QString::fromUtf8(p.readAllStandardError());
    QVERIFY2(p.exitCode() == 0, qPrintable(said));
    // The messages are searched as well as the exit code, so a complaint about the font fails the
    // test even if FFmpeg carries on.
    QVERIFY2(!said.contains("Could not load font") && !said.contains("Cannot find a valid font"), qPrintable(said));
    // The size of a missing file is 0, so this also proves that the movie exists.
    QVERIFY(QFileInfo(out.filePath("A001.mov")).size() > 0);
}

void TestCliRender::parallelRenderMatchesSerial()
{
    QTemporaryDir src, serial, parallel;
    // The clips start ten seconds apart (480000 samples) and last from 1 to 3 s, so they do not
    // overlap and parallel jobs tend to end at different moments.
    for (int i = 0; i < 5; ++i)
        QVERIFY(media::wavAudio(src.filePath(QStringLiteral("T%1.wav").arg(i)), 2, 1728000000 + i * 480000, 1.0 + i * 0.5,
                                QStringLiteral("sSCENE=%1\r\nsTAKE=1\r\nsSPEED=025.000-ND\r\n").arg(i).toUtf8()));
    // Replaces T2.wav from the loop, at the same start: 1728000000 + 2 * 480000 = 1728960000. Of
    // five clips four can succeed, which is the number of files expected below.
    QVERIFY(media::wavAudio(src.filePath("T2.wav"), 2, 1728960000, 1.0, "sSCENE=2\r\n", 0x1234)); // fails
    const Run one = cli({"render", src.path(), "--out", serial.path(), "--channels", "1", "--rate", "25", "-j", "1"});
    const Run three = cli({"render", src.path(), "--out", parallel.path(), "--channels", "1", "--rate", "25", "-j", "3"});
    QCOMPARE(three.code, one.code);
    QCOMPARE(one.code, 1);
    // The text is cut at " into " because the two runs write to different folders.
    QCOMPARE(three.out.section(" into ", 0, 0), one.out.section(" into ", 0, 0));
    // Only the part after the heading is compared: progress lines come in whatever order the jobs
    // report, but the list of failures must not depend on the number of jobs.
    QCOMPARE(three.err.section("These clips failed to render:", 1), one.err.section("These clips failed to render:", 1));
    const QStringList files = QDir(serial.path()).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(QDir(parallel.path()).entryList(QDir::Files | QDir::Hidden), files);
    QCOMPARE(files.size(), 4);
    for (const QString& file : files) {
        const auto a = media::probe(serial.filePath(file));
        const auto b = media::probe(parallel.filePath(file));
        // Tags are compared rather than whole files; they would show a job that had picked up
        // another clip's details.
        for (const char* tag : {"title", "album", "artist"})
            QCOMPARE(tagOf(b, tag), tagOf(a, tag));
    }
    // Zero jobs could never finish anything, so it counts as bad usage and not as a failed render.
    QCOMPARE(cli({"render", src.path(), "--out", parallel.path(), "-j", "0"}).code, 2);
}

void TestCliRender::dropFrameMovieScansBackRight()
{
    // A 29.97 drop-frame camera rendered to a movie, scanned back: its tags name the rate and
    // the drop-frame mode, and its timecode track is read at them.
    QTemporaryDir src, out;
    // Drop-frame counting skips ;00 and ;01 at each minute not divisible by ten, so 10:01:00;02 is
    // the first label of that minute. Reading or writing it without drop-frame would give another
    // start.
    QVERIFY(media::runFFmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=30000/1001", "-f", "lavfi", "-i",
                              "sine=sample_rate=48000", "-ac", "2", "-c:v", "mpeg4", "-timecode", "10:01:00;02", "-t", "1",
                              src.filePath("A001.mov")}));
    Run r = cli({"render", src.path(), "--out", out.path(), "--video", "--no-burn-in", "--size", "original", "--rate", "29.97d",
                 "--channels", "1"});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    r = cli({"scan", out.path(), "--rate", "29.97d"});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out.section('\t', 1, 1), QStringLiteral("10:01:00;02"));
    // With rate 0 no rate is given from outside, so both the rate and its "d" must come from the
    // movie itself. The scan before this one was told them.
    r = cli({"scan", out.path(), "--rate", "0"});
    QCOMPARE(r.out.section('\t', 3, 3), QStringLiteral("29.97d"));
    QCOMPARE(r.out.section('\t', 1, 1), QStringLiteral("10:01:00;02"));
}

// Runs without a display, since nothing here draws a window. The include after it is needed
// because the class with Q_OBJECT is defined in this source file, so its generated code must be
// compiled where the class is visible.
QTEST_GUILESS_MAIN(TestCliRender)
#include "tst_clirender.moc"
