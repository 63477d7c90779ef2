#include "timecode/timecode.h"
#include "transcript/retime.h"

#include <QtTest>

// Transcript cues read from SubRip and WebVTT and put on the source's clock.
class TestTranscript : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsSubRipAndWebVtt();
    void malformedCuesNameTheirLine_data();
    void malformedCuesNameTheirLine();
    void retimesOntoTheSourceClock_data();
    void retimesOntoTheSourceClock();
    void cuesPastTheEndAreRefused();
    void clockFromTags();
};

void TestTranscript::readsSubRipAndWebVtt()
{
    // The byte order mark stands in a literal of its own because a hex escape takes in any hex
    // digits after it, and the cue number 1 would become part of \xBF. The CRLF line ends must
    // come out as a bare newline between the two lines of text.
    const QByteArray srt = "\xEF\xBB\xBF"
                           "1\r\n00:00:01,000 --> 00:00:02,500\r\nHello,\r\nworld\r\n\r\n"
                           "2\r\n00:01:00,010 --> 00:01:02,000\r\nSecond\r\n";
    QCOMPARE(cueFormatOf(srt), CueFormat::Srt);
    const auto s = readCues(srt, CueFormat::Srt);
    QVERIFY2(s, qPrintable(s.error()));
    QCOMPARE(s->size(), 2);
    QCOMPARE(s->at(0).startMs, qint64(1000));
    QCOMPARE(s->at(0).endMs, qint64(2500));
    QCOMPARE(s->at(0).text, QStringLiteral("Hello,\nworld"));
    QCOMPARE(s->at(1).startMs, qint64(60010));
    QCOMPARE(s->at(1).line, 7);

    // The header text, the NOTE block, the cue name "intro" and the setting after the end time
    // must all be passed over. The first cue leaves out the hours, which WebVTT allows.
    const QByteArray vtt = "WEBVTT - a header\n\nNOTE made by a transcriber\n\nintro\n00:01.000 --> 00:02.500 align:start\n"
                           "Hello\n\n01:00:00.000 --> 01:00:01.000\nLate\n";
    QCOMPARE(cueFormatOf(vtt), CueFormat::Vtt);
    const auto v = readCues(vtt, CueFormat::Vtt);
    QVERIFY2(v, qPrintable(v.error()));
    QCOMPARE(v->size(), 2);
    QCOMPARE(v->at(0).startMs, qint64(1000));
    QCOMPARE(v->at(0).endMs, qint64(2500));
    QCOMPARE(v->at(1).startMs, qint64(3600000));
}

void TestTranscript::malformedCuesNameTheirLine_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("starts");
    QTest::newRow("bad time") << QByteArray("1\n00:00:01,000 --> 00:00:02,5\nA\n") << "line 2:";
    QTest::newRow("no timing") << QByteArray("1\n00:00:01,000 --> 00:00:02,000\nA\n\n2\nB\n") << "line 5:";
    QTest::newRow("ends before it starts") << QByteArray("1\n00:00:03,000 --> 00:00:02,000\nA\n") << "line 2:";
    QTest::newRow("minutes out of range") << QByteArray("1\n00:61:00,000 --> 00:62:00,000\nA\n") << "line 2:";
    // Found by fuzzing: hours this long overflowed the millisecond count.
    QTest::newRow("hours beyond any transcript")
        << QByteArray("1\n666666666666666600:00:00,000 --> 666666666666666600:00:01,000\nA\n") << "line 2:";
}

void TestTranscript::malformedCuesNameTheirLine()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, starts);
    const auto cues = readCues(text, CueFormat::Srt);
    QVERIFY(!cues);
    QCOMPARE(cues.errorKind(), FailureKind::Malformed);
    QVERIFY2(cues.error().startsWith(starts), qPrintable(cues.error()));
}

void TestTranscript::retimesOntoTheSourceClock_data()
{
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("start");
    QTest::addColumn<int>("format");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray cues = "1\n00:00:01,000 --> 00:00:02,000\nOne, \"two\"\n\n2\n00:01:00,060 --> 00:01:00,100\nLater\n";
    // A frame lasts 40 ms and positions are rounded down: 60.060 s is 1501.5 frames, so 1501,
    // labelled 10:01:00:01, and 60.100 s is 1502.5, so 1502. Text with a comma or quotes is quoted
    // and its inner quotes doubled.
    QTest::newRow("csv at 25") << "25"
                               << "10:00:00:00" << int(RetimeFormat::Csv)
                               << QByteArray("In,Out,Text\r\n10:00:01:00,10:00:02:00,\"One, \"\"two\"\"\"\r\n"
                                             "10:01:00:01,10:01:00:02,Later\r\n");
    // At 29.97 drop-frame a real second is 29.97 frames: 1 s in is frame 29 of the first second;
    // a minute in, frame 1800 is labelled ;02, the labels ;00 and ;01 being dropped.
    QTest::newRow("csv at 29.97 drop-frame")
        << "29.97d"
        << "10:00:00;00" << int(RetimeFormat::Csv)
        << QByteArray("In,Out,Text\r\n10:00:00;29,10:00:01;29,\"One, \"\"two\"\"\"\r\n10:01:00;02,10:01:00;03,Later\r\n");
    // The start is one second before midnight, so the first cue wraps to 00:00:00. Subtitle output
    // keeps the milliseconds, 060 here, instead of rounding to a frame.
    QTest::newRow("srt at 25") << "25"
                               << "23:59:59:00" << int(RetimeFormat::Srt)
                               << QByteArray("1\n00:00:00,000 --> 00:00:01,000\nOne, \"two\"\n\n"
                                             "2\n00:00:59,060 --> 00:00:59,100\nLater\n");
    QTest::newRow("vtt at 25") << "25"
                               << "10:00:00:00" << int(RetimeFormat::Vtt)
                               << QByteArray("WEBVTT\n\n10:00:01.000 --> 10:00:02.000\nOne, \"two\"\n\n"
                                             "10:01:00.060 --> 10:01:00.100\nLater\n");
}

