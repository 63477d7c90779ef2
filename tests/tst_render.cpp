#include "clips/clipstart.h"
#include "clips/renderedtags.h"
#include "render/channelpatch.h"
#include "render/ffmpegcommand.h"

#include "wavfixture.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// Turns channel numbers as a user counts them, from 1, into the 16 flags the patch takes.
// boxes({1, 3}) sets indexes 0 and 2. Numbers must lie in 1 to 16, since the index is not checked
// here, and a repeated number changes nothing.
QVector<bool> boxes(std::initializer_list<int> ticked)
{
    QVector<bool> patch(16, false);
    for (int box : ticked)
        patch[box - 1] = true;
    return patch;
}

// Builds a sound file without a track list, the case where channelPatch works from numchan alone.
// Folder and file name are cut from the path at its last slash, so "/shoot/day1/sound/A001.wav"
// gives "/shoot/day1/sound" and "A001.wav". The extension is fixed and does not follow the path.
ClipItem wavClip(int numchan, const QString& path = "/shoot/day1/sound/A001.wav")
{
    ClipItem c;
    c.fullpath = path;
    c.folder = path.section('/', 0, -2);
    c.fn = path.section('/', -1);
    c.ext = ".wav";
    c.numchan = numchan;
    c.samrate = 48000;
    return c;
}

// Builds a clip described by its streams. The tables use a track with 0 channels as the picture,
// so it adds nothing to numchan: {"0:0", 0} and {"0:1", 2} give 2 channels. Rate, start and length
// stay unset, and tests that build a whole command must fill them in.
ClipItem trackClip(const QVector<Track>& tracks)
{
    ClipItem c;
    c.fullpath = "/shoot/A001C003.mov";
    c.fn = "A001C003.mov";
    c.ext = ".mov";
    c.tracklist = tracks;
    for (const Track& t : tracks)
        c.numchan += t.channels;
    return c;
}

// The worked example's clip: 2 channels, ten hours, 65.52 s, scene 12A, take 3.
ClipItem exampleClip()
{
    ClipItem c = wavClip(2);
    // 1728000000 samples / 48000 = 36000 s, which is the 10:00:00:00 expected in the tags.
    c.tc = StartTime::ofSamples(1728000000, 48000);
    // 3144960 samples / 48000 = 65.52 s, the same length as the next field. At 25 fps that is 1638
    // frames, or 65 s and 13 frames, hence the D=00:01:05:13 in the album tag. Change both fields
    // together.
    c.durationSamplesOrSeconds = 3144960;
    c.lengthSeconds = 65.52;
    c.scene = "12A";
    c.take = "3";
    c.creationdate = "2021-03-04";
    c.fps = QStringLiteral("25");
    return c;
}

// The common starting point is an audio-only render to a flat output folder at 25 fps with boxes 1
// and 2 ticked. Gain, burn-in, video out and test mode are left at their defaults, so a test
// switches on just what it examines.
RenderSettings exampleSettings()
{
    RenderSettings s;
    s.listRate = FrameRate::fromText("25").value();
    s.patchlist = boxes({1, 2});
    s.lastloc = "/out";
    // The source folder, against which kept subfolders are worked out. The default wavClip path
    // lies one level below it, in "sound".
    s.lastinputloc = "/shoot/day1";
    s.bgfile = "/home/u/.local/share/Tollamere/bg.png";
    s.platform = Platform::Other;
    return s;
}

const QString kFont = "/opt/tollamere/courbd.ttf";

} // namespace

// Lets a ClipItem travel through QVariant, which addColumn and QFETCH need for the clip column of
// the patches table. The macro has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(ClipItem)

class TestRender : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void settingsFromTheRecord();
    void patches_data();
    void patches();
    void groupPatch();
    void audioOnlyExample();
    void burnInExample();
    void cameraGraphWithGainAndScale();
    void pairedSpeedIsAppliedExactly_data();
    void pairedSpeedIsAppliedExactly();
    void pairedSoundGapNamesEachEnd_data();
    void pairedSoundGapNamesEachEnd();
    void videoTable_data();
    void videoTable();
    void rates_data();
    void rates();
    void startConversion_data();
    void startConversion();
    void outputPaths_data();
    void outputPaths();
    void mp3TestModeAndGop();
    void backgroundFollowsEverySourceInput();
    void windowsFontPath();
    void clipsWithoutOutputRateFail();
};

