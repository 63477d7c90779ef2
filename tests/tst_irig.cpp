#include "cliplist/scan.h"
#include "clips/clipstart.h"
#include "irig/getirig.h"
#include "irig/irig_decode.h"
#include "irig/irigplan.h"
#include "irigsignal.h"
#include "mediafixture.h"
#include "scanwait.h"
#include "wavfixture.h"

#include <QtTest>

namespace {

double decode(const QVector<double>& samples)
{
    const auto reading = decodeIrig(std::vector<double>(samples.begin(), samples.end()));
    return reading ? reading->time : -1;
}

// A mono 16-bit WAV recording at 48 kHz of an IRIG signal, at a gain.
bool irigWav(const QString& path, irig::Signal sig, double gain = 1.0)
{
    sig.rate = 48000;
    QByteArray pcm;
    for (double v : irig::samples(sig))
        pcm += wav::u16(quint16(qint16(std::lround(v * 32767 * gain))));
    return wav::write(path, wav::file(wav::fmt(1, 48000, 16) + wav::data(pcm)));
}

// A scan that looks for IRIG, at a list rate, with the installed FFmpeg.
ScanSettings irigScan(const QString& rate)
{
    ScanSettings settings;
    settings.huntirig = true;
    settings.listRate = FrameRate::fromText(rate).value();
    settings.platform = Platform::Other;
    settings.patchlist = QVector<bool>(16, false);
    settings.ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    return settings;
}

} // namespace

Q_DECLARE_METATYPE(irig::Carrier)

class TestIrig : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void segmentValue_data();
    void segmentValue();
    void pulseSymbols();
    void decodesSignals_data();
    void decodesSignals();
    void levelFromTheSignal_data();
    void levelFromTheSignal();
    void workedExample();
    void humAndGeneratorSpeed_data();
    void humAndGeneratorSpeed();
    void nothingToDecode_data();
    void nothingToDecode();
    void spikeJoinsTheNextPulse();
    void dropoutNeverGivesAWrongStart_data();
    void dropoutNeverGivesAWrongStart();
    void extractionArguments();
    void endToEndThroughFFmpeg();
    void failedExtractionFindsNoStart();
    void scanExtractsSeveralAtOnce();
    void dropFrameListFromDay123();
    void aClipWithoutIrigKeepsItsOwnStart();
    void irigChoices();
    void irigRates_data();
    void irigRates();
};

void TestIrig::segmentValue_data()
{
    QTest::addColumn<QString>("bits");
    QTest::addColumn<int>("value");
    QTest::newRow("19") << "10010100" << 19;
    QTest::newRow("59 seconds") << "10011101" << 59;
    QTest::newRow("index bits weigh nothing") << "000010000100" << 0;
    QTest::newRow("all twelve") << "111111111111" << 465;
    QTest::newRow("thirteen bits count 0") << "1111111111111" << 0;
    QTest::newRow("empty") << "" << 0;
}

void TestIrig::segmentValue()
{
    QFETCH(QString, bits);
    QFETCH(int, value);
    QCOMPARE(get_int_by_binary(bits), value);
}

void TestIrig::pulseSymbols()
{
    const QString symbols = QString(ptype(2)) + ptype(4) + ptype(5) + ptype(7) + ptype(8) + ptype(9) + ptype(40);
    QCOMPARE(symbols, QStringLiteral("0011RRR"));
}

void TestIrig::decodesSignals_data()
{
    QTest::addColumn<irig::Carrier>("carrier");
    QTest::addColumn<double>("noise");
    QTest::addColumn<int>("day");
    QTest::addColumn<int>("hours");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<double>("firstFrameAt");
    QTest::newRow("level shift, mid-frame start") << irig::Carrier::DcLevelShift << 0.0 << 1 << 10 << 0 << 0 << 0.37;
    QTest::newRow("AM carrier") << irig::Carrier::Am1kHz << 0.0 << 197 << 23 << 59 << 58 << 0.815;
    QTest::newRow("level shift with noise") << irig::Carrier::DcLevelShift << 0.08 << 365 << 7 << 31 << 9 << 0.2;
    QTest::newRow("AM carrier with noise") << irig::Carrier::Am1kHz << 0.05 << 45 << 13 << 7 << 42 << 0.6;
    QTest::newRow("day over 300") << irig::Carrier::DcLevelShift << 0.0 << 312 << 1 << 2 << 3 << 0.05;
}

