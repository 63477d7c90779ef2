#include "cliplist/scan.h"
#include "ltc/ltcdecode.h"
#include "ltcsignal.h"
#include "mediafixture.h"
#include "scanwait.h"
#include "timecode/timecode.h"

#include <sndfile.h>

#include <QtTest>

#include <cmath>
#include <cstring>

namespace {

// A recording written by libsndfile: LTC on one channel, a tone on the others, and a bext time
// reference of its own that the LTC must replace.
bool writeLtcWav(const QString& path, int format, int channels, int ltcChannel, const ltcsignal::Signal& s)
{
    // The signal sets the sample rate and the length of the file, and every channel follows it.
    // ltcChannel counts from 0, while the scan's messages and the row names count channels from 1.
    const std::vector<float> ltc = ltcsignal::make(s);
    SF_INFO info{};
    info.samplerate = int(s.samrate);
    info.channels = channels;
    info.format = SF_FORMAT_WAV | format;
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!file)
        return false;
    // The bext data goes in before the first sample is written, because libsndfile stores it in
    // the header ahead of the audio. A reference of 48000 is one second past midnight at 48 kHz,
    // far from the starts encoded here, so a scan that kept it could not pass for one that read
    // the LTC.
    SF_BROADCAST_INFO bext{};
    std::strcpy(bext.description, "sSCENE=1\r\nsTAKE=1\r\n");
    bext.time_reference_low = 48000;
    sf_command(file, SFC_SET_BROADCAST_INFO, &bext, sizeof(bext));
    std::vector<float> frames;
    // The file runs half a second past the end of the code. In that tail the LTC channel is silent
    // while the tones go on. Samples are pushed channel by channel within each frame, the
    // interleaved order that sf_writef_float expects.
    for (size_t i = 0; i < ltc.size() + size_t(s.samrate / 2); ++i) {
        for (int c = 0; c < channels; ++c) {
            const float tone = float(0.3 * std::sin(2 * M_PI * 440.0 * double(i) / s.samrate));
            frames.push_back(c == ltcChannel ? (i < ltc.size() ? ltc[i] : 0.0f) : tone);
        }
    }
    // sf_writef_float counts frames, not single values, so the vector's size is divided by the
    // channels. A short write returns a smaller count and makes the helper fail, but the file is
    // still closed first.
    const bool written
        = sf_writef_float(file, frames.data(), sf_count_t(frames.size()) / channels) == sf_count_t(frames.size()) / channels;
    sf_close(file);
    return written;
}

struct LtcScan {
    ScanResult result;
    QStringList warnings;
};

// The rate given here is the list's, and the LTC has to run at it to be taken: a 25 code scanned
// at 24 keeps its bext start. The patch list leaves all 16 channels unmarked.
LtcScan scanForLtc(const QString& folder, const QString& rate)
{
    ScanSettings settings;
    settings.huntltc = true;
    settings.listRate = FrameRate::fromText(rate).value();
    settings.platform = Platform::Other;
    settings.patchlist = QVector<bool>(16, false);
    settings.ffmpeg = "ffmpeg";
    settings.ffprobe = "ffprobe";
    LtcScan scan;
    scan.result = scanToEnd({folder}, settings);
    scan.warnings = scan.result.warnings;
    return scan;
}

// A sample count means nothing without its sample rate, so the clip's own is used, or 48000 where
// the clip has none. A start that is not a sample count already carries its label and is returned
// as it stands, without using the rate.
QString startText(const ClipItem& clip, const QString& rate)
{
    if (clip.tc.isSamples())
        return Timecode::fromSamples(FrameRate::fromText(rate).value(), clip.tc.samples(), clip.samrate.value_or(48000))->text();
    return clip.tc.label();
}

} // namespace

