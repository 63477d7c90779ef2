#include "clips/getclip.h"
#include "clips/goptimecode.h"
#include "clips/mxftimecode.h"
#include "clips/probereader.h"
#include "clips/renderedtags.h"

#include <nlohmann/json.hpp>

#include <QtTest>

namespace {

// FFprobe's answer with the given format tags and streams.
QByteArray probe(const QByteArray& formatTags, const QByteArray& streams, const QByteArray& duration = "\"12.5\"")
{
    // The duration goes in as raw JSON, so the default carries its own quotes: FFprobe writes
    // durations as strings. formatTags is a list of pairs without braces, and an empty one still
    // leaves an empty tags object.
    return "{\"streams\": [" + streams + "], \"format\": {\"filename\": \"x\", \"duration\": " + duration + ", \"tags\": {"
        + formatTags + "}}}";
}

// The same from a container FFprobe names, without tags.
QByteArray probeOf(const QByteArray& formatName, const QByteArray& streams)
{
    // Here the format object has no tags key at all, where probe() writes one even when it is
    // empty.
    return "{\"streams\": [" + streams + "], \"format\": {\"filename\": \"x\", \"format_name\": \"" + formatName
        + "\", \"duration\": \"12.5\"}}";
}

// Gives one complete stream object; callers join several with commas. extra holds further pairs
// without a leading comma and may repeat a key written here: the row for a phone dropping frames
// gives field_order again, so its text holds that key twice.
QByteArray video(int index, const QByteArray& rate, const QByteArray& extra = "")
{
    return "{\"index\": " + QByteArray::number(index) + ", \"codec_type\": \"video\", \"r_frame_rate\": \"" + rate
        + "\", \"pix_fmt\": \"yuv422p10le\", \"width\": 1920, \"height\": 1080, \"field_order\": \"tt\""
        + (extra.isEmpty() ? QByteArray() : ", " + extra) + "}";
}

// A sound stream has no picture rate, which FFprobe writes as 0/0. The channel count is a bare
// JSON number, while rates and durations are strings.
QByteArray audio(int index, int channels, const QByteArray& extra = "")
{
    return "{\"index\": " + QByteArray::number(index) + ", \"codec_type\": \"audio\", \"r_frame_rate\": \"0/0\", \"channels\": "
        + QByteArray::number(channels) + (extra.isEmpty() ? QByteArray() : ", " + extra) + "}";
}

// Flattens the list so that one comparison covers labels, channels and order, and a failure prints
// all of it. "0:0=0 0:1=2" is a picture in stream 0 with no channels and stereo sound in stream 1.
QString tracks(const QVector<Track>& list)
{
    QStringList parts;
    for (const Track& t : list)
        parts << QStringLiteral("%1=%2").arg(t.label).arg(t.channels);
    return parts.join(' ');
}

// An empty string means the program is not on the search path; endToEnd tests for that before it
// makes any file.
QString ffmpeg() { return QStandardPaths::findExecutable("ffmpeg"); }
QString ffprobe() { return QStandardPaths::findExecutable("ffprobe"); }

// A one-second file made by FFmpeg in the folder; its path, or FFmpeg's complaint as a failure.
QString makeMedia(const QTemporaryDir& dir, const QString& name, const QStringList& args)
{
    const QString path = dir.filePath(name);
    QProcess make;
    // The length limit stands after the inputs and just before the output path, so FFmpeg applies
    // it to the output. The lavfi test sources have no end of their own and would otherwise run
    // until the timeout.
    make.start(ffmpeg(), QStringList{"-v", "error", "-y"} + args + QStringList{"-t", "1", path});
    // waitForFinished is false both on a timeout and when FFmpeg never started, so the exit code
    // is looked at only after a finished run.
    if (!make.waitForFinished(60000) || make.exitCode() != 0) {
        // qFail records the failure but does not leave the calling test. The empty path returned
        // next is the caller's sign to stop.
        QTest::qFail(make.readAllStandardError().constData(), __FILE__, __LINE__);
        return QString();
    }
    return path;
}

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data fills the table for
// the test of the same name, which then runs once per row, so the two names must stay in step.
class TestProbeReader : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void arguments();
    void rates_data();
    void rates();
    void description_data();
    void description();
    void videoRates_data();
    void videoRates();
    void creationTags_data();
    void creationTags();
    void firstVideoWithoutRateThenOne();
    void faults_data();
    void faults();
    void endToEnd_data();
    void endToEnd();
    void unreadableFilesFail();
    void renderedTagsRoundTrip_data();
    void renderedTagsRoundTrip();
    void gopHeaders_data();
    void gopHeaders();
    void twoStartsDisagree_data();
    void twoStartsDisagree();
    void renderedAacLengthFromItsTag();
};

void TestProbeReader::arguments()
{
    // The path is one argument of its own, so the space in it needs no quoting. It comes last,
    // after all options.
    QCOMPARE(
        probeArguments("/rec/a b.mov"),
        QStringList({"-hide_banner", "-v", "error", "-print_format", "json", "-show_format", "-show_streams", "/rec/a b.mov"}));
}