void TestIrig::decodesSignals()
{
    QFETCH(irig::Carrier, carrier);
    QFETCH(double, noise);
    QFETCH(int, day);
    QFETCH(int, hours);
    QFETCH(int, minutes);
    QFETCH(int, seconds);
    QFETCH(double, firstFrameAt);
    irig::Signal sig;
    sig.carrier = carrier;
    sig.noise = noise;
    sig.day = day;
    sig.hours = hours;
    sig.minutes = minutes;
    sig.seconds = seconds;
    sig.firstFrameAt = firstFrameAt;
    // The frame before the first whole one is partial, so the first frame decoded begins a
    // second after it: the result still names the signal's first sample.
    const double expected = day * 86400.0 + hours * 3600 + minutes * 60 + seconds - firstFrameAt;
    QCOMPARE(decode(irig::samples(sig)), expected);
}

void TestIrig::levelFromTheSignal_data()
{
    QTest::addColumn<irig::Carrier>("carrier");
    QTest::addColumn<double>("silence");
    QTest::addColumn<double>("level");
    QTest::addColumn<double>("noise");
    QTest::newRow("5 s of silence before the code") << irig::Carrier::Am1kHz << 5.0 << 1.0 << 0.0;
    QTest::newRow("silence before a level-shift code") << irig::Carrier::DcLevelShift << 5.0 << 1.0 << 0.0;
    QTest::newRow("silence with light noise, -40 dBFS code") << irig::Carrier::Am1kHz << 5.0 << 0.0125 << 0.0005;
}

void TestIrig::levelFromTheSignal()
{
    QFETCH(irig::Carrier, carrier);
    QFETCH(double, silence);
    QFETCH(double, level);
    QFETCH(double, noise);
    irig::Signal sig;
    sig.carrier = carrier;
    sig.length = 12;
    sig.silenceBefore = silence;
    sig.level = level;
    sig.noise = noise;
    sig.day = 12;
    sig.hours = 14;
    sig.minutes = 2;
    sig.seconds = 11;
    sig.firstFrameAt = 0.25;
    QCOMPARE(decode(irig::samples(sig)), 12 * 86400.0 + 14 * 3600 + 2 * 60 + 11 - 0.25);
}

void TestIrig::humAndGeneratorSpeed_data()
{
    QTest::addColumn<double>("hum"); // against the carrier's peak
    QTest::addColumn<double>("humHz");
    QTest::addColumn<double>("speed");
    QTest::newRow("50 Hz hum 6 dB under the carrier") << 0.5 << 50.0 << 1.0;
    QTest::newRow("60 Hz hum as loud as the carrier") << 1.0 << 60.0 << 1.0;
    QTest::newRow("a generator 0.5% fast") << 0.0 << 50.0 << 1.005;
    QTest::newRow("a generator 0.5% slow, with hum") << 0.5 << 50.0 << 0.995;
}

void TestIrig::humAndGeneratorSpeed()
{
    QFETCH(double, hum);
    QFETCH(double, humHz);
    QFETCH(double, speed);
    irig::Signal sig;
    sig.carrier = irig::Carrier::Am1kHz;
    sig.length = 15;
    sig.hum = hum;
    sig.humHz = humHz;
    sig.speed = speed;
    sig.day = 12;
    sig.hours = 14;
    sig.minutes = 2;
    sig.seconds = 11;
    // Three seconds of silence first: the first frame read lies 3.2 s in.
    sig.silenceBefore = 3.0;
    sig.firstFrameAt = 3.2;
    // The code's time at the first sample: its seconds run `speed` times as fast.
    const double expected = 12 * 86400.0 + 14 * 3600 + 2 * 60 + 11 - 3.2 * speed;
    const double found = decode(irig::samples(sig));
    QVERIFY2(std::fabs(found - expected) < 0.002,
             qPrintable(QStringLiteral("%1 for %2").arg(found, 0, 'f', 4).arg(expected, 0, 'f', 4)));
}

void TestIrig::workedExample()
{
    // Day 1, 10:00:00 in a frame that begins 2.5 s into the extract; the extract started 90 s into
    // the clip. The frame before it begins at 1.5 s (09:59:59), the first double marker's frame.
    irig::Signal sig;
    sig.day = 1;
    sig.hours = 9;
    sig.minutes = 59;
    sig.seconds = 59;
    sig.firstFrameAt = 1.5;
    QCOMPARE(decode(irig::samples(sig)) - 90, 122307.5);
}