// Expected mixes for single clips. Without a track list, stream 0:0 is repeated once per ticked
// box and joined by amix. With one, each sound track appears once, ticked or not, and the boxes
// count channels across the tracks in order. The video column holds the picture stream's label and
// is empty when there is none.
void TestRender::patches_data()
{
    QTest::addColumn<ClipItem>("clip");
    QTest::addColumn<QVector<bool>>("patch");
    QTest::addColumn<bool>("reversed");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("video");

    QTest::newRow("WAV 4ch, Ch 1+2") << wavClip(4) << boxes({1, 2}) << false << "[0:0][0:0]amix=inputs=2,pan=mono|c0=c0+c1"
                                     << "";
    // Reversed counting starts from the last channel: of four, box 1 becomes c3 and box 2 becomes
    // c2. The terms keep the order of the boxes, so the text reads c3+c2.
    QTest::newRow("WAV 4ch, Ch 1+2 reversed")
        << wavClip(4) << boxes({1, 2}) << true << "[0:0][0:0]amix=inputs=2,pan=mono|c0=c3+c2"
        << "";
    QTest::newRow("WAV 8ch, Ch 1+3+8") << wavClip(8) << boxes({1, 3, 8}) << false
                                       << "[0:0][0:0][0:0]amix=inputs=3,pan=mono|c0=c0+c2+c7"
                                       << "";
    QTest::newRow("WAV 8ch, Ch 1+3+8 reversed")
        << wavClip(8) << boxes({1, 3, 8}) << true << "[0:0][0:0][0:0]amix=inputs=3,pan=mono|c0=c7+c5+c0"
        << "";
    // Only 16 channels can be ticked, so reversing a 24-channel file mirrors within the first 16:
    // box 1 is c15, not c23.
    QTest::newRow("WAV 24ch reversed Ch 1 is c15") << wavClip(24) << boxes({1}) << true << "[0:0]amix=inputs=1,pan=mono|c0=c15"
                                                   << "";
    // With no box ticked the text still has its fixed parts, but zero inputs and no "=" after c0.
    // The row pins this exact text.
    QTest::newRow("WAV nothing ticked") << wavClip(2) << boxes({}) << false << "amix=inputs=0,pan=mono|c0"
                                        << "";
    // A single sound track needs no merging, so its label goes straight into pan. amerge appears
    // once there are two or more tracks.
    QTest::newRow("stereo track") << trackClip({{"0:0", 0}, {"0:1", 2}}) << boxes({1, 2}) << false << "[0:1]pan=mono|c0=c0+c1"
                                  << "[0:0]";
    QTest::newRow("four mono tracks, Ch 1+3") << trackClip({{"0:0", 0}, {"0:1", 1}, {"0:2", 1}, {"0:3", 1}, {"0:4", 1}})
                                              << boxes({1, 3}) << false << "[0:1][0:2][0:3][0:4]amerge=inputs=4,pan=mono|c0=c0+c2"
                                              << "[0:0]";
    // Box 3 falls in the second track: the first stereo track supplies c0 and c1, the second c2
    // and c3. The row above reaches the same c0+c2 from mono tracks.
    QTest::newRow("two stereo tracks, Ch 1+3") << trackClip({{"0:0", 0}, {"0:1", 2}, {"0:2", 2}}) << boxes({1, 3}) << false
                                               << "[0:1][0:2]amerge=inputs=2,pan=mono|c0=c0+c2"
                                               << "[0:0]";
    QTest::newRow("two stereo tracks, Ch 1 reversed")
        << trackClip({{"0:0", 0}, {"0:1", 2}, {"0:2", 2}}) << boxes({1}) << true << "[0:1][0:2]amerge=inputs=2,pan=mono|c0=c3"
        << "[0:0]";
    // Both tracks stay in the merge although only channels of the second are ticked. Dropping the
    // first would renumber the channels and make c2 and c3 point at nothing.
    QTest::newRow("first track unticked") << trackClip({{"0:1", 2}, {"0:2", 2}}) << boxes({3, 4}) << false
                                          << "[0:1][0:2]amerge=inputs=2,pan=mono|c0=c2+c3"
                                          << "";
    QTest::newRow("audio only") << trackClip({{"0:0", 2}}) << boxes({2}) << false << "[0:0]pan=mono|c0=c1"
                                << "";
}

// Runs each row through channelPatch alone. A clip without children is read through mainInput, so
// the list of extra inputs must stay empty, and hasVideo must agree with whether a picture label
// was found.
void TestRender::patches()
{
    QFETCH(ClipItem, clip);
    QFETCH(QVector<bool>, patch);
    QFETCH(bool, reversed);
    QFETCH(QString, text);
    QFETCH(QString, video);
    const ChannelPatch p = channelPatch(clip, patch, reversed);
    QCOMPARE(p.patchstring, text);
    QCOMPARE(p.videoLabel, video);
    QCOMPARE(p.hasVideo, !video.isEmpty());
    QCOMPARE(p.mainInput, clip.fullpath);
    QVERIFY(p.xtraIn.isEmpty());
}

// A clip with children stands for a group of files, where the boxes choose files instead of
// channels. The parent counts as the first file, so boxes 1 and 2 pick A and B out of A to D.
void TestRender::groupPatch()
{
    ClipItem a = wavClip(2, "/r/A.wav");
    for (const char* name : {"/r/B.wav", "/r/C.wav", "/r/D.wav"})
        a.children << wavClip(2, name);
    ChannelPatch p = channelPatch(a, boxes({1, 2}), false);
    QCOMPARE(p.xtraIn, QStringList({"-i", "/r/A.wav", "-i", "/r/B.wav"}));
    QCOMPARE(p.patchstring, QStringLiteral("amix=inputs=2,pan=mono|c0=c0+c1"));
    // The chosen files all arrive through xtraIn, the parent included, so mainInput stays empty
    // and A is not opened twice. sourceInputs counts files, which makes it 2 here although xtraIn
    // holds four strings.
    QCOMPARE(p.mainInput, QString());
    QCOMPARE(p.sourceInputs(), 2);
    p = channelPatch(a, boxes({1, 2}), true);
    // Reversed counts the files from the end, so box 1 is D and box 2 is C.
    QCOMPARE(p.xtraIn, QStringList({"-i", "/r/D.wav", "-i", "/r/C.wav"}));
    // Each file is one position, whatever its channels: box 2 is the second file.
    QCOMPARE(channelPatch(a, boxes({2}), false).xtraIn, QStringList({"-i", "/r/B.wav"}));
}

