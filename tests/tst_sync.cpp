#include "sync/audioextract.h"
#include "sync/correlate.h"
#include "sync/pairedsound.h"
#include "sync/pairing.h"
#include "sync/pcmstretch.h"
#include "sync/soundsync.h"

#include "scanwait.h"
#include "syncshoot.h"

#include <QtTest>

#include <cmath>

namespace {

ClipItem recording(const QString& name, qint64 startSamples, double seconds, const QString& date = "2026-03-04")
{
    ClipItem clip;
    clip.fullpath = "/shoot/" + name;
    clip.fn = name;
    clip.ext = ".wav";
    clip.samrate = 48000;
    clip.tc = StartTime::ofSamples(startSamples, 48000);
    clip.tcsource = StartSource::Bext;
    clip.lengthSeconds = seconds;
    clip.numchan = 2;
    clip.creationdate = date;
    return clip;
}

ClipItem camera(const QString& name, const QString& tc, double seconds, const QString& date = "2026-03-04")
{
    ClipItem clip;
    clip.fullpath = "/shoot/" + name;
    clip.fn = name;
    clip.ext = ".mov";
    clip.fps = "25";
    clip.tc = StartTime::ofLabel(tc, FrameRate::fromText("25").value());
    clip.tcsource = StartSource::Stream;
    clip.lengthSeconds = seconds;
    clip.numchan = 2;
    clip.creationdate = date;
    return clip;
}

// The shoot in the folder, scanned and paired at 25 fps with channels 1 and 2.
SyncResult pairShoot(const QString& root, int expectedClips, const QString& rate = "25")
{
    ScanSettings scan;
    scan.ffprobe = QStandardPaths::findExecutable("ffprobe");
    scan.listRate = FrameRate::fromSetting(rate);
    const ScanResult scanned = scanToEnd({root}, scan);
    if (scanned.clips.size() != expectedClips) {
        QTest::qFail("the shoot did not scan whole", __FILE__, __LINE__);
        return SyncResult();
    }
    SyncSettings settings;
    settings.listRate = scan.listRate;
    settings.ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    settings.patchlist[0] = settings.patchlist[1] = true;
    return syncShoot(scanned.clips, settings);
}

// The signal with `line` said at `at` seconds, in place of what was there.
std::vector<float> withLine(std::vector<float> signal, const std::vector<float>& line, double at)
{
    std::copy(line.begin(), line.end(), signal.begin() + std::ptrdiff_t(at * syncshoot::kRate));
    return signal;
}

QString describe(const QVector<SoundPair>& pairs)
{
    QStringList lines;
    for (const SoundPair& p : pairs)
        lines << QStringLiteral("%1 %2 %3 tc %4 wave %5 peak %6 ratio %7 ppm %8")
                     .arg(QFileInfo(p.camera).fileName(), QFileInfo(p.sound).fileName(), p.verdictWord())
                     .arg(p.offsetSamples.value_or(-1))
                     .arg(p.waveformOffsetSamples.value_or(-1))
                     .arg(p.peak)
                     .arg(p.confidence)
                     .arg(p.speedPpm.value_or(0));
    return lines.join('\n');
}

const SoundPair* pairOf(const QVector<SoundPair>& pairs, const QString& camera, const QString& sound = QString())
{
    for (const SoundPair& pair : pairs) {
        if (pair.camera.endsWith("/" + camera) && (sound.isEmpty() || pair.sound.endsWith("/" + sound)))
            return &pair;
    }
    return nullptr;
}

} // namespace

// Pairing sound with picture: by their time spans, then by their waveforms.
class TestSync : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void correlation_data();
    void correlation();
    void pairingByTimecode();
    void syntheticShoot();
    void renderChoosesTheTrustedPair();
    void phonesGoToTheirBestMatch();
    void speedIsMeasured_data();
    void speedIsMeasured();
    void speedIsMeasuredWhereTheyOverlap_data();
    void speedIsMeasuredWhereTheyOverlap();
    void silentTickedChannelsGiveWayToTheOthers();
    void pcmIsReadAsFFmpegDecodesIt_data();
    void pcmIsReadAsFFmpegDecodesIt();
    void copiedCameraFilesPairAcrossDays();
};