// The LTC decoder: starts exact to the sample whatever the rate, level, polarity or lead-in, and
// no start at all where the code does not run long enough to be believed.
class TestLtc : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void recoversTheStart_data();
    void recoversTheStart();
    void burstsAndOffsetsDoNotHideTheCode_data();
    void burstsAndOffsetsDoNotHideTheCode();
    void humAndDropoutsDoNotHideTheCode_data();
    void humAndDropoutsDoNotHideTheCode();
    void fastCodesAreNamed_data();
    void fastCodesAreNamed();
    void refusesWhatIsNotARun_data();
    void refusesWhatIsNotARun();
    void scanTakesLtcStarts_data();
    void scanTakesLtcStarts();
    void cameraFileWithLtcOnItsSecondChannel_data();
    void cameraFileWithLtcOnItsSecondChannel();
    void clipsWithoutAgreeingLtcKeepTheirStart();
};

void TestLtc::recoversTheStart_data()
{
    QTest::addColumn<double>("samrate");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("label"); // of the first frame encoded
    QTest::addColumn<qint64>("lead");
    QTest::addColumn<double>("levelDb");
    QTest::addColumn<bool>("inverted");
    QTest::addColumn<double>("noiseDb");
    QTest::addColumn<QString>("expected"); // the clip's first sample, at the code's rate

    QTest::newRow("25 from sample 0") << 48000.0 << "25"
                                      << "10:00:00:00" << qint64(0) << 0.0 << false << -200.0 << "10:00:00:00";
    QTest::newRow("25 three frames and a bit in")
        << 48000.0 << "25"
        << "10:00:00:00" << qint64(3 * 1920 + 700) << 0.0 << false << -200.0 << "09:59:59:22";
    QTest::newRow("29.97 drop-frame across a minute") << 48000.0 << "29.97d"
                                                      << "10:00:59;28" << qint64(0) << 0.0 << false << -200.0 << "10:00:59;28";
    QTest::newRow("29.97 drop-frame at 44.1 kHz, late start")
        << 44100.0 << "29.97d"
        << "10:00:00;00" << qint64(5 * 1471 + 3) << 0.0 << false << -200.0 << "09:59:59;25";
    QTest::newRow("23.976 at 96 kHz") << 96000.0 << "23.976"
                                      << "01:02:03:04" << qint64(0) << 0.0 << false << -200.0 << "01:02:03:04";
    QTest::newRow("24") << 48000.0 << "24"
                        << "01:02:03:04" << qint64(2000) << 0.0 << false << -200.0 << "01:02:03:03";
    QTest::newRow("30 non-drop") << 48000.0 << "30"
                                 << "23:59:59:29" << qint64(0) << 0.0 << false << -200.0 << "23:59:59:29";
    QTest::newRow("inverted") << 48000.0 << "25"
                              << "10:00:00:00" << qint64(0) << 0.0 << true << -200.0 << "10:00:00:00";
    QTest::newRow("-30 dBFS in noise, inverted, after a second of noise")
        << 48000.0 << "25"
        << "10:00:01:00" << qint64(48000) << -30.0 << true << -56.0 << "10:00:00:00";
    QTest::newRow("starting three seconds into the clip")
        << 48000.0 << "25"
        << "14:02:11:07" << qint64(3 * 48000 + 123) << -20.0 << false << -60.0 << "14:02:08:07";
    QTest::newRow("25 at 8 kHz") << 8000.0 << "25"
                                 << "10:00:00:00" << qint64(0) << 0.0 << false << -200.0 << "10:00:00:00";
    QTest::newRow("29.97 drop-frame at 8 kHz, a frame in")
        << 8000.0 << "29.97d"
        << "10:00:00;00" << qint64(267) << 0.0 << false << -200.0 << "09:59:59;29";
    QTest::newRow("before midnight") << 48000.0 << "25"
                                     << "00:00:00:00" << qint64(1920) << 0.0 << false << -200.0 << "23:59:59:24";
}

