// What pairing sound with picture costs, in CPU time of the whole process tree (this program and
// the FFmpeg runs it waits for) and wall time, min and median of alternating rounds:
// - a camera minute with timecode against a ten-minute take, against decoding the two stretches
//   it compares, and nothing else;
// - a phone minute without timecode against a long take (30 minutes by default), heard 20
//   minutes in;
// - the same phone minute against a take of that length recorded as eight channels at 96 kHz,
//   24-bit (the dialogue on the first two), against reading that file once (`cat`);
// - with a third argument, a day of that many camera clips with timecode against a fifth as many
//   takes.
#include "benchcost.h"
#include "cliplist/scanrun.h"
#include "sync/audioextract.h"
#include "sync/soundsync.h"
#include "syncshoot.h"
#include "timecode/timecode.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

ScanResult scan(const QString& root)
{
    ScanRun run;
    ScanResult result;
    QEventLoop loop;
    QObject::connect(&run, &ScanRun::finished, &loop, [&](const ScanResult& r) {
        result = r;
        loop.quit();
    });
    ScanSettings settings;
    settings.ffprobe = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
    settings.probeWorker
        = QStandardPaths::findExecutable(QStringLiteral("tollamere-probe"), {QCoreApplication::applicationDirPath()});
    run.start({root}, settings);
    loop.exec();
    return result;
}

// Whether a pairing found `count` pairs, each with the verdict asked.
bool pairedAs(const SyncResult& result, int count, Verdict verdict)
{
    return result.pairs.size() == count
        && std::all_of(result.pairs.begin(), result.pairs.end(), [&](const SoundPair& pair) { return pair.verdict == verdict; });
}