void TestRender::audioOnlyExample()
{
    const auto cmd = buildRenderCommand(exampleClip(), exampleSettings(), kFont);
    QVERIFY2(cmd.ok(), qPrintable(cmd.error()));
    QCOMPARE(cmd->args,
             QStringList({"-hide_banner",
                          "-i",
                          "/shoot/day1/sound/A001.wav",
                          "-filter_complex",
                          "[0:0][0:0]amix=inputs=2,pan=mono|c0=c0+c1",
                          "-map_metadata",
                          "-1",
                          "-metadata",
                          "Title=SC=12A TK=3",
                          "-metadata",
                          "Album=FR=025.000-ND D=00:01:05:13",
                          "-metadata",
                          "Artist=2021-03-04 TC=10:00:00:00",
                          "-metadata",
                          "time_reference=1152000000",
                          "-write_apetag",
                          "1",
                          "-codec:a",
                          "aac",
                          "-ar",
                          "32000",
                          "-t",
                          "65.52",
                          "/out/A001.aac",
                          "-y"}));
    QCOMPARE(cmd->outputFolder, QStringLiteral("/out"));
    QCOMPARE(cmd->logBeforeFolder,
             QStringList({"patch: [0:0][0:0]amix=inputs=2,pan=mono|c0=c0+c1", "ffcmd init done. ", "filter-complex added: ",
                          "_tmp is now: [0:0][0:0]amix=inputs=2,pan=mono|c0=c0+c1", "fn_out: /out/A001.aac"}));
    QCOMPARE(cmd->logAfterFolder,
             QStringList({"getreelname: ", "reelname is: 2021-03-04", "fn_in is: /shoot/day1/sound/A001.wav", "_xtraIn:[]",
                          "duration is: 00:01:05:13", "colorsytem is: 25", "Ubits: 2021-03-04",
                          "Artist: 2021-03-04 TC=10:00:00:00", "Scene: 12A", "take: 3"}));
}

void TestRender::burnInExample()
{
    RenderSettings s = exampleSettings();
    s.burnIn = true;
    s.fontsize = 36;
    s.gop = 100;
    const auto cmd = buildRenderCommand(exampleClip(), s, kFont);
    QVERIFY(cmd.ok());
    const QString drawtext = "drawtext=timecode='10\\:00\\:00\\:00':fontfile=" + kFont
        + ":r=25:x=(w-tw)/2:y=(main_h/2-text_h/2):fontsize=36:fontcolor=white";
    QCOMPARE(
        cmd->args,
        QStringList({"-hide_banner", "-i", "/shoot/day1/sound/A001.wav", "-loop", "1", "-r", "25", "-i", s.bgfile, "-map", "1:0",
                     "-shortest", "-filter_complex", "[0:0][0:0]amix=inputs=2,pan=mono|c0=c0+c1;" + drawtext, "-vcodec",
                     "libx264", "-pix_fmt", "yuv420p", "-preset", "medium", "-g", "1", "-crf", "24", "-acodec", "aac", "-strict",
                     "-2", "-ab", "48k", "-ar", "32000", "-timecode", "10:00:00:00",
                     // The render's tags mark the movie as made by Tollamere.
                     "-map_metadata", "-1", "-metadata", "Title=SC=12A TK=3", "-metadata", "Album=FR=025.000-ND D=00:01:05:13",
                     "-metadata", "Artist=2021-03-04 TC=10:00:00:00", "-t", "65.52", "/out/A001.mov", "-y"}));
    QVERIFY(cmd->logBeforeFolder.contains("burnin: "));
    QVERIFY(cmd->logBeforeFolder.contains("burnin over logo: "));
    QCOMPARE(cmd->logAfterFolder.last(), QStringLiteral("videoOut or Burnin is true"));
}

// Follows a camera clip whose own picture is kept. Gain joins the end of the sound chain, and a
// semicolon opens the picture chain. Scaling comes before drawtext, so the font size applies to
// the scaled picture.
void TestRender::cameraGraphWithGainAndScale()
{
    ClipItem cam = trackClip({{"0:0", 0}, {"0:1", 2}});
    cam.fps = QStringLiteral("25");
    // fps is set before this line because ownRate takes the clip, and the frame digits of a label
    // mean nothing without a rate.
    cam.tc = StartTime::ofLabel(QStringLiteral("01:00:00:00"), ownRate(cam));
    cam.lengthSeconds = 10;
    RenderSettings s = exampleSettings();
    s.burnIn = s.videoOut = s.gain = true;
    s.gainVol = 9;
    s.videoRes = "1280x720";
    const auto cmd = buildRenderCommand(cam, s, kFont);
    QVERIFY(cmd.ok());
    // If the option were missing, indexOf would give -1 and this would read the first argument, so
    // the check below fails without an index out of range.
    const QString graph = cmd->args[cmd->args.indexOf("-filter_complex") + 1];
    QVERIFY2(graph.startsWith("[0:1]pan=mono|c0=c0+c1,volume=9dB;[0:0]scale=1280x720,drawtext="), qPrintable(graph));
    QVERIFY(graph.endsWith("x=(w-tw) - (w * 0.02): y=h-(2*lh):fontsize=36:fontcolor=white"));
    QVERIFY(!cmd->args.contains("-loop"));
    QCOMPARE(cmd->args.mid(cmd->args.indexOf("-timecode"), 2), QStringList({"-timecode", "01:00:00:00"}));
}