void TestLtc::recoversTheStart()
{
    QFETCH(double, samrate);
    QFETCH(QString, rate);
    QFETCH(QString, label);
    QFETCH(qint64, lead);
    QFETCH(double, levelDb);
    QFETCH(bool, inverted);
    QFETCH(double, noiseDb);
    QFETCH(QString, expected);

    ltcsignal::Signal s;
    s.samrate = samrate;
    s.rate = rate;
    // Drop-frame labels separate the frames with a semicolon. It becomes a colon here so that one
    // split gives four fields for either kind of label.
    const QStringList fields = QString(label).replace(QLatin1Char(';'), QLatin1Char(':')).split(QLatin1Char(':'));
    s.hours = fields[0].toInt();
    s.minutes = fields[1].toInt();
    s.seconds = fields[2].toInt();
    s.frame = fields[3].toInt();
    s.leadSamples = lead;
    s.levelDb = levelDb;
    s.inverted = inverted;
    s.noiseDb = noiseDb;

    const auto found = findLtcStart(ltcsignal::make(s), int(samrate));
    QVERIFY(found);
    QCOMPARE(found->rate.text(), rate);
    // The start is shown at the rate the decoder found, which was checked just above. This
    // comparison is only as fine as a frame, so the sample check that follows is the stricter one.
    const auto shown = Timecode::fromSamples(found->rate, found->samples, int(samrate));
    QVERIFY(shown);
    QCOMPARE(shown->text(), expected);

    // Within a sample: the first label's real time less the lead, wrapped into the day.
    const auto first = Timecode::fromText(found->rate, label);
    QVERIFY(first);
    double exact = first->secs() * samrate - double(lead);
    // A code that begins at midnight after a lead gives a start in the day before. For 00:00:00:00
    // with a lead of 1920 samples, -1920 becomes 4147200000 - 1920 = 4147198080, which is
    // 23:59:59:24.
    if (exact < 0)
        exact += 86400.0 * samrate; // the row before midnight runs at 25

    // One sample of slack is needed because the exact start need not be whole: a 29.97 frame at
    // 44.1 kHz lasts about 1471.47 samples.
    QVERIFY2(std::fabs(double(found->samples) - exact) <= 1.0,
             qPrintable(QStringLiteral("found %1, exact %2").arg(found->samples).arg(exact, 0, 'f', 2)));
}

// The pop covers samples 12000 to 26400 and ends before the code starts at 48000. The 3 s buzz
// lies wholly inside the code. The 1 s buzz covers the code's first 25 frames, so there the start
// has to be worked back from later frames.
void TestLtc::burstsAndOffsetsDoNotHideTheCode_data()
{
    QTest::addColumn<qint64>("burstAt");
    QTest::addColumn<qint64>("burstSamples");
    QTest::addColumn<double>("dcOffset");
    // A -24 dBFS code, 20 s long, starting 1 s in.
    QTest::newRow("a -6 dBFS pop of 0.3 s before the code") << qint64(12000) << qint64(14400) << 0.0;
    QTest::newRow("a buzz of 3 s in the code") << qint64(48000 * 5) << qint64(48000 * 3) << 0.0;
    QTest::newRow("a buzz of 1 s at the code's start") << qint64(48000) << qint64(48000) << 0.0;
    QTest::newRow("a DC offset as large as the code's peak") << qint64(0) << qint64(0) << 1.0;
    QTest::newRow("a negative DC offset") << qint64(0) << qint64(0) << -0.8;
}

void TestLtc::burstsAndOffsetsDoNotHideTheCode()
{
    QFETCH(qint64, burstAt);
    QFETCH(qint64, burstSamples);
    QFETCH(double, dcOffset);
    ltcsignal::Signal s;
    s.hours = 14;
    s.minutes = 2;
    s.seconds = 11;
    s.frame = 7;
    s.leadSamples = 48000;
    s.frames = 500;
    s.levelDb = -24;
    s.noiseDb = -70;
    s.burstAt = burstAt;
    s.burstSamples = burstSamples;
    s.dcOffset = dcOffset;
    const auto found = findLtcStart(ltcsignal::make(s), 48000);
    QVERIFY(found);
    QCOMPARE(found->rate.text(), QStringLiteral("25"));
    // Exact to a sample: the first label's time less the lead.
    const double exact = Timecode::fromText(found->rate, "14:02:11:07")->secs() * 48000 - 48000;
    // 14:02:11:07 is 50531.28 s, or 2425501440 samples at 48 kHz; less the lead of 48000 that
    // gives 2425453440. The lead is the same in every row, so a burst or an offset must not move
    // the result.
    QVERIFY2(std::fabs(double(found->samples) - exact) <= 1.0,
             qPrintable(QStringLiteral("found %1, exact %2").arg(found->samples).arg(exact, 0, 'f', 2)));
}