void TestIrig::nothingToDecode_data()
{
    QTest::addColumn<QVector<double>>("samples");
    QTest::newRow("silence") << QVector<double>(8000 * 4, 0.0);
    irig::Signal broken;
    broken.missingMarker = 49;
    QTest::newRow("a marker missing in every frame") << irig::samples(broken);
    irig::Signal shortSignal;
    shortSignal.length = 1.4;
    QTest::newRow("only one double marker") << irig::samples(shortSignal);
    QTest::newRow("steady tone") << irig::samples([] {
        irig::Signal s;
        s.carrier = irig::Carrier::Am1kHz;
        s.noise = 0.3;
        return s;
    }());
}

void TestIrig::nothingToDecode()
{
    QFETCH(QVector<double>, samples);
    QCOMPARE(decode(samples), -1.0);
}

void TestIrig::spikeJoinsTheNextPulse()
{
    // 10:00:00 has every seconds bit 0. A 1 ms spike in the quiet end of bit cell 1, then a 4 ms
    // pulse in cell 2: alone a "0", but the spike's millisecond joins it into 5 ms, a "1" worth 2 s.
    irig::Signal sig;
    sig.firstFrameAt = 0.5;
    QVector<double> samples = irig::samples(sig);
    auto setHigh = [&](int cell, int fromMs, int toMs) {
        const int at = int(sig.firstFrameAt * 8000) + cell * 80;
        for (int i = at + fromMs * 8; i < at + toMs * 8; ++i)
            samples[i] = 0.7;
    };
    setHigh(1, 7, 8);
    setHigh(2, 0, 4);
    // That frame reads 10:00:02, but the next one (10:00:01) does not confirm it: the start comes
    // from the next two frames, and it is the true one.
    QCOMPARE(decode(samples), 86400.0 + 36000 - 0.5);

    // The same 4 ms pulse without the spike stays a "0".
    QVector<double> plain = irig::samples(sig);
    const int at = int(sig.firstFrameAt * 8000) + 2 * 80;
    for (int i = at; i < at + 32; ++i)
        plain[i] = 0.7;
    QCOMPARE(decode(plain), 86400.0 + 36000 - 0.5);
}

void TestIrig::dropoutNeverGivesAWrongStart_data()
{
    QTest::addColumn<double>("from");
    QTest::addColumn<bool>("found");
    // A 1.5 s dropout in an AM signal, at several places; the signal runs 8 s.
    QTest::newRow("in the first whole frame") << 0.7 << true;
    QTest::newRow("across two frames") << 1.9 << true;
    QTest::newRow("late") << 4.2 << true;
    QTest::newRow("at the very start") << 0.0 << true;
}

void TestIrig::dropoutNeverGivesAWrongStart()
{
    QFETCH(double, from);
    QFETCH(bool, found);
    irig::Signal sig;
    sig.carrier = irig::Carrier::Am1kHz;
    sig.length = 8.0;
    sig.day = 123;
    sig.hours = 7;
    sig.minutes = 59;
    sig.seconds = 58;
    sig.firstFrameAt = 0.5;
    QVector<double> samples = irig::samples(sig);
    for (int i = int(from * 8000); i < int((from + 1.5) * 8000) && i < samples.size(); ++i)
        samples[i] = 0;
    const double truth = 123 * 86400.0 + 7 * 3600 + 59 * 60 + 58 - 0.5;
    const double got = decode(samples);
    QVERIFY2(got == truth || got == -1.0, qPrintable(QString::number(got - truth)));
    if (found)
        QCOMPARE(got, truth);
}

void TestIrig::extractionArguments()
{
    QCOMPARE(
        getIrig::extractionArguments("/rec/T01.WAV", 2, 0, "/tmp/x.wav"),
        QStringList({"-hide_banner", "-ss", "0", "-i", "/rec/T01.WAV", "-filter_complex", "[0:a:0]amix=inputs=1,pan=mono|c0=c2",
                     "-t", "120", "-ar", "8000", "-c:a", "pcm_s16le", "/tmp/x.wav", "-y"}));
    QCOMPARE(getIrig::extractionArguments("a.mov", 0, 90.25, "t.wav")[2], QStringLiteral("90.25"));
    QCOMPARE(getIrig::extractionArguments("a.mov", 0, 190.0, "t.wav")[2], QStringLiteral("190.0"));
}