void TestRender::pairedSpeedIsAppliedExactly_data()
{
    QTest::addColumn<double>("speedPpm");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<bool>("applied");
    // A quarter of a frame of 25 is 10 ms: 19 ppm moves a 45-minute clip 51 ms, a minute 1.1 ms.
    QTest::newRow("19 ppm over 45 minutes") << 19.0 << 2700.0 << true;
    QTest::newRow("19 ppm over a minute") << 19.0 << 60.0 << false;
    QTest::newRow("300 ppm over 30 minutes") << 300.0 << 1800.0 << true;
    QTest::newRow("-200 ppm over 2 minutes") << -200.0 << 120.0 << true;
    QTest::newRow("80 ppm over 2 minutes") << 80.0 << 120.0 << false;
}

void TestRender::pairedSpeedIsAppliedExactly()
{
    QFETCH(double, speedPpm);
    QFETCH(double, seconds);
    QFETCH(bool, applied);
    ClipItem cam = trackClip({{"0:0", 0}, {"0:1", 2}});
    cam.fps = QStringLiteral("25");
    cam.tc = StartTime::ofLabel(QStringLiteral("10:00:05:00"), ownRate(cam));
    cam.lengthSeconds = seconds;
    RenderSettings s = exampleSettings();
    s.pairedSound = true;
    s.pairedSounds.insert(cam.fullpath, PairedSound{exampleClip(), 240000, speedPpm});
    const auto cmd = buildRenderCommand(cam, s, kFont);
    QVERIFY(cmd.ok());
    const QString graph = cmd->args[cmd->args.indexOf("-filter_complex") + 1];
    QCOMPARE(graph.contains("asetrate"), applied);
    if (!applied)
        return;
    // The rates FFmpeg converts between are whole numbers a thousand times the recording's, so
    // the ratio is exact to a hundredth of a ppm (48014.4 Hz as a whole number would be 8 ppm off).
    static const QRegularExpression rates("asetrate=(\\d+),aresample=(\\d+):resampler=soxr[^,]*,asetrate=48000");
    const auto match = rates.match(graph);
    QVERIFY2(match.hasMatch(), qPrintable(graph));
    const double ratio = match.captured(1).toDouble() / match.captured(2).toDouble();
    QVERIFY2(std::fabs((ratio - 1) * 1e6 - speedPpm) < 0.01, qPrintable(graph));
}

void TestRender::pairedSoundGapNamesEachEnd_data()
{
    QTest::addColumn<double>("offsetSeconds"); // the recording's second at the clip's first frame
    QTest::addColumn<double>("clipSeconds"); // against a 10-second recording
    QTest::addColumn<QString>("gap");
    QTest::newRow("inside") << 1.0 << 8.0 << QString();
    QTest::newRow("past the end") << 4.0 << 8.0 << "its recording ends 2.0 s before the clip";
    QTest::newRow("before the start") << -3.0 << 8.0 << "its recording starts 3.0 s after the clip";
    QTest::newRow("past both") << -3.0 << 16.0 << "its recording starts 3.0 s after the clip and ends 3.0 s before the clip";
}

void TestRender::pairedSoundGapNamesEachEnd()
{
    QFETCH(double, offsetSeconds);
    QFETCH(double, clipSeconds);
    QFETCH(QString, gap);
    QTemporaryDir dir;
    const QString path = dir.filePath("T1.WAV");
    QVERIFY(wav::write(path, wav::file(wav::fmt(1, 8000, 16) + wav::data(QByteArray(2 * 8000 * 10, '\0')))));
    ClipItem recording = wavClip(1, path);
    recording.samrate = 8000;
    ClipItem cam = trackClip({{"0:0", 0}, {"0:1", 2}});
    cam.lengthSeconds = clipSeconds;
    RenderSettings s = exampleSettings();
    s.pairedSound = true;
    s.pairedSounds.insert(cam.fullpath, PairedSound{recording, qint64(offsetSeconds * 8000), 0});
    QCOMPARE(pairedSoundGap(cam, s).value_or(QString()), gap);
}