void TestSync::correlation_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<long long>("lag"); // -1000000: no confident match
    QTest::newRow("a slice of the reference") << "slice" << 3000LL;
    QTest::newRow("the probe starts before the reference") << "before" << -2000LL;
    QTest::newRow("heard through a camera microphone") << "scratch" << 4000LL;
    QTest::newRow("silence") << "silence" << -1000000LL;
    QTest::newRow("a steady tone") << "tone" << -1000000LL;
}

void TestSync::correlation()
{
    QFETCH(QString, kind);
    QFETCH(long long, lag);
    // At the comparing rate: 8,000 samples a second.
    std::vector<float> reference = syncshoot::speech(4, 7);
    reference.resize(32000);
    std::vector<float> probe;
    if (kind == "slice") {
        probe.assign(reference.begin() + 3000, reference.begin() + 19000);
    } else if (kind == "before") {
        probe.assign(2000, 0.0f);
        probe.insert(probe.end(), reference.begin(), reference.begin() + 14000);
    } else if (kind == "scratch") {
        probe = syncshoot::scratch(reference, 4000.0 / syncshoot::kRate, 16000.0 / syncshoot::kRate, 5);
        // scratch() hears 24 samples late (half a millisecond at 48 kHz): its first sample is the
        // reference's 24 samples earlier.
        lag -= 24;
    } else if (kind == "silence") {
        probe.assign(16000, 0.0f);
    } else {
        for (int i = 0; i < 16000; ++i)
            probe.push_back(float(std::sin(2 * M_PI * 440.0 * i / 8000.0)));
        for (size_t i = 0; i < reference.size(); ++i)
            reference[i] = float(std::sin(2 * M_PI * 440.0 * double(i) / 8000.0));
    }
    const auto match = bestMatch(reference, probe, (long long)probe.size() / 2, 400);
    const bool confident = match && match->confidence >= kConfidentRatio && match->peak >= kConfidentPeak;
    if (lag == -1000000LL) {
        QVERIFY(!confident);
        return;
    }
    QVERIFY2(confident,
             qPrintable(QStringLiteral("peak %1, ratio %2").arg(match ? match->peak : 0).arg(match ? match->confidence : 0)));
    QCOMPARE(match->lag, lag);
}

void TestSync::pairingByTimecode()
{
    const qint64 tenHours = qint64(10) * 3600 * 48000;
    ClipItem member = recording("T1_2.wav", tenHours, 60);
    member.display = false;
    const QVector<ClipItem> clips = {
        recording("T1_1.wav", tenHours, 60),
        member,
        recording("B_T1.wav", tenHours + 48000 * 30, 60), // a second recorder, starting 30 s later
        recording("OTHERDAY.wav", tenHours, 60, "2026-03-05"),
        recording("LATE.wav", tenHours + 48000 * 119, 60), // overlaps the camera by half a second
        camera("A001.mov", "10:00:40:00", 79.5),
        camera("PHONE.mov", "00:00:00:00", 10),
    };
    QVector<ClipItem> withPhone = clips;
    withPhone.last().tcsource = StartSource::None;
    const QVector<SoundPair> pairs = pairByTimecode(withPhone, FrameRate::fromSetting("25"));
    QCOMPARE(pairs.size(), 2);
    // The group counts once; the other day, the half-second overlap and the phone pair with nothing.
    const SoundPair* first = pairOf(pairs, "A001.mov", "T1_1.wav");
    const SoundPair* second = pairOf(pairs, "A001.mov", "B_T1.wav");
    QVERIFY(first && second);
    QCOMPARE(*first->offsetSamples, qint64(40 * 48000));
    QCOMPARE(first->overlapSeconds, 20.0);
    QCOMPARE(*second->offsetSamples, qint64(10 * 48000));
    QCOMPARE(first->cameraStart, QStringLiteral("10:00:40:00"));
    QCOMPARE(second->soundStart, QStringLiteral("10:00:30:00"));
    QCOMPARE(second->soundTimecode, QStringLiteral("10:00:40:00"));
    QCOMPARE(second->soundRoll, QStringLiteral("B_T1"));

    // A recording that starts after the camera: the offset is negative.
    const QVector<SoundPair> late = pairByTimecode(
        {recording("R.wav", tenHours + 48000 * 5, 60), camera("C.mov", "10:00:00:00", 20)}, FrameRate::fromSetting("25"));
    QCOMPARE(late.size(), 1);
    QCOMPARE(*late[0].offsetSamples, qint64(-5 * 48000));
}