// A hum of -200 dB is as good as none, so the row with only dropouts tests the dropouts alone.
void TestLtc::humAndDropoutsDoNotHideTheCode_data()
{
    QTest::addColumn<QString>("rate");
    QTest::addColumn<double>("humHz");
    QTest::addColumn<double>("humDb"); // against the code's peak
    QTest::addColumn<int>("dropEvery"); // every n-th frame is silent; 0 for none
    QTest::newRow("50 Hz hum 4 dB under the code") << "25" << 50.0 << -4.0 << 0;
    QTest::newRow("60 Hz hum at the code's level") << "29.97d" << 60.0 << 0.0 << 0;
    QTest::newRow("50 Hz hum at the code's level at 23.976") << "23.976" << 50.0 << 0.0 << 0;
    QTest::newRow("a dropout every third frame") << "25" << 50.0 << -200.0 << 3;
    QTest::newRow("hum and a dropout every fourth frame") << "30" << 60.0 << -3.0 << 4;
}

void TestLtc::humAndDropoutsDoNotHideTheCode()
{
    QFETCH(QString, rate);
    QFETCH(double, humHz);
    QFETCH(double, humDb);
    QFETCH(int, dropEvery);
    ltcsignal::Signal s;
    s.rate = rate;
    s.hours = 14;
    s.minutes = 2;
    s.seconds = 11;
    s.frame = 7;
    s.leadSamples = 48000;
    s.frames = 200;
    s.levelDb = -20;
    s.noiseDb = -66;
    s.humHz = humHz;
    s.humDb = humDb;
    // With dropEvery at 3, frames 2, 5, 8 and so on are silent, which leaves no more than two
    // whole frames in a row. The code must still be found, because 200 frames of it agree. With 0
    // the condition fails at once and no gap is added.
    for (int frame = dropEvery - 1; dropEvery > 0 && frame < s.frames; frame += dropEvery)
        s.gaps.push_back({frame, 1});
    const auto found = findLtcStart(ltcsignal::make(s), 48000);
    QVERIFY(found);
    QCOMPARE(found->rate.text(), rate);
    const double exact = Timecode::fromText(found->rate, "14:02:11:07")->secs() * 48000 - 48000;
    QVERIFY2(std::fabs(double(found->samples) - exact) <= 1.0,
             qPrintable(QStringLiteral("found %1, exact %2").arg(found->samples).arg(exact, 0, 'f', 2)));
}

void TestLtc::fastCodesAreNamed_data()
{
    QTest::addColumn<QString>("rate");
    QTest::newRow("50") << "50";
    QTest::newRow("59.94") << "59.94";
    QTest::newRow("60") << "60";
}

// Refusing a code and naming it are separate results: there is no start, but the rate comes back
// through the third argument, so the user can be told why. Silence must give neither a start nor a
// name.
void TestLtc::fastCodesAreNamed()
{
    QFETCH(QString, rate);
    ltcsignal::Signal s;
    s.rate = rate;
    s.leadSamples = 4800;
    QString unsupported;
    QVERIFY(!findLtcStart(ltcsignal::make(s), 48000, &unsupported));
    QCOMPARE(unsupported, rate);
    // A code at a list's rate names none.
    s.rate = "25";
    QVERIFY(findLtcStart(ltcsignal::make(s), 48000, &unsupported));
    // Cleared so that the last check shows what the silent signal alone leaves in the string,
    // whatever the earlier calls put there.
    unsupported.clear();
    QVERIFY(!findLtcStart(std::vector<float>(48000, 0.0f), 48000, &unsupported));
    QCOMPARE(unsupported, QString());
}