// Covers which picture is used and what is added after the sound mix. A movie is made when burnIn
// or videoOut is set. It uses the clip's own picture only if videoOut is set and there is one, and
// otherwise the background still.
void TestRender::videoTable_data()
{
    QTest::addColumn<bool>("burnIn");
    QTest::addColumn<bool>("videoOut");
    QTest::addColumn<bool>("clipVideo");
    QTest::addColumn<QString>("size");
    QTest::addColumn<bool>("background");
    QTest::addColumn<QString>("appended"); // "DT" stands for the drawtext text
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("listRate"); // empty: the clip's own

    QTest::newRow("audio only") << false << false << true << "1280x720" << false << ""
                                << "25"
                                << "";
    QTest::newRow("video out, no picture") << false << true << false << "1280x720" << true << ""
                                           << "25"
                                           << "";
    QTest::newRow("video out, original size") << false << true << true << "original" << false << ""
                                              << "25"
                                              << "";
    QTest::newRow("video out, scaled") << false << true << true << "720x404" << false << ";scale=720x404"
                                       << "25"
                                       << "";
    // The size setting does not touch the background: 720x404 is chosen, yet no scale filter
    // appears.
    QTest::newRow("burn-in over background") << true << false << false << "720x404" << true << ";DT"
                                             << "25"
                                             << "";
    // Both inputs hold a picture here, so the drawtext chain names the still as [1:0]. In the row
    // above the still is the only picture and no label is written.
    QTest::newRow("burn-in, picture not kept") << true << false << true << "720x404" << true << ";[1:0]DT"
                                               << "25"
                                               << "";
    QTest::newRow("burn-in, video out, no picture") << true << true << false << "720x404" << true << ";DT"
                                                    << "25"
                                                    << "";
    QTest::newRow("burn-in over picture") << true << true << true << "original" << false << ";[0:0]DT"
                                          << "25"
                                          << "";
    // A double-rate picture is brought to the output rate before the timecode is drawn.
    QTest::newRow("burn-in over a 50 fps picture") << true << true << true << "original" << false << ";[0:0]fps=25,DT"
                                                   << "50"
                                                   << "";
    QTest::newRow("59.94 picture kept, scaled")
        << false << true << true << "720x404" << false << ";[0:0]fps=30000/1001,scale=720x404"
        << "59.94"
        << "";
    QTest::newRow("59.94 picture kept") << false << true << true << "original" << false << ";[0:0]fps=30000/1001"
                                        << "59.94"
                                        << "";
    // A still has no motion to convert, so no fps filter is added even though a rate of 50 is
    // halved for output.
    QTest::newRow("burn-in over background at 50") << true << false << false << "720x404" << true << ";DT"
                                                   << "50"
                                                   << "";
    // Any other picture rate too, so the burnt-in timecode runs in real time.
    QTest::newRow("burn-in over a 29.97 picture in a 25 list") << true << true << true << "original" << false << ";[0:0]fps=25,DT"
                                                               << "29.97"
                                                               << "25";
    // A list at 50 is rendered at 25, which the picture already has, so no fps filter is needed.
    QTest::newRow("25 picture in a 50 list") << true << true << true << "original" << false << ";[0:0]DT"
                                             << "25"
                                             << "50";
    QTest::newRow("burn-in over scaled picture") << true << true << true << "720x404" << false << ";[0:0]scale=720x404,DT"
                                                 << "25"
                                                 << "";
}

// Builds the command for a row and checks what follows the sound mix in the graph, along with the
// background input and the file type. The tracks differ by row because a clip without a picture
// has its sound in stream 0:0 instead of 0:1.
void TestRender::videoTable()
{
    QFETCH(bool, burnIn);
    QFETCH(bool, videoOut);
    QFETCH(bool, clipVideo);
    QFETCH(QString, size);
    QFETCH(bool, background);
    QFETCH(QString, appended);
    QFETCH(QString, rate);
    QFETCH(QString, listRate);
    ClipItem clip = trackClip(clipVideo ? QVector<Track>{{"0:0", 0}, {"0:1", 2}} : QVector<Track>{{"0:0", 2}});
    clip.fps = rate;
    clip.tc = StartTime::ofLabel(QStringLiteral("10:00:00:00"), ownRate(clip));
    clip.lengthSeconds = 5;
    RenderSettings s = exampleSettings();
    s.listRate = FrameRate::fromText(listRate.isEmpty() ? rate : listRate).value();
    s.burnIn = burnIn;
    s.videoOut = videoOut;
    s.videoRes = size;
    const auto cmd = buildRenderCommand(clip, s, kFont);
    QVERIFY(cmd.ok());
    const QString graph = cmd->args[cmd->args.indexOf("-filter_complex") + 1];
    // The mix is taken from channelPatch and cut off the front, so this table depends only on the
    // picture part. How the mix itself reads is checked by the patches table.
    const QString mix = channelPatch(clip, s.patchlist, false).patchstring;
    QVERIFY(graph.startsWith(mix));
    QString rest = graph.mid(mix.size());
    const int dt = rest.indexOf("drawtext=");
    if (dt >= 0) {
        QVERIFY(rest.endsWith("fontcolor=white"));
        // The timecode moves to the lower right corner only over the clip's own picture. Over a
        // background it is centred.
        QCOMPARE(rest.contains("x=(w-tw) - (w * 0.02)"), videoOut && clipVideo);
        // Cutting at drawtext= and adding DT keeps the filters before it comparable with the
        // table, while the long text itself stays out of the rows.
        rest = rest.left(dt) + "DT";
    }
    QCOMPARE(rest, appended);
    QCOMPARE(cmd->args.contains("-loop"), background);
    QCOMPARE(cmd->outputPath.endsWith(".mov"), burnIn || videoOut);
}