void TestSync::syntheticShoot()
{
    QTemporaryDir root;
    QVERIFY(syncshoot::make(root.path()));
    ScanSettings scan;
    scan.ffprobe = QStandardPaths::findExecutable("ffprobe");
    scan.listRate = FrameRate::fromSetting("25");
    const ScanResult scanned = scanToEnd({root.path()}, scan);
    QCOMPARE(scanned.clips.size(), 9);

    SyncSettings settings;
    settings.ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    settings.patchlist[0] = settings.patchlist[1] = true;
    const SyncResult result = syncShoot(scanned.clips, settings);
    QVERIFY2(result.problems.isEmpty(), qPrintable(result.problems.join('\n')));
    const auto describe = [&] {
        QStringList lines;
        for (const SoundPair& p : result.pairs)
            lines << QStringLiteral("%1 %2 %3 %4 %5 %6")
                         .arg(QFileInfo(p.camera).fileName(), QFileInfo(p.sound).fileName(), p.verdictWord())
                         .arg(p.offsetSamples.value_or(-1))
                         .arg(p.waveformOffsetSamples.value_or(-1))
                         .arg(p.confidence);
        return lines.join('\n');
    };
    QVERIFY2(result.pairs.size() == 5, qPrintable(describe()));
    // One millisecond of the recording.
    const qint64 ms = 48;

    const SoundPair* a = pairOf(result.pairs, "A001.mov", "T1.WAV");
    QVERIFY2(a, qPrintable(describe()));
    QCOMPARE(a->verdict, Verdict::Confirmed);
    QCOMPARE(*a->offsetSamples, qint64(5 * 48000));
    QVERIFY2(std::llabs(*a->waveformOffsetSamples - 5 * 48000) <= ms, qPrintable(describe()));

    // Its timecode half a second early: corrected to where it really is, within a millisecond.
    const SoundPair* b = pairOf(result.pairs, "B001.mov", "T2.WAV");
    QVERIFY2(b, qPrintable(describe()));
    QCOMPARE(b->verdict, Verdict::Corrected);
    QCOMPARE(*b->offsetSamples, qint64(8 * 48000));
    QVERIFY2(std::llabs(*b->waveformOffsetSamples - qint64(8.5 * 48000)) <= ms, qPrintable(describe()));
    QCOMPARE(b->soundTimecode, QStringLiteral("10:05:08:12"));

    // The phone has no timecode: found by its sound alone, and given the start it heard.
    const SoundPair* phone = pairOf(result.pairs, "PHONE.mov", "T1.WAV");
    QVERIFY2(phone, qPrintable(describe()));
    QCOMPARE(phone->verdict, Verdict::WaveformOnly);
    QVERIFY(!phone->offsetSamples);
    QVERIFY2(std::llabs(*phone->waveformOffsetSamples - qint64(12.02 * 48000)) <= ms, qPrintable(describe()));
    QCOMPARE(result.placed.size(), 1);
    QCOMPARE(result.placed[0].tc.label(), QStringLiteral("10:00:12:00"));
    QCOMPARE(startSourceWord(result.placed[0].tcsource), QStringLiteral("sync"));

    // Silence and music that repeats every bar: no confident place, so no waveform offset at all.
    for (const QString& name : {QStringLiteral("S001.mov"), QStringLiteral("M001.mov")}) {
        const SoundPair* pair = pairOf(result.pairs, name);
        QVERIFY2(pair, qPrintable(name + "\n" + describe()));
        QCOMPARE(pair->verdict, Verdict::Unconfirmed);
        QVERIFY2(!pair->waveformOffsetSamples, qPrintable(describe()));
        QVERIFY(pair->offsetSamples);
    }
    // The other day's recording pairs with nothing.
    for (const SoundPair& pair : result.pairs)
        QVERIFY(!pair.sound.endsWith("T3.WAV"));

    // Searched seven seconds of each take at a time, the phone is found all the same.
    settings.stretchSeconds = 7;
    const SyncResult stretched = syncShoot(scanned.clips, settings);
    const SoundPair* again = pairOf(stretched.pairs, "PHONE.mov", "T1.WAV");
    QVERIFY(again);
    QCOMPARE(*again->waveformOffsetSamples, *phone->waveformOffsetSamples);

    // Without the waveform: the same timecode pairs, none checked.
    settings.waveform = false;
    const SyncResult plain = syncShoot(scanned.clips, settings);
    QCOMPARE(plain.pairs.size(), 4);
    for (const SoundPair& pair : plain.pairs)
        QVERIFY(!pair.waveformOffsetSamples && pair.verdict == Verdict::ByTimecode);
}