void TestIrig::endToEndThroughFFmpeg()
{
    const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    QVERIFY2(!ffmpeg.isEmpty(), "FFmpeg must be installed");

    // Four channels at 48 kHz: programme tones on 0, 2 and 3, IRIG on channel 1.
    irig::Signal sig;
    sig.rate = 48000;
    sig.length = 8.0;
    sig.day = 200;
    sig.hours = 14;
    sig.minutes = 30;
    sig.seconds = 5;
    sig.firstFrameAt = 0.63;
    const QVector<double> code = irig::samples(sig);
    QByteArray pcm;
    for (int i = 0; i < code.size(); ++i) {
        for (int ch = 0; ch < 4; ++ch) {
            const double v = ch == 1 ? code[i] : 0.3 * std::sin(2 * M_PI * (220.0 * (ch + 1)) * i / 48000.0);
            pcm += wav::u16(quint16(qint16(std::lround(v * 32767))));
        }
    }
    QTemporaryDir dir;
    const QString clip = dir.filePath("irig take.wav");
    QVERIFY(wav::write(clip, wav::file(wav::fmt(4, 48000, 16) + wav::data(pcm))));

    const QString ffmpegPath = ffmpeg;
    const double fromStart = getIrig::search(ffmpegPath, clip, 1, 0).value().value_or(-1);
    const double expected = 200 * 86400.0 + 14 * 3600 + 30 * 60 + 5 - 0.63;
    QVERIFY2(qAbs(fromStart - expected) < 0.002, qPrintable(QString::number(fromStart, 'f', 4)));

    const double fromOffset = getIrig::search(ffmpegPath, clip, 1, 2.25).value().value_or(-1);
    QVERIFY2(qAbs(fromOffset - expected) < 0.002, qPrintable(QString::number(fromOffset, 'f', 4)));

    // A 1.5 s dropout on the IRIG channel: the right start or none, never a wrong one.
    QByteArray dropped = pcm;
    for (int i = int(0.9 * 48000); i < int(2.4 * 48000); ++i)
        dropped.replace((i * 4 + 1) * 2, 2, wav::u16(0));
    const QString gap = dir.filePath("irig gap.wav");
    QVERIFY(wav::write(gap, wav::file(wav::fmt(4, 48000, 16) + wav::data(dropped))));
    const auto throughGap = getIrig::search(ffmpegPath, gap, 1, 0).value();
    QVERIFY2(!throughGap || qAbs(*throughGap - expected) < 0.002, qPrintable(QString::number(throughGap.value_or(0) - expected)));

    // A quiet code, at -48 dBFS with light noise, survives the extraction (16-bit, not 8).
    std::mt19937 random(7);
    std::normal_distribution<double> hiss(0.0, 0.0005);
    QByteArray quiet;
    for (int i = 0; i < code.size(); ++i)
        quiet += wav::u16(quint16(qint16(std::lround((0.004 * code[i] + hiss(random)) * 32767))));
    const QString low = dir.filePath("irig quiet.wav");
    QVERIFY(wav::write(low, wav::file(wav::fmt(1, 48000, 16) + wav::data(quiet))));
    const double fromQuiet = getIrig::search(ffmpegPath, low, 0, 0).value().value_or(-1);
    QVERIFY2(qAbs(fromQuiet - expected) < 0.002, qPrintable(QString::number(fromQuiet, 'f', 4)));

    // A programme channel carries no time code.
    QVERIFY(!getIrig::search(ffmpegPath, clip, 0, 0).value());
    // Each extraction's private folder is gone with it.
    QCOMPARE(QDir::temp().entryList({"tollamere-irig-*"}, QDir::Dirs), QStringList());
}