// Pairs each source rate with its output rate. Rates up to 30 stay as they are and the double
// rates are halved, as with 59.94d to 29.97d. Drop-frame and non-drop share one ffmpeg rate,
// 30000/1001, and differ only in the tag's -D or -ND. At 25 the tag has a leading zero that the
// other rates lack.
void TestRender::rates_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("ffmpeg");
    QTest::addColumn<QString>("album");
    QTest::newRow("23.976") << "23.976"
                            << "23.976"
                            << "24000/1001"
                            << "FR=23.976-ND D=";
    QTest::newRow("47.952") << "47.952"
                            << "23.976"
                            << "24000/1001"
                            << "FR=23.976-ND D=";
    QTest::newRow("24") << "24"
                        << "24"
                        << "24"
                        << "FR=24.000-ND D=";
    QTest::newRow("48") << "48"
                        << "24"
                        << "24"
                        << "FR=24.000-ND D=";
    QTest::newRow("25") << "25"
                        << "25"
                        << "25"
                        << "FR=025.000-ND D=";
    QTest::newRow("50") << "50"
                        << "25"
                        << "25"
                        << "FR=025.000-ND D=";
    QTest::newRow("29.97") << "29.97"
                           << "29.97"
                           << "30000/1001"
                           << "FR=29.970-ND D=";
    QTest::newRow("59.94") << "59.94"
                           << "29.97"
                           << "30000/1001"
                           << "FR=29.970-ND D=";
    QTest::newRow("29.97d") << "29.97d"
                            << "29.97d"
                            << "30000/1001"
                            << "FR=29.970-D D=";
    QTest::newRow("59.94d") << "59.94d"
                            << "29.97d"
                            << "30000/1001"
                            << "FR=29.970-D D=";
    QTest::newRow("30") << "30"
                        << "30"
                        << "30"
                        << "FR=30.000-ND D=";
    QTest::newRow("60") << "60"
                        << "30"
                        << "30"
                        << "FR=30.000-ND D=";
}

void TestRender::rates()
{
    QFETCH(QString, source);
    const auto out = outputRateFor(FrameRate::fromText(source).value());
    QVERIFY(out);
    QTEST(out->rate.text(), "rate");
    QTEST(out->ffmpegRate, "ffmpeg");
    // Only the rate is filled in, so the album text ends right after "D=" and the table can hold
    // it without a duration.
    QTEST(renderedTagTexts({QString(), QString(), out->rate.text(), QString(), QString(), QString()})->album, "album");
    // A text may be refused at either step: it is not read as a rate at all, or it is read but has
    // no output rate. Testing rate first keeps value() from being called on an empty result.
    for (const char* none : {"119.88", "95.904", "12.0", "", "unknown"}) {
        const auto rate = FrameRate::fromText(none);
        QVERIFY(!rate || !outputRateFor(rate.value()));
    }
}

// Expected start and duration after conversion to the output rate. The clip runs 10.01 s, which is
// exactly 300 frames at 30000/1001 and 240 at 24000/1001, and 250 whole frames at 25, so the
// duration is ten seconds in each row.
void TestRender::startConversion_data()
{
    QTest::addColumn<QString>("colorsystem");
    QTest::addColumn<QString>("fps");
    QTest::addColumn<QString>("tc"); // a number is a sample count
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("album");
    QTest::newRow("59.94d to 29.97d") << "59.94d"
                                      << "59.94d"
                                      << "01:00:00;00"
                                      << "01:00:00;00"
                                      << "FR=29.970-D D=00:00:10;00";
    // The output frame showing at the start's instant: an odd source frame at a double rate
    // belongs to the output frame before it.
    QTest::newRow("59.94d odd frame to 29.97d") << "59.94d"
                                                << "59.94d"
                                                << "01:00:00;01"
                                                << "01:00:00;00"
                                                << "FR=29.970-D D=00:00:10;00";
    QTest::newRow("59.94 odd frame to 29.97") << "59.94"
                                              << "59.94"
                                              << "00:10:00:59"
                                              << "00:10:00:29"
                                              << "FR=29.970-ND D=00:00:10:00";
    QTest::newRow("47.952 odd frame to 23.976") << "47.952"
                                                << "47.952"
                                                << "10:00:00:47"
                                                << "10:00:00:23"
                                                << "FR=23.976-ND D=00:00:10:00";
    // A list rate of "0" means the clip's own rate, here 50, which is then halved. Frame 48 of 50
    // becomes frame 24 of 25.
    QTest::newRow("same as source 50 to 25") << "0"
                                             << "50"
                                             << "10:00:00:48"
                                             << "10:00:00:24"
                                             << "FR=025.000-ND D=00:00:10:00";
    // A camera at another rate than the list's is brought to it by real time.
    QTest::newRow("50 fps camera in a 25 list") << "25"
                                                << "50"
                                                << "09:08:07:49"
                                                << "09:08:07:24"
                                                << "FR=025.000-ND D=00:00:10:00";
    // Both labels name the first frame of minute 61. Drop-frame skips labels 00 to 03 there at
    // 59.94 but only 00 and 01 at 29.97, so ;04 becomes ;02.
    QTest::newRow("59.94d camera in a 29.97d list") << "29.97d"
                                                    << "59.94d"
                                                    << "01:01:00;04"
                                                    << "01:01:00;02"
                                                    << "FR=29.970-D D=00:00:10;00";
    // A sample count of -1 stands for a missing start and gives zero, not a time before midnight.
    // The clip's rate is unknown too, so the list's 25 is used.
    QTest::newRow("no time reference") << "25"
                                       << "unknown"
                                       << "-1"
                                       << "00:00:00:00"
                                       << "FR=025.000-ND D=00:00:10:00";
    QTest::newRow("no time reference at drop-frame") << "29.97d"
                                                     << "unknown"
                                                     << "-1"
                                                     << "00:00:00;00"
                                                     << "FR=29.970-D D=00:00:10;00";
    QTest::newRow("text -1") << "25"
                             << "25"
                             << "t-1"
                             << "00:00:00:00"
                             << "FR=025.000-ND D=00:00:10:00";
}