void TestSync::renderChoosesTheTrustedPair()
{
    const QVector<ClipItem> clips = {recording("A.wav", 0, 60), recording("B.wav", 0, 60), camera("C.mov", "00:00:10:00", 10),
                                     camera("D.mov", "00:00:20:00", 10), camera("E.mov", "05:00:00:00", 10)};
    SoundPair first;
    first.camera = "/shoot/C.mov";
    first.sound = "/shoot/A.wav";
    first.offsetSamples = 480000;
    first.verdict = Verdict::Unconfirmed;
    SoundPair second = first;
    second.sound = "/shoot/B.wav";
    second.waveformOffsetSamples = 480100;
    second.verdict = Verdict::Corrected;
    SoundPair third = first;
    third.camera = "/shoot/D.mov";
    third.offsetSamples = 960000;
    // C's second recorder agreed with its waveform: that one, at the waveform's offset. D has only
    // an unconfirmed pair: its timecode offset. E has none and keeps its own sound.
    const auto chosen = pairedSounds({first, second, third}, clips);
    QCOMPARE(chosen.size(), 2);
    QCOMPARE(chosen.value("/shoot/C.mov").sound.fn, QStringLiteral("B.wav"));
    QCOMPARE(chosen.value("/shoot/C.mov").offsetSamples, qint64(480100));
    QCOMPARE(chosen.value("/shoot/D.mov").offsetSamples, qint64(960000));
    QCOMPARE(ownSoundNotice(clips, chosen).value_or(QString()),
             QStringLiteral("These camera clips have no paired recording and keep their own sound:\n\nE.mov"));
}