void TestIrig::failedExtractionFindsNoStart()
{
    const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    QTemporaryDir dir;
    // A decodable extract planted under the old shared names is never read for a clip.
    irig::Signal sig;
    QByteArray stale;
    for (double v : irig::samples(sig))
        stale += char(quint8(qBound(0L, std::lround(v * 128 + 128), 255L)));
    const QString planted = QDir::temp().filePath(QStringLiteral("_tempirig_%1.wav").arg(QCoreApplication::applicationPid()));
    QVERIFY(wav::write(planted, wav::file(wav::fmt(1, 8000, 8) + wav::data(stale))));
    QVERIFY(getIrig::analyse(planted).has_value());

    const QString mono = dir.filePath("mono.wav");
    QVERIFY(wav::write(mono, wav::file(wav::fmt(1, 48000, 16) + wav::data(QByteArray(96000, '\0')))));
    QVERIFY(!getIrig::search(ffmpeg, mono, 5, 0).value()); // no such channel
    const auto noFFmpeg = getIrig::search(dir.filePath("no-ffmpeg"), mono, 0, 0);
    QVERIFY(!noFFmpeg);
    QCOMPARE(noFFmpeg.errorKind(), FailureKind::ToolFailed);
    QVERIFY(noFFmpeg.error().startsWith("FFmpeg could not run"));
    QVERIFY(!getIrig::search(ffmpeg, dir.filePath("gone.wav"), 0, 0).value());
    QFile::remove(planted);
}

void TestIrig::scanExtractsSeveralAtOnce()
{
    // Three mono IRIG recordings of different times: the scan's extractions run together and
    // each clip gets its own start, as a scan one clip at a time gives it.
    QTemporaryDir dir;
    for (int k = 0; k < 3; ++k) {
        irig::Signal sig;
        sig.length = 4.0;
        sig.day = 100 + k;
        sig.hours = 9 + k;
        sig.firstFrameAt = 0.5;
        QVERIFY(irigWav(dir.filePath(QStringLiteral("take%1.wav").arg(k)), sig));
    }
    const auto scan = [&](int jobs) {
        ScanSettings settings = irigScan("25");
        settings.probeJobs = jobs;
        QStringList starts;
        for (const ClipItem& clip : scanToEnd({dir.path()}, settings).clips) {
            // A recording's IRIG start is a sample count, like its other starts.
            if (!clip.tc.isSamples())
                return QStringList{clip.fn + " has a text start"};
            starts << clip.fn + " " + clipStartText(clip, settings.listRate);
        }
        return starts;
    };
    const QStringList serial = scan(1);
    // Half a second before the hour: the frame in progress is the 13th of the second, :12.
    QCOMPARE(serial, QStringList({"take0.wav 08:59:59:12", "take1.wav 09:59:59:12", "take2.wav 10:59:59:12"}));
    QCOMPARE(scan(3), serial);
    QCOMPARE(QDir::temp().entryList({"tollamere-irig-*"}, QDir::Dirs), QStringList());
}

void TestIrig::dropFrameListFromDay123()
{
    // Recorded on day 123: the start in a 29.97 drop-frame list is the time of day alone.
    QTemporaryDir dir;
    irig::Signal sig;
    sig.length = 4.0;
    sig.day = 123;
    sig.hours = 14;
    sig.minutes = 2;
    sig.seconds = 11;
    sig.firstFrameAt = 0.5;
    QVERIFY(irigWav(dir.filePath("day123.wav"), sig, 0.01)); // -40 dBFS
    const ScanSettings settings = irigScan("29.97d");
    const QVector<ClipItem> clips = scanToEnd({dir.path()}, settings).clips;
    QCOMPARE(clips.size(), 1);
    QCOMPARE(startSourceWord(clips[0].tcsource), QStringLiteral("irig"));
    const QString expected = Timecode::frameInProgress(settings.listRate, 14 * 3600 + 2 * 60 + 10.5)->text();
    QCOMPARE(expected, QStringLiteral("14:02:10;16"));
    QCOMPARE(clipStartText(clips[0], settings.listRate), expected);
}