// Gaps are pairs of first silent frame and length: {2, 3, 7, 3} silences frames 2 to 4 and 7 to 9,
// leaving three separate bursts of two frames. {2, 5} silences frames 2 to 6 and leaves a run from
// frame 7 to 39, which is long enough to be believed.
void TestLtc::refusesWhatIsNotARun_data()
{
    QTest::addColumn<int>("frames");
    QTest::addColumn<QVector<int>>("gaps"); // first frame and length, in pairs
    QTest::addColumn<QString>("expected"); // empty: nothing may be found

    QTest::newRow("two frames only") << 2 << QVector<int>{} << "";
    QTest::newRow("bursts of two frames between dropouts") << 12 << QVector<int>{2, 3, 7, 3} << "";
    QTest::newRow("a dropout after two frames: the start from the frames after it") << 40 << QVector<int>{2, 5} << "10:00:00:00";
    QTest::newRow("silence") << 0 << QVector<int>{} << "";
}

void TestLtc::refusesWhatIsNotARun()
{
    QFETCH(int, frames);
    QFETCH(QVector<int>, gaps);
    QFETCH(QString, expected);

    ltcsignal::Signal s;
    s.frames = frames;
    // The bound i + 1 keeps the second read of a pair inside the list, and an empty list adds no
    // gaps.
    for (int i = 0; i + 1 < gaps.size(); i += 2)
        s.gaps.emplace_back(gaps[i], gaps[i + 1]);
    s.leadSamples = 4800;
    std::vector<float> signal = ltcsignal::make(s);
    // A second of silence follows the code, so even the row without frames gives the decoder a
    // signal of some length, and a short code does not end with the samples.
    signal.resize(signal.size() + 48000, 0.0f);

    const auto found = findLtcStart(signal, 48000);
    if (expected.isEmpty()) {
        // The message reads the rate only when a start was found, because there is nothing to read
        // in an empty result.
        QVERIFY2(!found, found ? qPrintable(found->rate.text()) : "");
        return;
    }
    QVERIFY(found);
    // Adding the lead moves from the clip's first sample to the code's first. The lead of 4800
    // samples is 2.5 frames at 25, so without it the start would fall halfway between two labels.
    // In the row with a dropout this shows that the start is carried back over the gap to frame 0,
    // not placed at frame 7.
    QCOMPARE(Timecode::fromSamples(FrameRate::byDefault(), found->samples + 4800, 48000)->text(), expected);
}

// The format constants are cast to int because a value must have exactly the type of its column.
// In the 96 kHz row a 29.97 frame is about 3203.2 samples, so the lead of 9709 is 3.03 frames and
// the start shows as 09:59:59;27.
void TestLtc::scanTakesLtcStarts_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("ltcChannel");
    QTest::addColumn<double>("samrate");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<qint64>("lead");
    QTest::addColumn<double>("levelDb");
    QTest::addColumn<QString>("expected");

    QTest::newRow("16-bit 48 kHz, channel 1")
        << int(SF_FORMAT_PCM_16) << 2 << 0 << 48000.0 << "25" << qint64(0) << -6.0 << "10:00:00:00";
    QTest::newRow("24-bit 96 kHz, channel 3 of 4, -30 dBFS, a few frames in")
        << int(SF_FORMAT_PCM_24) << 4 << 2 << 96000.0 << "29.97d" << qint64(3 * 3203 + 100) << -30.0 << "09:59:59;27";
    QTest::newRow("32-bit float 44.1 kHz at 23.976")
        << int(SF_FORMAT_FLOAT) << 1 << 0 << 44100.0 << "23.976" << qint64(0) << -12.0 << "10:00:00:00";
    QTest::newRow("32-bit integer at 30") << int(SF_FORMAT_PCM_32) << 2 << 1 << 48000.0 << "30" << qint64(0) << -12.0
                                          << "10:00:00:00";
}

void TestLtc::scanTakesLtcStarts()
{
    QFETCH(int, format);
    QFETCH(int, channels);
    QFETCH(int, ltcChannel);
    QFETCH(double, samrate);
    QFETCH(QString, rate);
    QFETCH(qint64, lead);
    QFETCH(double, levelDb);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    ltcsignal::Signal s;
    s.samrate = samrate;
    s.rate = rate;
    s.leadSamples = lead;
    s.levelDb = levelDb;
    s.noiseDb = levelDb - 30;
    s.frames = 60;
    QVERIFY(writeLtcWav(dir.filePath("take.wav"), format, channels, ltcChannel, s));

    const LtcScan scan = scanForLtc(dir.path(), rate);
    QVERIFY2(scan.warnings.isEmpty(), qPrintable(scan.warnings.join('\n')));
    QCOMPARE(scan.result.clips.size(), 1);
    const ClipItem& clip = scan.result.clips[0];
    QCOMPARE(startSourceWord(clip.tcsource), QStringLiteral("ltc"));
    QVERIFY(clip.tc.isSamples());
    QCOMPARE(startText(clip, rate), expected);
}