// Known rates are expected under their short names, such as 23.976 for 24000/1001, and other rates
// as a number with one decimal, such as 12.0. Text that gives no positive rate yields no value.
void TestProbeReader::rates_data()
{
    QTest::addColumn<QString>("rFrameRate");
    QTest::addColumn<QString>("rate"); // "-" when there is none
    QTest::newRow("23.976") << "24000/1001"
                            << "23.976";
    QTest::newRow("47.952") << "48000/1001"
                            << "47.952";
    QTest::newRow("119.88") << "120000/1001"
                            << "119.88";
    QTest::newRow("29.97") << "30000/1001"
                           << "29.97";
    QTest::newRow("59.94") << "60000/1001"
                           << "59.94";
    QTest::newRow("50") << "50/1"
                        << "50";
    // 240 begins with the digits of 24, and 125 in the next row ends with those of 25. Matching a
    // known rate by part of its text would fail these two rows.
    QTest::newRow("240 is not 24") << "240/1"
                                   << "240.0";
    QTest::newRow("125 is not 25") << "125/1"
                                   << "125.0";
    // 2997/100 is exactly 29.97, while 30000/1001 is about 29.97003. Both must get the same name,
    // so the match needs a small tolerance.
    QTest::newRow("29.97 written as a decimal fraction") << "2997/100"
                                                         << "29.97";
    QTest::newRow("120 unchanged") << "120/1"
                                   << "120.0";
    QTest::newRow("12 unchanged") << "12/1"
                                  << "12.0";
    QTest::newRow("90000 unchanged") << "90000/1"
                                     << "90000.0";
    // FFprobe's form for a stream without a rate. Its denominator is zero, so it has to be caught
    // before any division.
    QTest::newRow("no rate") << "0/0"
                             << "-";
    // A number without a slash gives no rate, even though it could be read as 25.
    QTest::newRow("not a fraction") << "25"
                                    << "-";
    QTest::newRow("negative") << "-25/1"
                              << "-";
}

void TestProbeReader::rates()
{
    QFETCH(QString, rFrameRate);
    QFETCH(QString, rate);
    // An empty optional becomes "-", so rows with and without a rate share one comparison.
    QCOMPARE(probeRateText(rFrameRate).value_or("-"), rate);
}