void TestSync::phonesGoToTheirBestMatch()
{
    // A line said once in take 1 and twice in take 2; a phone that heard take 2 around both, one
    // that heard none of the takes, one that heard music that repeats every bar.
    QTemporaryDir root;
    const auto line = syncshoot::speech(2.5, 40);
    const auto t1 = withLine(syncshoot::speech(30, 41), line, 10);
    const auto t2 = withLine(withLine(syncshoot::speech(30, 42), line, 5), line, 18);
    const auto m1 = syncshoot::music(20);
    const qint64 hour = syncshoot::kHour;
    QVERIFY(syncshoot::recording(root.filePath("sound/T1.WAV"), t1, 10 * hour, "2026-03-04"));
    QVERIFY(syncshoot::recording(root.filePath("sound/T2.WAV"), t2, 10 * hour + 300 * syncshoot::kRate, "2026-03-04"));
    QVERIFY(syncshoot::recording(root.filePath("sound/M1.WAV"), m1, 11 * hour, "2026-03-04"));
    // A backup recorder on take 1, rolled two seconds later on the same timecode: a phone that
    // heard take 1 is in both, at one time of day, and that is one place.
    QVERIFY(syncshoot::recording(root.filePath("backup/T1.WAV"), std::vector<float>(t1.begin() + 2 * syncshoot::kRate, t1.end()),
                                 10 * hour + 2 * syncshoot::kRate, "2026-03-04"));
    QVERIFY(syncshoot::camera(root.filePath("camera/HEARD1.mov"), syncshoot::scratch(t1, 14.02, 12, 54), "", "2026-03-04"));
    QVERIFY(syncshoot::camera(root.filePath("camera/HEARD2.mov"), syncshoot::scratch(t2, 3.02, 20, 51), "", "2026-03-04"));
    QVERIFY(syncshoot::camera(root.filePath("camera/DEAF.mov"), syncshoot::scratch(syncshoot::speech(15, 43), 0, 12, 52), "",
                              "2026-03-04"));
    QVERIFY(syncshoot::camera(root.filePath("camera/LOOP.mov"), syncshoot::scratch(m1, 2, 10, 53), "", "2026-03-04"));
    const SyncResult result = pairShoot(root.path(), 8);
    QVERIFY2(result.problems.isEmpty(), qPrintable(result.problems.join('\n')));
    const SoundPair* backedUp = pairOf(result.pairs, "HEARD1.mov");
    QVERIFY2(backedUp && backedUp->verdict == Verdict::WaveformOnly, qPrintable(describe(result.pairs)));

    // The best match, not the one place whose peak stands most alone.
    const SoundPair* heard = pairOf(result.pairs, "HEARD2.mov");
    QVERIFY2(heard && heard->sound.endsWith("T2.WAV"), qPrintable(describe(result.pairs)));
    QCOMPARE(heard->verdict, Verdict::WaveformOnly);
    QVERIFY2(std::llabs(*heard->waveformOffsetSamples - qint64(3.02 * 48000) + 24) <= 48, qPrintable(describe(result.pairs)));
    QCOMPARE(result.placed.size(), 2);
    QStringList starts;
    for (const ClipItem& placed : result.placed)
        starts << placed.fn + " " + placed.tc.label();
    starts.sort();
    QCOMPARE(starts, QStringList({"HEARD1.mov 10:00:14:00", "HEARD2.mov 10:05:03:00"}));
    // A low peak never gives a pair.
    QVERIFY2(!pairOf(result.pairs, "DEAF.mov"), qPrintable(describe(result.pairs)));
    QVERIFY2(result.unpaired.contains("DEAF.mov: no common sound with a recording of its day"),
             qPrintable(result.unpaired.join('\n')));
    // Repeating sound is no place: named unconfirmed, with no start and no offset.
    const SoundPair* loop = pairOf(result.pairs, "LOOP.mov");
    QVERIFY2(loop, qPrintable(describe(result.pairs)));
    QCOMPARE(loop->verdict, Verdict::Unconfirmed);
    QVERIFY(!loop->waveformOffsetSamples && !loop->offsetSamples && !loop->trusted());
    // And says why: the places that match alike.
    QVERIFY2(loop->notes.join(' ').contains(QRegularExpression("^two places match: 11:00:\\d\\d:\\d\\d in M1 and "
                                                               "11:00:\\d\\d:\\d\\d in M1$|several places")),
             qPrintable(loop->notes.join(' ')));
}

void TestSync::speedIsMeasured_data()
{
    QTest::addColumn<QString>("rate");
    QTest::addColumn<double>("recorderPerReal"); // the recorder's samples per real sample, as stamped
    QTest::addColumn<double>("cameraSpeed"); // real seconds per second of the camera's clock
    QTest::addColumn<double>("ppm");
    QTest::addColumn<bool>("pulled");
    QTest::newRow("a camera clock 0.03% slow over three minutes") << "25" << 1.0 << 1.0003 << 300.0 << false;
    QTest::newRow("a 23.976 camera against 48,048 Hz stamped 48,000") << "23.976" << 1.001 << 1.0 << 1000.0 << true;
}