SyncSettings settings()
{
    SyncSettings s;
    s.ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    s.patchlist[0] = s.patchlist[1] = true;
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 3;
    const double longTake = argc > 2 ? QString::fromLocal8Bit(argv[2]).toDouble() : 1800;

    // A ten-minute take and a camera minute with timecode heard from five minutes in.
    QTemporaryDir take;
    const auto speech = syncshoot::speech(600, 21);
    if (!syncshoot::recording(take.filePath("sound/LONG.WAV"), speech, 10 * syncshoot::kHour, "2026-03-04")
        || !syncshoot::camera(take.filePath("camera/C001.mov"), syncshoot::scratch(speech, 300, 60, 22), "10:05:00:00",
                              "2026-03-04"))
        return 1;
    const ScanResult one = scan(take.path());
    const ClipItem* camera = nullptr;
    const ClipItem* sound = nullptr;
    for (const ClipItem& clip : one.clips)
        (clip.isWav() ? sound : camera) = &clip;
    if (!camera || !sound)
        return 1;
    const SyncSettings s = settings();
    Cost pairCost;
    Cost decodeCost;
    for (int i = 0; i < rounds; ++i) {
        pairCost.measure([&] { return pairedAs(syncShoot(one.clips, s), 1, Verdict::Confirmed); });
        // The two stretches the pair compares: the camera's minute and the take around it.
        decodeCost.measure([&] {
            return extractMono(s.ffmpeg, *camera, allChannels(*camera), false, 0, 60)
                && extractMono(s.ffmpeg, *sound, s.patchlist, false, 300 - s.searchSeconds, 60 + 2 * s.searchSeconds);
        });
    }
    report("a timecoded pair (camera minute, 10-min take)", pairCost);
    report("decoding its two stretches", decodeCost);
    std::printf("ratio of CPU medians: %.2f\n", medianOf(pairCost.cpu) / medianOf(decodeCost.cpu));

    // A day: CAMERAS camera clips of 20 seconds with timecode, each heard in one of a fifth as
    // many two-minute takes recorded one after another: pairs spread over the cores.
    const int cameras = argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : 0;
    if (cameras > 0) {
        QTemporaryDir shoot;
        const int takes = std::max(1, cameras / 5);
        std::vector<std::vector<float>> sounds;
        for (int t = 0; t < takes; ++t) {
            sounds.push_back(syncshoot::speech(120, quint32(100 + t)));
            if (!syncshoot::recording(shoot.filePath(QStringLiteral("sound/T%1.WAV").arg(t, 3, 10, QLatin1Char('0'))),
                                      sounds.back(), 10 * syncshoot::kHour + qint64(t) * 130 * syncshoot::kRate, "2026-03-04"))
                return 1;
        }
        for (int c = 0; c < cameras; ++c) {
            const int t = c % takes;
            const int from = 5 + (c / takes) * 17 % 90;
            const QString timecode
                = Timecode::fromSeconds(FrameRate::fromText("25").value(), 10 * 3600 + t * 130 + from).value().text();
            if (!syncshoot::camera(shoot.filePath(QStringLiteral("camera/C%1.mov").arg(c, 4, 10, QLatin1Char('0'))),
                                   syncshoot::scratch(sounds[size_t(t)], from, 20, quint32(1000 + c)), timecode, "2026-03-04"))
                return 1;
        }
        const ScanResult day = scan(shoot.path());
        Cost dayCost;
        for (int i = 0; i < rounds; ++i) {
            dayCost.measure([&] { return pairedAs(syncShoot(day.clips, s), cameras, Verdict::Confirmed); });
        }
        const QByteArray dayWhat = QStringLiteral("a day: %1 camera clips, %2 takes").arg(cameras).arg(takes).toUtf8();
        report(dayWhat.constData(), dayCost);
    }

    // A phone minute without timecode against a long take.
    QTemporaryDir day;
    const auto talk = syncshoot::speech(longTake, 23);
    if (!syncshoot::recording(day.filePath("sound/DAY.WAV"), talk, 9 * syncshoot::kHour, "2026-03-04")
        || !syncshoot::camera(day.filePath("camera/PHONE.mov"), syncshoot::scratch(talk, longTake * 2 / 3, 60, 24), "",
                              "2026-03-04"))
        return 1;
    const ScanResult phone = scan(day.path());
    Cost phoneCost;
    for (int i = 0; i < rounds; ++i) {
        phoneCost.measure([&] { return pairedAs(syncShoot(phone.clips, s), 1, Verdict::WaveformOnly); });
    }
    const QByteArray what = QStringLiteral("a phone minute against a %1-min take").arg(longTake / 60).toUtf8();
    report(what.constData(), phoneCost);

    // Four phones heard at four places of the same take: looked for side by side, the take's
    // envelope decoded once for all.
    for (int i = 1; i < 4; ++i) {
        if (!syncshoot::camera(day.filePath(QStringLiteral("camera/PHONE%1.mov").arg(i)),
                               syncshoot::scratch(talk, longTake * i / 5, 60, 24 + i), "", "2026-03-04"))
            return 1;
    }
    const ScanResult phones = scan(day.path());
    Cost phonesCost;
    for (int i = 0; i < rounds; ++i) {
        phonesCost.measure([&] { return pairedAs(syncShoot(phones.clips, s), 4, Verdict::WaveformOnly); });
    }
    report("four phone minutes against the same take", phonesCost);
    for (int i = 1; i < 4; ++i)
        QFile::remove(day.filePath(QStringLiteral("camera/PHONE%1.mov").arg(i)));

    // The same take as a recorder with eight tracks at 96 kHz writes it, made by FFmpeg a stretch
    // at a time, so no memory holds it.
    const QString wide = day.filePath("wide/DAY8.WAV");
    QDir().mkpath(QFileInfo(wide).path());
    QProcess make;
    make.start(s.ffmpeg,
               {"-v", "error", "-y", "-i", day.filePath("sound/DAY.WAV"), "-af", "aresample=96000,pan=8c|c0=c0|c1=c1", "-c:a",
                "pcm_s24le", "-rf64", "auto", "-write_bext", "1", "-metadata",
                QStringLiteral("time_reference=%1").arg(qint64(9) * 3600 * 96000), wide});
    if (!make.waitForFinished(-1) || make.exitCode() != 0)
        return 1;
    QFile::remove(day.filePath("sound/DAY.WAV"));
    const ScanResult widePhone = scan(day.path());
    Cost wideCost;
    Cost readCost;
    for (int i = 0; i < rounds; ++i) {
        wideCost.measure([&] { return pairedAs(syncShoot(widePhone.clips, s), 1, Verdict::WaveformOnly); });
        readCost.measure([&] {
            QProcess cat;
            cat.setStandardOutputFile(QProcess::nullDevice());
            cat.start(QStringLiteral("cat"), {wide});
            return cat.waitForFinished(-1) && cat.exitCode() == 0;
        });
    }
    const QByteArray wideWhat
        = QStringLiteral("a phone minute against it, 8 ch 96 kHz 24-bit (%1 MB)").arg(QFileInfo(wide).size() >> 20).toUtf8();
    report(wideWhat.constData(), wideCost);
    report("reading that file once (cat)", readCost);
    std::printf("ratio of CPU medians: %.2f\n", medianOf(wideCost.cpu) / medianOf(readCost.cpu));
    return 0;
}