// Each row is a complete answer with the values expected from it. numchan is the sum of the
// channels in the track list, where picture tracks count 0. tcsource tells whether the start came
// from the format's tags (container), from a stream's tags (stream) or from nowhere (none).
void TestProbeReader::description_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("tc");
    QTest::addColumn<QString>("fps"); // "-1" when no video stream gave a rate
    QTest::addColumn<int>("numchan");
    QTest::addColumn<QString>("tracklist");
    QTest::addColumn<QString>("tcsource");

    // Four sound streams of one channel each give numchan 4. The labels follow the stream indexes,
    // with the picture as 0:0.
    QTest::newRow("MXF with four mono tracks")
        << probe("\"timecode\": \"10:00:00:00\"",
                 video(0, "25/1") + "," + audio(1, 1) + "," + audio(2, 1) + "," + audio(3, 1) + "," + audio(4, 1))
        << "10:00:00:00"
        << "25" << 4 << "0:0=0 0:1=1 0:2=1 0:3=1 0:4=1"
        << "container";
    // The semicolon before the frames marks drop-frame counting. Together with a rate of 29.97 or
    // 59.94 it adds the d to the rate's name.
    QTest::newRow("29.97 drop-frame") << probe("\"timecode\": \"01:00:00;00\"", video(0, "30000/1001")) << "01:00:00;00"
                                      << "29.97d" << 0 << "0:0=0"
                                      << "container";
    QTest::newRow("59.94 drop-frame") << probe("\"timecode\": \"01:00:00;00\"", video(0, "60000/1001")) << "01:00:00;00"
                                      << "59.94d" << 0 << "0:0=0"
                                      << "container";
    // Drop-frame counting exists for the 1001-based rates, so at 25 the semicolon does not change
    // the rate. The label itself is kept as it was written.
    QTest::newRow("a semicolon at 25 is no drop-frame")
        << probe("\"timecode\": \"01:00:00;00\"", video(0, "25/1")) << "01:00:00;00"
        << "25" << 0 << "0:0=0"
        << "container";
    // The attached_pic flag keeps the cover out of both results: its 90000/1 is not taken as the
    // rate, and stream 1 is missing from the track list.
    QTest::newRow("cover art is no video") << probe(
        "", audio(0, 2) + "," + video(1, "90000/1", "\"disposition\": {\"attached_pic\": 1}"))
                                           << "00:00:00:00"
                                           << "-1" << 2 << "0:0=2"
                                           << "none";
    // The format has a tag, but not a time code, so the search goes on to the streams.
    QTest::newRow("timecode only in the video stream")
        << probe("\"encoder\": \"x\"", video(0, "25/1", "\"tags\": {\"timecode\": \"01:02:03:04\"}") + "," + audio(1, 2))
        << "01:02:03:04"
        << "25" << 2 << "0:0=0 0:1=2"
        << "stream";
    // The rate comes from stream 0 and the semicolon from stream 1, yet together they give 29.97d.
    // The data stream itself gets no entry in the track list.
    QTest::newRow("timecode only in the data stream") << probe(
        "", video(0, "30000/1001") + ",{\"index\": 1, \"codec_type\": \"data\", \"tags\": {\"timecode\": \"00:59:59;28\"}}")
                                                      << "00:59:59;28"
                                                      << "29.97d" << 0 << "0:0=0"
                                                      << "stream";
    QTest::newRow("timecode only with the sound (audio-only MXF)")
        << probe("", audio(0, 1, "\"tags\": {\"timecode\": \"01:00:00:00\"}") + "," + audio(1, 1)) << "01:00:00:00"
        << "-1" << 2 << "0:0=1 0:1=1"
        << "stream";
    // The sound is stream 0 and comes first in the answer, so taking the first time code found
    // would give 01:00:00:00 and fail.
    QTest::newRow("a picture's timecode wins over the sound's")
        << probe("",
                 audio(0, 1, "\"tags\": {\"timecode\": \"01:00:00:00\"}") + ","
                     + video(1, "25/1", "\"tags\": {\"timecode\": \"02:00:00:00\"}"))
        << "02:00:00:00"
        << "25" << 1 << "0:0=1 0:1=0"
        << "stream";
    QTest::newRow("container timecode wins over the stream's")
        << probe("\"timecode\": \"10:00:00:00\"", video(0, "25/1", "\"tags\": {\"timecode\": \"01:00:00:00\"}")) << "10:00:00:00"
        << "25" << 0 << "0:0=0"
        << "container";
    QTest::newRow("no timecode anywhere") << probe("", video(0, "25/1")) << "00:00:00:00"
                                          << "25" << 0 << "0:0=0"
                                          << "none";
    // A format tag of NA counts as no time code. In this row the stream's value replaces it; in
    // the next row nothing does, and the start falls back to zero with source none.
    QTest::newRow("NA takes the stream's timecode")
        << probe("\"timecode\": \"NA\"", video(0, "25/1", "\"tags\": {\"timecode\": \"02:00:00:00\"}")) << "02:00:00:00"
        << "25" << 0 << "0:0=0"
        << "stream";
    QTest::newRow("NA without a stream timecode") << probe("\"timecode\": \"NA\"", video(0, "25/1")) << "00:00:00:00"
                                                  << "25" << 0 << "0:0=0"
                                                  << "none";
    // A file this program rendered takes its rate and drop-frame mode from its tags.
    QTest::newRow("tagged file takes drop-frame from its tag")
        << probe("\"title\": \"SC=12 TK=3\", \"album\": \"FR=29.970-D D=00:10:00;00\", \"artist\": \"2019-05-12 TC=01:00:00;00\"",
                 video(0, "30000/1001"))
        << "01:00:00;00"
        << "29.97d" << 0 << "0:0=0"
        << "container";
    // The album holds an equals sign but the artist does not, so no start can be read from the
    // artist and the ordinary timecode tag stands.
    QTest::newRow("artist without equals") << probe(
        "\"timecode\": \"03:00:00:00\", \"title\": \"a\", \"album\": \"b=c\", \"artist\": \"none\"", video(0, "25/1"))
                                           << "03:00:00:00"
                                           << "25" << 0 << "0:0=0"
                                           << "container";
    // The keys are capitalised here, so they must be found whatever their case. With no picture in
    // the answer, the rate 25 can only come from FR=025.000 in the album.
    QTest::newRow("APE tags of a raw AAC file") << probe(
        "\"Title\": \"SC=1 TK=2\", \"Album\": \"FR=025.000-ND D=00:00:02:00\", \"Artist\": \"2021 TC=10:00:00:00\"", audio(0, 1))
                                                << "10:00:00:00"
                                                << "25" << 1 << "0:0=1"
                                                << "container";
    // The start is still read from the artist's TC= text. The rate comes from the picture instead
    // of the album, and the semicolon in the start makes it 29.97d.
    QTest::newRow("album without equals is not tagged")
        << probe("\"title\": \"a\", \"album\": \"b\", \"artist\": \"2019 TC=01:00:00;00\"", video(0, "30000/1001"))
        << "01:00:00;00"
        << "29.97d" << 0 << "0:0=0"
        << "container";
    QTest::newRow("audio only") << probe("", audio(0, 2)) << "00:00:00:00"
                                << "-1" << 2 << "0:0=2"
                                << "none";
    // The second picture is left out of the track list along with its rate. The sound keeps its
    // own stream index, so the labels go from 0:0 to 0:2.
    QTest::newRow("only the first video stream with a rate counts")
        << probe("", video(0, "25/1") + "," + video(1, "50/1") + "," + audio(2, 6)) << "00:00:00:00"
        << "25" << 6 << "0:0=0 0:2=6"
        << "none";
}