void TestSync::speedIsMeasured()
{
    QFETCH(QString, rate);
    QFETCH(double, recorderPerReal);
    QFETCH(double, cameraSpeed);
    QFETCH(double, ppm);
    QFETCH(bool, pulled);
    // Real sound; the recorder samples it `recorderPerReal` times as often as its header says,
    // from 10:00:00 on its own count; the camera, from five seconds of the recorder's count later,
    // hears it through a microphone and counts its own clock.
    QTemporaryDir root;
    const double seconds = rate == "25" ? 180 : 90;
    const auto real = syncshoot::speech(seconds + 20, 60);
    const auto recorded = syncshoot::resampled(real, 1.0 / recorderPerReal, seconds + 15);
    const qint64 start = 10 * syncshoot::kHour;
    QVERIFY(syncshoot::recording(root.filePath("sound/T1.WAV"), recorded, start, "2026-03-04"));
    const double realAtCamera = 5.0 / recorderPerReal;
    const auto heard = syncshoot::resampled(
        std::vector<float>(real.begin() + std::ptrdiff_t(realAtCamera * syncshoot::kRate), real.end()), cameraSpeed, seconds);
    // The camera's label: the recording's start and five seconds, at the camera's rate.
    const FrameRate cameraRate = FrameRate::fromText(rate).value();
    const QString label = Timecode::frameInProgress(cameraRate, start + 5 * syncshoot::kRate, syncshoot::kRate)->text();
    QVERIFY(syncshoot::camera(root.filePath("camera/A001.mov"), syncshoot::scratch(heard, 0, seconds, 61), label, "2026-03-04",
                              rate == "25" ? "25" : "24000/1001"));
    const SyncResult result = pairShoot(root.path(), 2, rate);
    QVERIFY2(result.problems.isEmpty(), qPrintable(result.problems.join('\n')));
    const SoundPair* pair = pairOf(result.pairs, "A001.mov");
    QVERIFY2(pair && pair->verdict == Verdict::Confirmed, qPrintable(describe(result.pairs)));
    QVERIFY2(pair->speedPpm && std::fabs(*pair->speedPpm - ppm) <= 5, qPrintable(describe(result.pairs)));
    QCOMPARE(pair->notes.join(' ').contains("pull"), pulled);
    // Where the camera's first frame sounds in the recording: five seconds of its count, and the
    // microphone's half millisecond, to the millisecond.
    const qint64 truth = qint64(std::llround(5.0 * syncshoot::kRate)) - 24;
    QVERIFY2(std::llabs(*pair->waveformOffsetSamples - truth) <= 48, qPrintable(describe(result.pairs)));
}

void TestSync::speedIsMeasuredWhereTheyOverlap_data()
{
    QTest::addColumn<double>("before"); // seconds the camera rolled before the recorder
    QTest::addColumn<double>("take"); // the recording's length
    QTest::addColumn<double>("after"); // seconds the camera ran on after it
    QTest::addColumn<double>("ppm"); // the recording's clock against the camera's
    QTest::addColumn<int>("slip"); // frames the camera's timecode runs behind the recorder's
    QTest::newRow("over both ends") << 20.0 << 100.0 << 20.0 << 200.0 << 0;
    QTest::newRow("over the end") << 0.0 << 100.0 << 30.0 << 200.0 << 0;
    QTest::newRow("over the start") << 30.0 << 100.0 << 0.0 << 200.0 << 0;
    QTest::newRow("a 45-second overlap") << 5.0 << 45.0 << 5.0 << 500.0 << 0;
    // Halves a minute apart are 18 ms apart at 300 ppm: compared with the speed taken out.
    QTest::newRow("300 ppm, its timecode 12 frames behind") << 0.0 << 100.0 << 0.0 << 300.0 << 12;
}

void TestSync::speedIsMeasuredWhereTheyOverlap()
{
    QFETCH(double, before);
    QFETCH(double, take);
    QFETCH(double, after);
    QFETCH(double, ppm);
    QFETCH(int, slip);
    // Real sound throughout; the recorder keeps `take` seconds of it, the camera, whose clock runs
    // slow, hears it from `before` seconds earlier to `after` seconds later.
    QTemporaryDir root;
    const double seconds = before + take + after;
    const auto real = syncshoot::speech(seconds + 5, 90);
    const qint64 start = 10 * syncshoot::kHour;
    QVERIFY(syncshoot::recording(root.filePath("sound/T1.WAV"),
                                 std::vector<float>(real.begin() + std::ptrdiff_t(before * syncshoot::kRate),
                                                    real.begin() + std::ptrdiff_t((before + take) * syncshoot::kRate)),
                                 start, "2026-03-04"));
    const double cameraSpeed = 1 + ppm / 1e6;
    const auto heard = syncshoot::resampled(real, cameraSpeed, seconds / cameraSpeed);
    const FrameRate rate = FrameRate::fromText("25").value();
    const QString label
        = Timecode::frameInProgress(rate, start - qint64(before * syncshoot::kRate) - slip * 1920, syncshoot::kRate)->text();
    QVERIFY(syncshoot::camera(root.filePath("camera/A001.mov"), syncshoot::scratch(heard, 0, seconds / cameraSpeed, 91), label,
                              "2026-03-04"));
    const SyncResult result = pairShoot(root.path(), 2);
    const SoundPair* pair = pairOf(result.pairs, "A001.mov");
    QVERIFY2(pair && pair->trusted(), qPrintable(describe(result.pairs)));
    QVERIFY2(pair->verdict == (slip ? Verdict::Corrected : Verdict::Confirmed), qPrintable(describe(result.pairs)));
    // The speed within 2 ppm: at the last sound they share, within a few tenths of a millisecond.
    QVERIFY2(pair->speedPpm && std::fabs(*pair->speedPpm - ppm) <= 2, qPrintable(describe(result.pairs)));
}