void TestRender::startConversion()
{
    QFETCH(QString, colorsystem);
    QFETCH(QString, fps);
    QFETCH(QString, tc);
    QFETCH(QString, start);
    QFETCH(QString, album);
    ClipItem clip = exampleClip();
    clip.fps = fps;
    clip.lengthSeconds = 10.01;
    // The leading t marks a value to be passed as label text. Without it "-1" has no colon and
    // would be taken as a sample count, so both ways of saying "no start" can be tested.
    if (tc.startsWith('t'))
        clip.tc = StartTime::ofLabel(tc.mid(1), ownRate(clip));
    else if (tc.contains(':'))
        clip.tc = StartTime::ofLabel(tc, ownRate(clip));
    else
        clip.tc = StartTime::ofSamples(tc.toLongLong(), clip.samrate.value_or(48000));
    RenderSettings s = exampleSettings();
    s.listRate = FrameRate::fromText(colorsystem).value();
    const auto cmd = buildRenderCommand(clip, s, kFont);
    QVERIFY2(cmd.ok(), qPrintable(cmd.error()));
    QVERIFY(cmd->args.contains("Artist=2021-03-04 TC=" + start));
    // value(0) yields an empty string if no album tag is present, so the comparison fails with a
    // readable message instead of an index out of range.
    QCOMPARE(cmd->args.filter("Album=").value(0), "Album=" + album);

    // Burnt in, the drop-frame delimiter is escaped too.
    s.burnIn = true;
    const auto video = buildRenderCommand(clip, s, kFont);
    QVERIFY(video.ok());
    QString escaped = start;
    // Both characters have a meaning in a filter graph: a colon parts options and a semicolon
    // parts chains. 01:00:00;00 is therefore expected as 01\:00\:00\;00.
    escaped.replace(":", "\\:").replace(";", "\\;");
    QVERIFY(video->args.filter("drawtext=timecode='" + escaped + "'").size() == 1);
}

void TestRender::outputPaths_data()
{
    QTest::addColumn<QString>("fullpath");
    QTest::addColumn<bool>("retain");
    QTest::addColumn<QString>("out");
    // The folder below the source folder is dropped unless retainSub is set; the next row keeps it
    // as "sound".
    QTest::newRow("flat") << "/shoot/day1/sound/A001.wav" << false << "/out/A001.aac";
    QTest::newRow("kept subfolders") << "/shoot/day1/sound/A001.wav" << true << "/out/sound/A001.aac";
    // Only the last extension is replaced, so the ".1" stays part of the name.
    QTest::newRow("points in the name") << "/shoot/day1/take.1.wav" << false << "/out/take.1.aac";
    // A file that does not lie under the source folder has no subfolder to keep and goes straight
    // into the output folder.
    QTest::newRow("outside the source folder") << "/elsewhere/B002.wav" << true << "/out/B002.aac";
    // "/shoot/day10" begins with the text "/shoot/day1" but is not inside it. The match must end
    // at a folder boundary, or a stray piece of the folder name would enter the output path.
    QTest::newRow("sibling folder with a common prefix") << "/shoot/day10/C3.wav" << true << "/out/C3.aac";
}

void TestRender::outputPaths()
{
    QFETCH(QString, fullpath);
    QFETCH(bool, retain);
    QFETCH(QString, out);
    RenderSettings s = exampleSettings();
    s.retainSub = retain;
    QCOMPARE(outputPathFor(wavClip(2, fullpath), s), out);
}

void TestRender::mp3TestModeAndGop()
{
    RenderSettings s = exampleSettings();
    s.acodec = "MP3";
    s.testmodus = true;
    const auto cmd = buildRenderCommand(exampleClip(), s, kFont);
    QVERIFY(cmd.ok());
    QCOMPARE(cmd->args.mid(cmd->args.indexOf("-id3v2_version"), 6),
             QStringList({"-id3v2_version", "3", "-write_id3v1", "1", "-codec:a", "libmp3lame"}));
    // Test mode shortens the 65.52 s clip to 15 s.
    QCOMPARE(cmd->args.mid(cmd->args.indexOf("-t"), 4), QStringList({"-t", "15", "/out/A001.mp3", "-y"}));
    // The result is 101 minus the setting, so the ends of the range, 100 and 0, give 1 and 101 and
    // the length never reaches zero.
    QCOMPARE(makeGoplenght(100), QStringLiteral("1"));
    QCOMPARE(makeGoplenght(60), QStringLiteral("41"));
    QCOMPARE(makeGoplenght(0), QStringLiteral("101"));

    ClipItem whole = exampleClip();
    // A whole number of seconds is written with its decimal, as "12.0", while the limit of test
    // mode is written as a plain "15".
    whole.lengthSeconds = 12.0;
    s.testmodus = false;
    QCOMPARE(buildRenderCommand(whole, s, kFont)->args.mid(buildRenderCommand(whole, s, kFont)->args.indexOf("-t"), 2),
             QStringList({"-t", "12.0"}));

    // Test mode never makes an output longer than its clip, a movie over a still included.
    ClipItem shortClip = exampleClip();
    shortClip.lengthSeconds = 2.0;
    s.testmodus = true;
    s.burnIn = true;
    const auto movie = buildRenderCommand(shortClip, s, kFont);
    QCOMPARE(movie->args.mid(movie->args.indexOf("-t"), 2), QStringList({"-t", "2.0"}));
}