void TestProbeReader::videoRates_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("fps");
    QTest::addColumn<bool>("variable");
    QTest::newRow("steady") << probe("", video(0, "25/1", "\"avg_frame_rate\": \"25/1\"")) << "25" << false;
    QTest::newRow("an average a little off") << probe("", video(0, "25/1", "\"avg_frame_rate\": \"2490/100\"")) << "25" << false;
    // A phone that switched from 30 to 24 fps lists the finest step of its clock.
    QTest::newRow("variable, snapped to the nearest known rate")
        << probe("", video(0, "120/1", "\"avg_frame_rate\": \"32400/1183\"")) << "25" << true;
    QTest::newRow("variable near 29.97") << probe("", video(0, "90000/1", "\"avg_frame_rate\": \"2950/100\"")) << "29.97" << true;
    // Interlaced MPEG-2 coded as separate fields lists its field rate.
    QTest::newRow("fields at 59.94") << probe("", video(0, "60000/1001", "\"avg_frame_rate\": \"30000/1001\"")) << "29.97"
                                     << false;
    QTest::newRow("fields at 50") << probe("", video(0, "50/1", "\"avg_frame_rate\": \"25/1\"")) << "25" << false;
    // Field-coded XAVC in MXF lists its frame rate and half of it as the average: the edit
    // rate decides.
    QTest::newRow("field-coded H.264 in MXF keeps its edit rate")
        << probeOf("mxf", video(0, "25/1", "\"avg_frame_rate\": \"25/2\", \"time_base\": \"1/25\"")) << "25" << false;
    // A phone that drops frames keeps its nominal rate, flagged variable.
    QTest::newRow("a 30 fps phone dropping 15% of its frames")
        << probe("", video(0, "30/1", "\"avg_frame_rate\": \"2550/100\", \"field_order\": \"progressive\"")) << "30" << true;
    // Without a picture, the timecode track's rate.
    // A thermal camera's 7.4 pictures a second on a 23.976 time base: what it is.
    QTest::newRow("a thermal camera at 7.4")
        << probe("", video(0, "24000/1001", "\"avg_frame_rate\": \"74/10\"")) << "7.4" << true;
    QTest::newRow("timecode-only MOV") << probe(
        "",
        audio(0, 2)
            + ",{\"index\": 1, \"codec_type\": \"data\", \"r_frame_rate\": \"0/0\", "
              "\"avg_frame_rate\": \"30000/1001\", \"tags\": {\"timecode\": \"00:59:59;28\"}}")
                                       << "29.97d" << false;
    QTest::newRow("a data stream without timecode gives no rate")
        << probe("", audio(0, 2) + ",{\"index\": 1, \"codec_type\": \"data\", \"avg_frame_rate\": \"25/1\"}") << "-1" << false;
}

void TestProbeReader::videoRates()
{
    QFETCH(QByteArray, json);
    const auto info = parseProbeJson(json);
    // The result is checked before it is dereferenced, and a failing row prints the parser's own
    // message.
    QVERIFY2(info.ok(), qPrintable(info.error()));
    QTEST(info->fps.value_or("-1"), "fps");
    QTEST(info->details.variableRate, "variable");
}

void TestProbeReader::description()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, tc);
    QFETCH(QString, fps);
    QFETCH(int, numchan);
    QFETCH(QString, tracklist);
    const auto info = parseProbeJson(json);
    QVERIFY2(info.ok(), qPrintable(info.error()));
    QCOMPARE(info->tc, tc);
    QCOMPARE(info->fps.value_or("-1"), fps);
    QCOMPARE(info->numchan, numchan);
    QCOMPARE(tracks(info->tracklist), tracklist);
    QTEST(startSourceWord(info->tcsource), "tcsource");
    QCOMPARE(info->lengthSeconds, 12.5);
}

// The container's QuickTime creation date goes before a stream's creation_time. Times come out
// with a frame field of 00 added, since the tags count no frames.
void TestProbeReader::creationTags_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("time");

    // This tag has another day and hour than the container tags below, so a result shows which of
    // the two was used.
    const QByteArray streamTag = video(0, "25/1", "\"tags\": {\"creation_time\": \"2020-01-02T08:11:12.000000Z\"}");
    // The zone is dropped without converting: 10:11:12 at +0200 stays 10:11:12 and does not become
    // 08:11:12.
    QTest::newRow("container tag with zone")
        << probe("\"com.apple.quicktime.creationdate\": \"2019-05-12T10:11:12+0200\"", streamTag) << "2019-05-12"
        << "10:11:12:00";
    // The zone begins with a hyphen, the same sign that separates the parts of the date, so
    // splitting at hyphens alone would not do.
    QTest::newRow("container tag with negative zone")
        << probe("\"com.apple.quicktime.creationdate\": \"2019-05-12T10:11:12-0500\"", video(0, "25/1")) << "2019-05-12"
        << "10:11:12:00";
    // The fraction of a second and the closing Z are both dropped.
    QTest::newRow("stream creation time") << probe("", streamTag) << "2020-01-02"
                                          << "08:11:12:00";
    // A container date without a time is passed over as a whole. Day and time then both come from
    // the stream, so the two sources are not mixed.
    QTest::newRow("container date without time, then a stream")
        << probe("\"com.apple.quicktime.creationdate\": \"2019-05-12\"", streamTag) << "2020-01-02"
        << "08:11:12:00";
    QTest::newRow("none") << probe("", video(0, "25/1")) << "-"
                          << "-";
}

void TestProbeReader::creationTags()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, date);
    QFETCH(QString, time);
    const auto info = parseProbeJson(json);
    QVERIFY2(info.ok(), qPrintable(info.error()));
    QCOMPARE(info->creationdate.value_or("-"), date);
    QCOMPARE(info->details.creationtime.value_or("-"), time);
    // Straight after parsing, the original time equals the current one.
    QCOMPARE(info->details.originalcreationtime.value_or("-"), time);
}