void TestSync::silentTickedChannelsGiveWayToTheOthers()
{
    // A six-channel recorder whose mix (1 and 2, ticked) is silent and whose dialogue is on a lav
    // on channel 5; and a take whose every channel is silent.
    QTemporaryDir root;
    const auto line = syncshoot::speech(30, 95);
    const auto six = [](const std::vector<float>& lav) {
        std::vector<float> frames(lav.size() * 6, 0.0f);
        for (size_t i = 0; i < lav.size(); ++i)
            frames[i * 6 + 4] = lav[i];
        return syncshoot::pcm16(frames, 1);
    };
    const auto write = [&root, &six](const QString& name, const std::vector<float>& lav, qint64 start) {
        QByteArray bext = wav::bext("sSCENE=1\r\nsTAKE=1\r\n", quint64(start));
        bext.replace(8 + 256 + 64, 10, "2026-03-04");
        QDir().mkpath(root.filePath("sound"));
        return wav::write(root.filePath("sound/" + name),
                          wav::file(wav::fmt(6, syncshoot::kRate, 16) + bext + wav::data(six(lav))));
    };
    QVERIFY(write("LAV.WAV", line, 10 * syncshoot::kHour));
    QVERIFY(write("MUTE.WAV", std::vector<float>(line.size(), 0.0f), 11 * syncshoot::kHour));
    QVERIFY(
        syncshoot::camera(root.filePath("camera/A001.mov"), syncshoot::scratch(line, 5, 15, 96), "10:00:05:00", "2026-03-04"));
    QVERIFY(
        syncshoot::camera(root.filePath("camera/B001.mov"), syncshoot::scratch(line, 5, 15, 97), "11:00:05:00", "2026-03-04"));
    const SyncResult result = pairShoot(root.path(), 4);
    QVERIFY2(result.problems.isEmpty(), qPrintable(result.problems.join('\n')));
    const SoundPair* lav = pairOf(result.pairs, "A001.mov");
    QVERIFY2(lav && lav->verdict == Verdict::Confirmed, qPrintable(describe(result.pairs)));
    QVERIFY2(lav->notes.contains("its ticked channels are silent here: compared on channels 3+4+5+6"),
             qPrintable(lav->notes.join('|')));
    // Nothing to compare on: unconfirmed, and why.
    const SoundPair* mute = pairOf(result.pairs, "B001.mov");
    QVERIFY2(mute && mute->verdict == Verdict::Unconfirmed, qPrintable(describe(result.pairs)));
    QCOMPARE(mute->notes, QStringList({"its ticked channels are silent"}));
}

void TestSync::pcmIsReadAsFFmpegDecodesIt_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("samrate");
    QTest::addColumn<int>("bits");
    QTest::addColumn<QVector<int>>("ticked");
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("seconds");
    QTest::newRow("stereo 48 kHz, both") << 2 << 48000 << 16 << QVector<int>{1, 2} << 3.0 << 5.0;
    QTest::newRow("eight channels at 96 kHz, a lav") << 8 << 96000 << 24 << QVector<int>{5} << 1.5 << 4.0;
    QTest::newRow("eight channels at 96 kHz, two lavs apart") << 8 << 96000 << 16 << QVector<int>{3, 7} << 2.0 << 3.0;
    QTest::newRow("eight channels at 96 kHz, the mix and a lav") << 8 << 96000 << 24 << QVector<int>{1, 2, 5} << 0.5 << 3.0;
    QTest::newRow("mono 44.1 kHz from the start") << 1 << 44100 << 16 << QVector<int>{1} << 0.0 << 3.0;
    QTest::newRow("past its end") << 2 << 48000 << 24 << QVector<int>{2} << 8.0 << 5.0;
}