void TestIrig::aClipWithoutIrigKeepsItsOwnStart()
{
    // A recording with a broadcast-wave start and a camera file with a timecode track, neither
    // with IRIG on its channel: each keeps its own start, and is named.
    QTemporaryDir dir;
    const qint64 start = qint64((12 * 3600 + 40 * 60 + 44 + 14 / 25.0) * 48000);
    QVERIFY(media::wavAudio(dir.filePath("A101_1.WAV"), 2, start, 2.0));
    QVERIFY(media::ffmpeg(dir.filePath("B001.mov"), "mov", "10:20:30:12"));
    QVERIFY(media::wav(dir.filePath("NOSTART.WAV"), 2, -1, 2.0));
    ScanSettings settings = irigScan("25");
    settings.ffprobe = QStandardPaths::findExecutable("ffprobe");
    const ScanResult result = scanToEnd({dir.path()}, settings);
    QVERIFY2(result.failures.isEmpty(), qPrintable(result.failures.join('\n')));
    QCOMPARE(result.clips.size(), 3);
    QHash<QString, QString> starts;
    for (const ClipItem& clip : result.clips)
        starts.insert(clip.fn, clipStartText(clip, settings.listRate) + " " + startSourceWord(clip.tcsource));
    QCOMPARE(starts.value("A101_1.WAV"), QStringLiteral("12:40:44:14 bext"));
    QCOMPARE(starts.value("B001.mov"), QStringLiteral("10:20:30:12 stream"));
    QCOMPARE(starts.value("NOSTART.WAV"), QStringLiteral("00:00:00:00 none"));
    const QString warnings = result.warnings.join('\n');
    QVERIFY2(warnings.contains(dir.filePath("A101_1.WAV") + ": no IRIG found on channel 1: its own start is kept"),
             qPrintable(warnings));
    QVERIFY2(warnings.contains(dir.filePath("NOSTART.WAV") + ": no IRIG found on channel 1: it has no start"),
             qPrintable(warnings));
    QVERIFY(!warnings.contains("99:99:99:99"));
}

void TestIrig::irigChoices()
{
    QVector<bool> patch(16, false);
    patch[0] = patch[1] = true;
    QCOMPARE(irigChannel(1, patch), 0);
    QCOMPARE(irigChannel(4, patch), 2);
    QCOMPARE(irigChannel(2, patch), 1);
    QCOMPARE(irigChannel(4, QVector<bool>(16, true)), 3);
    QCOMPARE(irigOffset(180.0), 0.0);
    QCOMPARE(irigOffset(180.5), 90.25);
    QCOMPARE(irigOffset(380.0), 190.0);
    QCOMPARE(irigStartText(3600.0, FrameRate::fromText("25").value()), std::optional<QString>("01:00:00:00"));
    QCOMPARE(irigStartText(197 * 86400.0 + 3600.0, FrameRate::fromText("25").value()), std::optional<QString>("01:00:00:00"));
    QCOMPARE(irigStartText(-0.5, FrameRate::fromText("25").value()), std::optional<QString>("23:59:59:12"));
    // At the list's rate, not always at 25.
    QCOMPARE(irigStartText(3600.5, FrameRate::fromText("24").value()), std::optional<QString>("01:00:00:12"));
    QCOMPARE(irigStartText(3600.5, FrameRate::fromText("30").value()), std::optional<QString>("01:00:00:15"));
    QCOMPARE(irigStartText(36000.0 + 0.5, FrameRate::fromText("29.97d").value()), std::optional<QString>("10:00:00;16"));
    // The day of the year goes before the time of day becomes a timecode: at 29.97 and 59.94
    // drop-frame the days would otherwise leak frames in.
    const double afternoon = 14 * 3600 + 2 * 60 + 11 + 10 / 29.97;
    QCOMPARE(irigStartText(123 * 86400.0 + afternoon, FrameRate::fromText("29.97d").value()),
             irigStartText(afternoon, FrameRate::fromText("29.97d").value()));
    QCOMPARE(irigStartText(123 * 86400.0 + afternoon, FrameRate::fromText("59.94d").value()),
             irigStartText(afternoon, FrameRate::fromText("59.94d").value()));
}

void TestIrig::irigRates_data()
{
    QTest::addColumn<QString>("rate");
    QTest::addColumn<bool>("accepted");
    for (const char* rate : {"24", "25", "30", "29.97d", "48", "50", "59.94d", "60"})
        QTest::newRow(rate) << rate << true;
    for (const char* rate : {"23.976", "29.97", "47.952", "59.94", "0", "25d", ""})
        QTest::newRow(rate) << rate << false;
}

void TestIrig::irigRates()
{
    QFETCH(QString, rate);
    QFETCH(bool, accepted);
    QCOMPARE(irigCarriesRate(rate), accepted);
    QCOMPARE(irigWarning(rate).count('\n'), accepted ? 1 : 2);
}

QTEST_GUILESS_MAIN(TestIrig)
#include "tst_irig.moc"