// Two pictures, of which the first has no rate, share in one description. Both are listed as
// tracks, but the rate, the size, the bit rate and the reel come from the second. The second names
// no pixel format, so codec holds the first one's rgb24.
void TestProbeReader::firstVideoWithoutRateThenOne()
{
    const auto info = parseProbeJson(probe("\"timecode\": \"01:00:00:00\"",
                                           "{\"index\": 0, \"codec_type\": \"video\", \"r_frame_rate\": \"0/0\", \"pix_fmt\": "
                                           "\"rgb24\", \"width\": 32, \"height\": 32},"
                                           "{\"index\": 1, \"codec_type\": \"video\", \"r_frame_rate\": \"25/1\", \"width\": "
                                           "1920, \"height\": 1080, \"bit_rate\": \"5000\","
                                           " \"tags\": {\"reel_name\": \"A001\"}}"));
    QVERIFY(info.ok());
    QCOMPARE(tracks(info->tracklist), QStringLiteral("0:0=0 0:1=0"));
    QCOMPARE(info->fps.value_or("-1"), QStringLiteral("25"));
    QCOMPARE(info->details.res, QStringLiteral("1920x1080"));
    QCOMPARE(info->details.codec, QStringLiteral("rgb24"));
    QCOMPARE(info->details.colorsampling, QStringLiteral("Unknown"));
    QCOMPARE(info->details.vidbitrate, QStringLiteral("5000"));
    QCOMPARE(info->details.reelname.value_or("-"), QStringLiteral("A001"));
    // The start 01:00:00:00 is 3600 seconds, and the answer's length of 12.5 seconds puts the end
    // at 3612.5.
    QCOMPARE(info->details.rangeStart, 3600.0);
    QCOMPARE(info->details.rangeEnd, 3612.5);
}

// Each row leaves out or spoils something the parser must have, so a partial answer becomes an
// error and not a clip with made-up values.
void TestProbeReader::faults_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("not JSON") << QByteArray("Invalid data found when processing input");
    QTest::newRow("empty answer") << QByteArray("{}");
    QTest::newRow("no duration") << QByteArray("{\"format\": {}, \"streams\": []}");
    // FFprobe writes N/A for a value it does not know. It is a proper JSON string, so the fault
    // shows only when the text is turned into a number.
    QTest::newRow("duration not a number") << probe("", audio(0, 1), "\"N/A\"");
    QTest::newRow("no streams") << QByteArray("{\"format\": {\"duration\": \"1.0\"}}");
    QTest::newRow("stream without type") << probe("", "{\"index\": 0}");
    // The rate is good here, so the missing index is what must cause the error. Without it there
    // could be no 0:N label.
    QTest::newRow("video without index") << probe("", "{\"codec_type\": \"video\", \"r_frame_rate\": \"25/1\"}");
    QTest::newRow("audio without channels") << probe("", "{\"index\": 0, \"codec_type\": \"audio\"}");
}

void TestProbeReader::faults()
{
    QFETCH(QByteArray, json);
    const auto info = parseProbeJson(json);
    QVERIFY(!info.ok());
    // An error must also say something, because callers show this text.
    QVERIFY(!info.error().isEmpty());
}