void TestSync::pcmIsReadAsFFmpegDecodesIt()
{
    QFETCH(int, channels);
    QFETCH(int, samrate);
    QFETCH(int, bits);
    QFETCH(QVector<int>, ticked);
    QFETCH(double, from);
    QFETCH(double, seconds);
    // Ten seconds of speech, each channel its own.
    QTemporaryDir dir;
    const QString path = dir.filePath("T1.WAV");
    QByteArray pcm;
    const int bytes = bits / 8;
    std::vector<std::vector<float>> sounds;
    for (int c = 0; c < channels; ++c)
        sounds.push_back(syncshoot::speech(10.0 * samrate / syncshoot::kRate, quint32(100 + c)));
    const size_t frames = size_t(10 * samrate);
    pcm.reserve(int(frames) * channels * bytes);
    for (size_t i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            const qint32 v = qint32(std::lround(qBound(-1.0, double(sounds[size_t(c)][i]), 1.0) * ((1 << (bits - 1)) - 1)));
            for (int b = 0; b < bytes; ++b)
                pcm.append(char((v >> (8 * b)) & 0xff));
        }
    }
    QVERIFY(wav::write(path, wav::file(wav::fmt(channels, samrate, bits) + wav::data(pcm))));
    ClipItem clip;
    clip.fullpath = path;
    clip.fn = "T1.WAV";
    clip.ext = ".WAV";
    clip.numchan = channels;
    clip.samrate = samrate;
    clip.lengthSeconds = 10;
    QVector<bool> patch(16, false);
    for (int c : ticked)
        patch[c - 1] = true;
    const auto read = readPcmMono(clip, patch, false, from, seconds);
    QVERIFY(read && read->ok());
    const auto decoded = ffmpegMono(QStandardPaths::findExecutable("ffmpeg"), clip, patch, false, from, seconds);
    QVERIFY2(decoded, qPrintable(decoded.error()));
    const std::vector<float>& a = read->value();
    const std::vector<float>& b = decoded.value();
    // As long, and the same sound at the same place.
    QVERIFY2(std::llabs((long long)a.size() - (long long)b.size()) <= 2,
             qPrintable(QStringLiteral("%1 %2").arg(a.size()).arg(b.size())));
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        ab += double(a[i]) * b[i];
        aa += double(a[i]) * a[i];
        bb += double(b[i]) * b[i];
    }
    // The two resamplers band-limit alike but not the same near 4 kHz.
    QVERIFY2(ab / std::sqrt(aa * bb) > 0.98, qPrintable(QString::number(ab / std::sqrt(aa * bb))));
    QVERIFY(std::fabs(std::sqrt(aa / bb) - 1) < 0.05);
}

void TestSync::copiedCameraFilesPairAcrossDays()
{
    // Camera files copied without their dates carry the copy day; their timecode and sound still
    // find the take.
    QTemporaryDir root;
    const auto t1 = syncshoot::speech(30, 70);
    QVERIFY(syncshoot::recording(root.filePath("sound/T1.WAV"), t1, 10 * syncshoot::kHour, "2026-03-04"));
    QVERIFY(syncshoot::camera(root.filePath("camera/A001.mov"), syncshoot::scratch(t1, 5, 10, 71), "10:00:05:00", ""));
    QVERIFY(syncshoot::camera(root.filePath("camera/B001.mov"), syncshoot::scratch(syncshoot::speech(10, 72), 0, 10, 73),
                              "10:00:12:00", ""));
    const SyncResult result = pairShoot(root.path(), 3);
    const SoundPair* a = pairOf(result.pairs, "A001.mov");
    QVERIFY2(a && a->verdict == Verdict::Confirmed, qPrintable(describe(result.pairs)));
    QVERIFY(a->notes.contains("the dates differ"));
    // B001's timecode overlaps the take but nothing it heard is in it: no pair, and why.
    QVERIFY2(!pairOf(result.pairs, "B001.mov"), qPrintable(describe(result.pairs)));
    QVERIFY2(result.unpaired.filter("B001.mov: ").size() == 1, qPrintable(result.unpaired.join('\n')));
}

QTEST_GUILESS_MAIN(TestSync)
#include "tst_sync.moc"