// The background's input number depends on how many files come before it. Three grouped files take
// inputs 0 to 2, so the still must be mapped as 3:0; a fixed 1:0 would point at the second sound
// file.
void TestRender::backgroundFollowsEverySourceInput()
{
    ClipItem group = exampleClip();
    group.fullpath = "/r/T1_1.wav";
    group.children << wavClip(2, "/r/T1_2.wav") << wavClip(2, "/r/T1_3.wav");
    RenderSettings s = exampleSettings();
    s.patchlist = boxes({1, 2, 3});
    s.burnIn = true;
    const auto cmd = buildRenderCommand(group, s, kFont);
    QVERIFY(cmd.ok());
    QCOMPARE(cmd->args.mid(0, 7), QStringList({"-hide_banner", "-i", "/r/T1_1.wav", "-i", "/r/T1_2.wav", "-i", "/r/T1_3.wav"}));
    QCOMPARE(cmd->args.mid(cmd->args.indexOf("-map"), 2), QStringList({"-map", "3:0"}));
    QVERIFY(cmd->logAfterFolder.contains("_xtraIn:['-i', '/r/T1_1.wav', '-i', '/r/T1_2.wav', '-i', '/r/T1_3.wav']"));
    // Empty after the colon, because a group has no main input and its files are listed under
    // _xtraIn instead.
    QVERIFY(cmd->logAfterFolder.contains("fn_in is: "));
}

// The platform is a setting, so Windows paths can be checked on any system. The output path keeps
// its backslashes, while the font path, which sits inside the filter graph, is changed to forward
// slashes.
void TestRender::windowsFontPath()
{
    RenderSettings s = exampleSettings();
    s.burnIn = true;
    s.platform = Platform::Windows;
    s.lastloc = "C:\\out";
    ClipItem clip = exampleClip();
    clip.fullpath = "C:\\shoot\\A001.wav";
    const auto cmd = buildRenderCommand(clip, s, "C:\\Program Files\\Tollamere\\courbd.ttf");
    QVERIFY(cmd.ok());
    // The C++ literal stands for two backslashes before the colon. The font path is not quoted, so
    // ffmpeg's graph parser uses up one and its option parser the other. The timecode stands in
    // quotes and needs only one.
    QVERIFY(cmd->args.filter("fontfile=C\\\\:/Program Files/Tollamere/courbd.ttf:").size() == 1);
    QCOMPARE(cmd->outputPath, QStringLiteral("C:\\out\\A001.mov"));
    QCOMPARE(cmd->outputFolder, QStringLiteral("C:\\out"));
}

// With the list following the clip's own rate, a clip whose rate is too high, unset or unknown has
// no rate to render at, and the command must fail rather than assume one.
void TestRender::clipsWithoutOutputRateFail()
{
    ClipItem clip = exampleClip();
    RenderSettings s = exampleSettings();
    s.listRate = FrameRate::fromText("0").value();
    clip.fps = QStringLiteral("119.88");
    QVERIFY(!buildRenderCommand(clip, s, kFont).ok());
    clip.fps.reset();
    QVERIFY(!buildRenderCommand(clip, s, kFont).ok());
    clip.fps = QStringLiteral("unknown");
    QVERIFY(!buildRenderCommand(clip, s, kFont).ok());
    s.listRate = FrameRate::fromText("25").value();
    // The list now supplies a rate, so the failure can only come from the start label. The error
    // must quote the unreadable text.
    clip.tc = StartTime::ofLabel(QStringLiteral("NA"), std::nullopt);
    QVERIFY(buildRenderCommand(clip, s, kFont).error().contains("NA"));
}

void TestRender::settingsFromTheRecord()
{
    // A number where the file keeps a text means the same number: gain and font size reach the
    // command as the slider shows them.
    Prefs prefs;
    // A separate copy of the settings, so each change takes effect only once setRecord hands it
    // back.
    Prefs::Record edited = prefs.record();
    edited["gainVol"] = 12;
    edited["fontsize"] = "48";
    edited["colorsystem"] = "29.97d";
    prefs.setRecord(edited);
    RenderSettings s = renderSettingsFrom(prefs, Platform::Other);
    QCOMPARE(s.gainVol, 12);
    QCOMPARE(s.fontsize, 48);
    QCOMPARE(s.listRate.text(), QStringLiteral("29.97d"));
    // Values that are no number or no rate of the menu take the defaults.
    edited["gainVol"] = "0dB,atempo=2";
    edited["colorsystem"] = 25;
    prefs.setRecord(edited);
    s = renderSettingsFrom(prefs, Platform::Other);
    QCOMPARE(s.gainVol, 9);
    QCOMPARE(s.listRate.text(), QStringLiteral("25"));
    // 119.88 has no output rate, so it is not accepted as a list rate and 25 takes its place.
    edited["colorsystem"] = "119.88";
    prefs.setRecord(edited);
    QCOMPARE(renderSettingsFrom(prefs, Platform::Other).listRate.text(), QStringLiteral("25"));
}

// Runs the tests without creating an application object. The include below it brings in the code
// moc generates, which is needed because the Q_OBJECT class is defined in a source file and not in
// a header.
QTEST_APPLESS_MAIN(TestRender)
#include "tst_render.moc"