void TestProbeReader::endToEnd_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("tc");
    QTest::addColumn<QString>("fps");
    QTest::addColumn<int>("numchan");
    QTest::addColumn<QString>("tracklist");

    const QStringList picture25 = {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25"};
    const QStringList tone = {"-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=48000"};
    QTest::newRow("mov with timecode track at 25")
        << "A001C003.mov"
        << (picture25 + tone
            + QStringList{"-timecode", "01:02:03:04", "-metadata:s:v:0", "reel_name=A001", "-c:v", "mpeg4", "-c:a", "aac"})
        << "01:02:03:04"
        << "25" << 1 << "0:0=0 0:1=1";
    QTest::newRow("mov at 29.97 drop-frame")
        << "B002.mov"
        << QStringList{"-f", "lavfi", "-i", "testsrc=size=160x120:rate=30000/1001", "-timecode", "01:00:00;00", "-c:v", "mpeg4"}
        << "01:00:00;00"
        << "29.97d" << 0 << "0:0=0";
    QTest::newRow("mxf with four mono tracks")
        << "C003.mxf"
        << (QStringList{"-f", "lavfi", "-i", "testsrc=rate=25:size=720x576"} + tone + tone + tone + tone
            + QStringList{"-map", "0", "-map", "1", "-map", "2", "-map", "3", "-map", "4", "-c:v", "mpeg2video", "-c:a",
                          "pcm_s16le", "-ac", "1", "-timecode", "10:00:00:00"})
        << "10:00:00:00"
        << "25" << 4 << "0:0=0 0:1=1 0:2=1 0:3=1 0:4=1";
    // MPEG-2 keeps its time code in the group-of-pictures headers, in every container.
    QTest::newRow("m2v with GOP timecode") << "gop.m2v"
                                           << (picture25 + QStringList{"-c:v", "mpeg2video", "-timecode", "10:11:12:13"})
                                           << "10:11:12:13"
                                           << "25" << 0 << "0:0=0";
    QTest::newRow("mpg at 29.97 drop-frame")
        << "gop.mpg" << QStringList{"-f",   "lavfi",      "-i",        "testsrc=size=160x120:rate=30000/1001",
                                    "-c:v", "mpeg2video", "-timecode", "01:00:00;04"}
        << "01:00:00;04"
        << "29.97d" << 0 << "0:0=0";
    QTest::newRow("ts with GOP timecode") << "gop.ts"
                                          << (picture25 + QStringList{"-c:v", "mpeg2video", "-timecode", "23:59:59:24"})
                                          << "23:59:59:24"
                                          << "25" << 0 << "0:0=0";
    // An Avid OP-Atom sound file names no rate but its timecode component's.
    QTest::newRow("audio-only OP-Atom MXF at 29.97 drop-frame")
        << "A01.mxf"
        << (tone
            + QStringList{"-c:a", "pcm_s16le", "-ac", "1", "-timecode", "10:00:00;00", "-f", "mxf_opatom", "-mxf_audio_edit_rate",
                          "30000/1001"})
        << "10:00:00;00"
        << "29.97d" << 1 << "0:0=1";
    // Its timecode track's edit rate is the truth where its base is rounded: 30000/1001 with a
    // base of 30 is 29.97, 24000/1001 with 24 is 23.976.
    QTest::newRow("audio-only OP-Atom MXF at 29.97")
        << "A02.mxf"
        << (tone
            + QStringList{"-c:a", "pcm_s16le", "-ac", "1", "-timecode", "01:00:00:00", "-f", "mxf_opatom", "-mxf_audio_edit_rate",
                          "30000/1001"})
        << "01:00:00:00"
        << "29.97" << 1 << "0:0=1";
    QTest::newRow("audio-only OP-Atom MXF at 23.976")
        << "A03.mxf"
        << (tone
            + QStringList{"-c:a", "pcm_s16le", "-ac", "1", "-timecode", "01:09:13:06", "-f", "mxf_opatom", "-mxf_audio_edit_rate",
                          "24000/1001"})
        << "01:09:13:06"
        << "23.976" << 1 << "0:0=1";
    QTest::newRow("audio-only m4a") << "voice.m4a" << (tone + QStringList{"-ac", "2", "-c:a", "aac"}) << "00:00:00:00"
                                    << "-1" << 2 << "0:0=2";
}

void TestProbeReader::endToEnd()
{
    QFETCH(QString, name);
    QFETCH(QStringList, args);
    QFETCH(QString, tc);
    QFETCH(QString, fps);
    QFETCH(int, numchan);
    QFETCH(QString, tracklist);
    QVERIFY2(!ffmpeg().isEmpty() && !ffprobe().isEmpty(), "FFmpeg and FFprobe must be installed");

    QTemporaryDir dir;
    const QString path = makeMedia(dir, name, args);
    if (path.isEmpty())
        return;

    const auto clip = GetClip(Platform::Other, ffprobe(), path);
    QVERIFY2(clip.ok(), qPrintable(clip.error()));
    QCOMPARE(clip->tc.label(), tc);
    QCOMPARE(clip->fps.value_or("-1"), fps);
    if (name.startsWith("gop."))
        QCOMPARE(startSourceWord(clip->tcsource), QStringLiteral("gop"));
    QCOMPARE(clip->numchan, numchan);
    QVERIFY(clip->tracklist);
    QCOMPARE(tracks(*clip->tracklist), tracklist);
    // A raw elementary stream names no length anywhere: MPEG-2's is counted from its pictures.
    QVERIFY2(qAbs(clip->lengthSeconds - 1.0) < 0.01, qPrintable(QString::number(clip->lengthSeconds)));
    // The range runs from the start taken, whichever place gave it (a program stream's GOP too).
    if (const auto rate = FrameRate::fromText(fps); rate && clip->details && clip->details->rangeStart >= 0) {
        const double start = Timecode::fromText(*rate, tc)->secs();
        QVERIFY2(qAbs(clip->details->rangeStart - start) < 0.001, qPrintable(QString::number(clip->details->rangeStart)));
        QVERIFY(qAbs(clip->details->rangeEnd - start - clip->lengthSeconds) < 0.002);
    }
    QCOMPARE(clip->fn, name);
    QCOMPARE(clip->folder, dir.path());
    QCOMPARE(clip->scene, QFileInfo(name).completeBaseName());
    QCOMPARE(clip->take, QStringLiteral("NA"));
    QVERIFY(!clip->samrate);
    // The reel a camera names with its timecode track is kept.
    QVERIFY(clip->details);
    QCOMPARE(clip->details->reelname.value_or(""), name == "A001C003.mov" ? QStringLiteral("A001") : QString());
}

void TestProbeReader::unreadableFilesFail()
{
    QTemporaryDir dir;
    const QString junk = dir.filePath("junk.mov");
    QFile f(junk);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("this is no movie");
    // Closing writes the buffered text out, so FFprobe finds the junk and not an empty file.
    f.close();
    const auto clip = GetClip(Platform::Other, ffprobe(), junk);
    QVERIFY(!clip.ok());
    // The message begins with the path, so a list of failures tells which file each one is about.
    QVERIFY2(clip.error().startsWith(junk + ": "), qPrintable(clip.error()));

    // A missing FFprobe must read differently from a bad file. The junk file is used again, but
    // the error has to be about starting the program.
    const auto noProbe = GetClip(Platform::Other, dir.filePath("no-such-ffprobe"), junk);
    QVERIFY(!noProbe.ok());
    QVERIFY2(noProbe.error().contains("could not start"), qPrintable(noProbe.error()));
}