void TestLtc::cameraFileWithLtcOnItsSecondChannel_data()
{
    QTest::addColumn<QString>("audioDelay");
    QTest::addColumn<QString>("start");
    QTest::newRow("audio with the picture") << "0"
                                            << "10:00:00:00";
    // The code's first sample is two frames into the picture: the first frame is two labels earlier.
    QTest::newRow("audio 0.08 s after the picture") << "0.08"
                                                    << "09:59:59:23";
}

void TestLtc::cameraFileWithLtcOnItsSecondChannel()
{
    QFETCH(QString, audioDelay);
    QTemporaryDir dir;
    ltcsignal::Signal s;
    s.levelDb = -10;
    s.frames = 75;
    QVERIFY(writeLtcWav(dir.filePath("ltc.wav"), SF_FORMAT_PCM_16, 2, 1, s));
    QDir().mkpath(dir.filePath("card"));
    const QString movie = dir.filePath("card/A001.mov");
    QVERIFY(media::runFFmpeg({"-f",         "lavfi",       "-i",   "testsrc=size=160x120:rate=25",
                              "-itsoffset", audioDelay,    "-i",   dir.filePath("ltc.wav"),
                              "-map",       "0:v",         "-map", "1:a",
                              "-c:v",       "mpeg4",       "-c:a", "pcm_s16le",
                              "-timecode",  "01:00:00:00", "-t",   "3",
                              movie}));

    const LtcScan scan = scanForLtc(dir.filePath("card"), "25");
    QVERIFY2(scan.warnings.isEmpty(), qPrintable(scan.warnings.join('\n')));
    QCOMPARE(scan.result.clips.size(), 1);
    QCOMPARE(startSourceWord(scan.result.clips[0].tcsource), QStringLiteral("ltc"));
    QTEST(startText(scan.result.clips[0], "25"), "start");
}

void TestLtc::clipsWithoutAgreeingLtcKeepTheirStart()
{
    QTemporaryDir dir;
    QVERIFY(media::wavAudio(dir.filePath("a_tone.wav"), 2, 1728000000, 1.0));
    ltcsignal::Signal s;
    s.frames = 50;
    QVERIFY(writeLtcWav(dir.filePath("b_ltc25.wav"), SF_FORMAT_PCM_16, 1, 0, s));
    s.rate = "50";
    s.frames = 100;
    QVERIFY(writeLtcWav(dir.filePath("c_ltc50.wav"), SF_FORMAT_PCM_16, 2, 1, s));

    const LtcScan scan = scanForLtc(dir.path(), "24");
    QCOMPARE(scan.result.clips.size(), 3);
    for (const ClipItem& clip : scan.result.clips) {
        QCOMPARE(startSourceWord(clip.tcsource), QStringLiteral("bext"));
        QVERIFY(clip.tc.isSamples());
    }
    // In start order: the LTC file's own reference is the earlier.
    QCOMPARE(scan.result.clips[0].tc.samples(), qint64(48000));
    QCOMPARE(scan.result.clips[1].tc.samples(), qint64(48000));
    QCOMPARE(scan.result.clips[2].tc.samples(), qint64(1728000000));
    QCOMPARE(scan.warnings.size(), 1);
    QCOMPARE(
        scan.warnings[0],
        ltcMissMessage({dir.filePath("a_tone.wav") + ": no LTC found",
                        dir.filePath("b_ltc25.wav") + ": the LTC on channel 1 runs at 25, not at 24",
                        dir.filePath("c_ltc50.wav") + ": the LTC on channel 2 runs at 50, which is not a supported LTC rate"}));
}

QTEST_GUILESS_MAIN(TestLtc)
#include "tst_ltc.moc"