void TestTranscript::retimesOntoTheSourceClock()
{
    QFETCH(QString, rate);
    QFETCH(QString, start);
    QFETCH(int, format);
    QFETCH(QByteArray, expected);
    const QByteArray cues = "1\n00:00:01,000 --> 00:00:02,000\nOne, \"two\"\n\n2\n00:01:00,060 --> 00:01:00,100\nLater\n";
    const FrameRate frameRate = FrameRate::fromText(rate).value();
    const RenderedClock clock{frameRate, Timecode::fromText(frameRate, start)->frames(), 120.0, 0, std::nullopt};
    const auto retimed = retimeTranscript(cues, clock, RetimeFormat(format));
    QVERIFY2(retimed, qPrintable(retimed.error()));
    QCOMPARE(retimed.value(), expected);
}

void TestTranscript::cuesPastTheEndAreRefused()
{
    const RenderedClock clock{FrameRate::byDefault(), 0, 10.0, 0, std::nullopt};
    const QByteArray cues = "1\n00:00:01,000 --> 00:00:02,000\nIn\n\n2\n00:00:09,000 --> 00:00:11,000\nOut\n";
    const auto retimed = retimeTranscript(cues, clock, RetimeFormat::Srt);
    QVERIFY(!retimed);
    QCOMPARE(retimed.error(), QStringLiteral("line 6: the cue ends at 00:00:11,000, after the end of the file (00:00:10,000)"));
}

void TestTranscript::clockFromTags()
{
    // A file this program rendered: start from the artist tag, rate from the album tag.
    ProbeInfo tagged;
    tagged.tc = "10:00:00;00";
    tagged.tcsource = StartSource::Container;
    tagged.taggedRate = "29.97d";
    tagged.lengthSeconds = 20;
    const auto clock = renderedClock(tagged, "take.aac");
    QVERIFY(clock);
    QCOMPARE(clock->rate.text(), QStringLiteral("29.97d"));
    QCOMPARE(clock->startFrames, qint64(1078920));
    QCOMPARE(clock->lengthSeconds, 20.0);
    // The tagged duration is the file's true length, not FFprobe's estimate.
    tagged.taggedDuration = "00:10:20;01";
    QCOMPARE(renderedClock(tagged, "take.aac")->lengthSeconds,
             Timecode::fromText(FrameRate::fromText("29.97d").value(), "00:10:20;01")->secs());

    // A movie's timecode track at its picture rate.
    ProbeInfo movie;
    movie.tc = "01:00:00:00";
    movie.tcsource = StartSource::Stream;
    movie.fps = "25";
    QCOMPARE(renderedClock(movie, "take.mov")->startFrames, qint64(90000));

    // A recording whose start lies 0.9 of a frame after 10:00:00:00 at 25: the file's time
    // reference keeps the fraction, and a cue at 2.010 s lands on the frame in progress then.
    ProbeInfo between;
    between.tc = "10:00:00:00";
    between.tcsource = StartSource::Container;
    between.taggedRate = "25";
    between.lengthSeconds = 20;
    between.formatName = "mp3";
    between.audioSampleRate = 32000;
    between.audioStartSeconds = 0.025;
    between.timeReference = qint64((36000 + 0.9 / 25) * 32000);
    const auto fraction = renderedClock(between, "T1.mp3");
    QVERIFY(fraction && fraction->startSeconds);
    const QByteArray cue = "1\n00:00:02,010 --> 00:00:02,500\nHere\n";
    QCOMPARE(retimeTranscript(cue, fraction.value(), RetimeFormat::Csv).value(),
             QByteArray("In,Out,Text\r\n10:00:02:01,10:00:02:13,Here\r\n"));
    QVERIFY(retimeTranscript(cue, fraction.value(), RetimeFormat::Srt).value().contains("10:00:02,046 --> "));
    // A time reference that names another frame than the label is not taken.
    between.timeReference = qint64(3600 * 32000);
    QVERIFY(!renderedClock(between, "T1.mp3")->startSeconds);

    // No start anywhere: refused.
    ProbeInfo plain;
    plain.fps = "25";
    const auto refused = renderedClock(plain, "voice.m4a");
    QVERIFY(!refused);
    QCOMPARE(refused.errorKind(), FailureKind::Refused);
}

QTEST_GUILESS_MAIN(TestTranscript)
#include "tst_transcript.moc"