void TestProbeReader::renderedTagsRoundTrip_data()
{
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("album");
    QTest::newRow("23.976") << "23.976"
                            << "01:00:00:00"
                            << "2024-05-01"
                            << "FR=23.976-ND D=00:00:02:00";
    QTest::newRow("24") << "24"
                        << "23:59:59:23"
                        << "2024-05-01"
                        << "FR=24.000-ND D=00:00:02:00";
    QTest::newRow("25") << "25"
                        << "10:00:00:24"
                        << "2024-05-01"
                        << "FR=025.000-ND D=00:00:02:00";
    QTest::newRow("29.97 non-drop") << "29.97"
                                    << "10:00:00:29"
                                    << "2018-06-01"
                                    << "FR=29.970-ND D=00:00:02:00";
    // Drop-frame counting skips ;00 and ;01 at the start of each minute except every tenth one.
    // Minute 10:01 therefore begins at ;02.
    QTest::newRow("29.97 drop-frame") << "29.97d"
                                      << "10:01:00;02"
                                      << "2018-06-01"
                                      << "FR=29.970-D D=00:00:02;00";
    QTest::newRow("30") << "30"
                        << "00:00:00:00"
                        << "2018-06-01"
                        << "FR=30.000-ND D=00:00:02:00";
    // An empty date leaves the artist text beginning with a space, as in " TC=10:00:00:00", and
    // the start must still be found in it.
    QTest::newRow("no date") << "25"
                             << "10:00:00:00"
                             << ""
                             << "FR=025.000-ND D=00:00:02:00";
    // The date goes into the artist text as it stands, and its colons must not be mistaken for
    // part of the time code.
    QTest::newRow("date with colons") << "25"
                                      << "10:00:00:00"
                                      << "2018:06:01"
                                      << "FR=025.000-ND D=00:00:02:00";
}

void TestProbeReader::renderedTagsRoundTrip()
{
    QFETCH(QString, rate);
    QFETCH(QString, start);
    QFETCH(QString, date);
    const QString duration = rate.endsWith('d') ? "00:00:02;00" : "00:00:02:00";
    const auto texts = renderedTagTexts({"12A", "3", rate, duration, date, start});
    QVERIFY(texts);
    QCOMPARE(texts->title, QStringLiteral("SC=12A TK=3"));
    QTEST(texts->album, "album");
    QCOMPARE(texts->artist, date + " TC=" + start);

    // Read back as the probe reader meets them in FFprobe's answer.
    const nlohmann::json answer
        = {{"format",
            {{"duration", "2.0"},
             {"tags",
              {{"title", texts->title.toStdString()},
               {"album", texts->album.toStdString()},
               {"artist", texts->artist.toStdString()}}}}},
           {"streams", nlohmann::json::array({{{"index", 0}, {"codec_type", "audio"}, {"channels", 1}}})}};
    const auto info = parseProbeJson(QByteArray::fromStdString(answer.dump()));
    QVERIFY2(info, qPrintable(info.error()));
    QCOMPARE(info->tc, start);
    QCOMPARE(startSourceWord(info->tcsource), QStringLiteral("container"));
    QCOMPARE(info->taggedRate.value_or("none"), rate);

    // A rate with no album form writes no tags.
    QVERIFY(!renderedTagTexts({"1", "1", "50", "00:00:01:00", date, start}));
}

// After the start code 00 00 01 B8 come a drop flag, 5 bits of hours, 6 of minutes, a marker bit
// that must be 1, then 6 bits of seconds and 6 of pictures. The first two rows put other bytes
// before the start code, so it must be searched for.
void TestProbeReader::gopHeaders_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("timecode"); // empty: none
    QTest::newRow("10:11:12:13") << QByteArray::fromHex("0000000001b828b986c0") << "10:11:12:13";
    QTest::newRow("drop-frame") << QByteArray::fromHex("ff000001b884080240") << "01:00:00;04";
    // Two headers follow each other, and the first has its marker bit at 0. It has to be skipped
    // and the search continued, not ended.
    QTest::newRow("no marker bit: the next header") << QByteArray::fromHex("000001b828b106c0000001b828b986c0") << "10:11:12:13";
    // The hours field holds 31, which no clock shows, so nothing is returned.
    QTest::newRow("hours out of range") << QByteArray::fromHex("000001b87fb986c0") << "";
    // Two bytes follow the start code where the time code needs four, so the reader must check the
    // length before it reads on.
    QTest::newRow("cut short") << QByteArray::fromHex("000001b828b9") << "";
    QTest::newRow("none") << QByteArray("no mpeg here") << "";
}

void TestProbeReader::gopHeaders()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, timecode);
    QCOMPARE(gopTimecode(bytes).value_or(QString()), timecode);
}

// A file can state its start in two places. Each row tells which one must win and what note must
// name the other; when both agree there must be no note.
void TestProbeReader::twoStartsDisagree_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("moveSourcePackage"); // its start one second on, in the file's bytes
    QTest::addColumn<QString>("tc");
    QTest::addColumn<QString>("choice"); // what the note on the other start holds; empty: no note
    const QStringList picture = {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-c:v", "mpeg2video"};
    QTest::newRow("mxf, both packages agree")
        << "a.mxf" << (picture + QStringList{"-timecode", "10:00:00:00"}) << false << "10:00:00:00"
        << "";
    QTest::newRow("mxf, the source package differs")
        << "b.mxf" << (picture + QStringList{"-timecode", "10:00:00:00"}) << true << "10:00:01:00"
        << "MXF file source package taken; its material package starts at 10:00:00:00";
    // The two options set the container's time code and the header's one separately. The -timecode
    // option in the next row gives both the same value.
    QTest::newRow("mov, timecode track and GOP differ")
        << "c.mov" << (picture + QStringList{"-metadata", "timecode=10:00:00:00", "-gop_timecode", "05:00:00:00"}) << false
        << "10:00:00:00"
        << "QuickTime time code taken; its MPEG-2 group-of-pictures header says 05:00:00:00";
    QTest::newRow("mov, timecode track and GOP agree")
        << "d.mov" << (picture + QStringList{"-timecode", "10:00:00:00"}) << false << "10:00:00:00"
        << "";
}

void TestProbeReader::twoStartsDisagree()
{
    QFETCH(QString, name);
    QFETCH(QStringList, args);
    QFETCH(bool, moveSourcePackage);
    QFETCH(QString, tc);
    QFETCH(QString, choice);
    QTemporaryDir dir;
    const QString path = makeMedia(dir, name, args);
    if (path.isEmpty())
        return;
    if (name.endsWith(".mxf")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        // Both packages must start alike before the bytes are changed. Otherwise a later
        // difference would prove nothing about the patch.
        QCOMPARE(mxfTimecodes(bytes).material.value_or("none"), QStringLiteral("10:00:00:00"));
        QCOMPARE(mxfTimecodes(bytes).source.value_or("none"), QStringLiteral("10:00:00:00"));
        if (moveSourcePackage) {
            // The writer puts the material package first, then the file source package: the
            // second start timecode field (tag 1501, 8 bytes) is the source package's.
            const QByteArray field = QByteArray::fromHex("15010008");
            // The second search starts one byte after the first match. If the field occurs once or
            // not at all, the result is -1 and the next check stops the test.
            const int second = bytes.indexOf(field, bytes.indexOf(field) + 1);
            QVERIFY(second > 0);
            // Four bytes of tag and length are skipped and the eight of the value replaced by as
            // many, so later offsets in the file stay right. Ten hours at 25 are 900,000 frames;
            // 25 more make 10:00:01:00.
            bytes.replace(second + 4, 8, QByteArray::fromHex("00000000000dbbb9")); // 900,025 frames
            // The whole file is written back from its beginning. The QFile closes at the end of
            // this block, so the bytes are on disk before GetClip reads them.
            QVERIFY(file.seek(0) && file.write(bytes) == bytes.size());
        }
    }
    const auto clip = GetClip(Platform::Other, ffprobe(), path);
    QVERIFY2(clip.ok(), qPrintable(clip.error()));
    QCOMPARE(clip->tc.label(), tc);
    QVERIFY(clip->details);
    // An expected note has to match one entry of the list in full, but other notes may stand
    // beside it. Where none is expected, the list must be empty.
    if (choice.isEmpty())
        QVERIFY2(clip->details->timecodeChoice.isEmpty(), qPrintable(clip->details->timecodeChoice.join('\n')));
    else
        QVERIFY2(clip->details->timecodeChoice.contains(choice), qPrintable(clip->details->timecodeChoice.join('\n')));
}

void TestProbeReader::renderedAacLengthFromItsTag()
{
    // FFprobe estimates a raw AAC file's length from its first frames' bit rate; the render
    // tagged the true one.
    const QByteArray answer = "{\"streams\": [" + audio(0, 1)
        + "], \"format\": {\"format_name\": \"aac\", \"duration\": \"7.962000\", \"tags\": {\"title\": \"SC=1 TK=2\", "
          "\"album\": \"FR=29.970-D D=00:00:07;00\", \"artist\": \"2026-03-04 TC=10:00:00;00\"}}}";
    const auto info = parseProbeJson(answer);
    QVERIFY2(info.ok(), qPrintable(info.error()));
    QCOMPARE(info->lengthSeconds, 7.007);
    // So does a rendered MP3, whose encoder's delay and padding are not the clip's.
    QCOMPARE(parseProbeJson(QByteArray(answer).replace("\"aac\"", "\"mp3\""))->lengthSeconds, 7.007);
    // A container's own length stands.
    const auto other = parseProbeJson(QByteArray(answer).replace("\"aac\"", "\"mov,mp4,m4a,3gp,3g2,mj2\""));
    QCOMPARE(other->lengthSeconds, 7.962);
}

// Runs the tests without a window system. The class with Q_OBJECT is declared in a .cpp, so the
// generated moc code has to be included after it.
QTEST_GUILESS_MAIN(TestProbeReader)
#include "tst_probereader.moc"
