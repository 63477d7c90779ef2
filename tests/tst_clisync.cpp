#include "clirun.h"
#include "slowffmpeg.h"
#include "sync/correlate.h"
#include "syncshoot.h"

#include <nlohmann/json.hpp>

#include <QtTest>

#include <csignal>
#include <cstring>

using namespace clirun;

// tollamere-cli sync and render --paired-sound over a shoot made in the test.
class TestCliSync : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void syncPrintsOnePairARow();
    void renderTakesPairedSound();
    void aSignalEndsAPairingAtOnce_data();
    void aSignalEndsAPairingAtOnce();
    void pairedRenderKeepsLengthAndSync();
};

void TestCliSync::syncPrintsOnePairARow()
{
    QTemporaryDir root, out;
    QVERIFY(syncshoot::make(root.path()));
    const Run json = cli({"sync", root.path(), "--rate", "25", "--format", "json"});
    QVERIFY2(json.code == 0, qPrintable(json.err));
    const auto pairs = nlohmann::json::parse(json.out.toStdString());
    QCOMPARE(int(pairs.size()), 5);
    QMap<QString, nlohmann::json> byCamera;
    for (const auto& pair : pairs) {
        QCOMPARE(int(pair.size()), 10);
        // Ten seconds of a take are too few to tell a speed.
        QVERIFY(pair["speed_ppm"].is_null());
        byCamera.insert(QFileInfo(QString::fromStdString(pair["camera"].get<std::string>())).fileName(), pair);
    }
    const auto b = byCamera.value("B001.mov");
    QCOMPARE(QString::fromStdString(b["sound"].get<std::string>()), root.filePath("sound/T2.WAV"));
    QCOMPARE(QString::fromStdString(b["camera_start"].get<std::string>()), QStringLiteral("10:05:08:00"));
    QCOMPARE(QString::fromStdString(b["sound_start"].get<std::string>()), QStringLiteral("10:05:00:00"));
    QCOMPARE(b["offset_samples"].get<qint64>(), qint64(384000));
    QVERIFY(std::llabs(b["waveform_offset_samples"].get<qint64>() - 408000) <= 48);
    QVERIFY(b["confidence"].get<double>() >= 2.0);
    QCOMPARE(QString::fromStdString(b["verdict"].get<std::string>()), QStringLiteral("corrected"));
    const auto phone = byCamera.value("PHONE.mov");
    QVERIFY(phone["offset_samples"].is_null());
    QCOMPARE(QString::fromStdString(phone["camera_start"].get<std::string>()), QStringLiteral("10:00:12:00"));
    QCOMPARE(QString::fromStdString(phone["verdict"].get<std::string>()), QStringLiteral("waveform only"));
    QVERIFY(byCamera.value("S001.mov")["waveform_offset_samples"].is_null());

    // By timecode alone: the four timecode pairs, none checked; as TSV, one line each.
    const Run plain = cli({"sync", root.path(), "--rate", "25", "--no-waveform"});
    QCOMPARE(plain.code, 0);
    const QStringList lines = plain.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 4);
    for (const QString& row : lines) {
        const QStringList fields = row.split('\t');
        QCOMPARE(fields.size(), 9);
        QCOMPARE(fields[5], QString());
        QCOMPARE(fields[8], QString());
    }

    // As a timeline for an editing system: each paired camera clip a sync-clip in the event; in
    // the project the take of three cameras one multicam clip, the others their sync-clips. Each
    // camera on its own with --no-takes.
    const Run fcpxml = cli({"sync", root.path(), "--rate", "25", "--format", "fcpxml"});
    QVERIFY2(fcpxml.code == 0, qPrintable(fcpxml.err));
    QVERIFY(fcpxml.out.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE fcpxml>\n<fcpxml version=\"1.10\">"));
    QCOMPARE(fcpxml.out.count("<sync-clip "), 7);
    QCOMPARE(fcpxml.out.count("<mc-clip "), 2);
    QCOMPARE(fcpxml.out.count("<mc-angle "), 4);
    QCOMPARE(cli({"sync", root.path(), "--rate", "25", "--format", "fcpxml", "--takes"}).out, fcpxml.out);
    // Copies conformed to the cameras' clocks go with a timeline; these clocks agree, so none.
    QTemporaryDir conformed;
    QCOMPARE(cli({"sync", root.path(), "--rate", "25", "--conform", conformed.path()}).code, 2);
    const Run conforming = cli({"sync", root.path(), "--rate", "25", "--format", "fcpxml", "--conform", conformed.path()});
    QCOMPARE(conforming.out, fcpxml.out);
    QVERIFY(QDir(conformed.path()).isEmpty());
    const Run apart = cli({"sync", root.path(), "--rate", "25", "--format", "fcpxml", "--no-takes"});
    QCOMPARE(apart.out.count("<sync-clip "), 10);
    QCOMPARE(apart.out.count("<mc-clip "), 0);
    // Format names in any case, as scripts write them.
    QCOMPARE(cli({"sync", root.path(), "--rate", "25", "--format", "FCPXML"}).out, fcpxml.out);
    QVERIFY(cli({"sync", root.path(), "--rate", "25", "--format", "OTIO"}).out.contains("\"OTIO_SCHEMA\": \"Timeline.1\""));
    QVERIFY(cli({"sync", root.path(), "--rate", "25", "--format", "Xmeml"}).out.contains("<xmeml version=\"5\">"));
    QCOMPARE(cli({"sync", root.path(), "--format", "edl"}).code, 2);

    // As ALE: the camera clips with the recording's roll and its timecode at their first frame.
    const Run ale = cli({"sync", root.path(), "--rate", "25", "--format", "ale", "--out", out.filePath("pairs.ale")});
    QCOMPARE(ale.code, 0);
    QFile file(out.filePath("pairs.ale"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(file.readAll());
    QVERIFY(written.contains("\tSound Roll\tSound TC\tSound Sync\r\n"));
    QVERIFY2(written.contains(QRegularExpression("\nB001\t.*\tT2\t10:05:08:12\tcorrected\r\n")), qPrintable(written));
    // A place the sound never confirmed says so, to be checked by hand.
    QVERIFY2(written.contains(QRegularExpression("\nM001\t.*\tM1\t[0-9:]+\tunconfirmed\r\n")), qPrintable(written));
}

void TestCliSync::renderTakesPairedSound()
{
    QTemporaryDir root, out;
    QVERIFY(syncshoot::make(root.path()));
    // The share of a file's sound that is silent: the recorder's takes pause in true silence, a
    // camera microphone hears its own noise all along.
    const auto silentShare = [](const QString& path) {
        const auto pcm = media::runFFmpeg({"-i", path, "-ac", "1", "-f", "s16le", "-"});
        if (!pcm || pcm->size() < 2)
            return -1.0;
        const auto* samples = reinterpret_cast<const qint16*>(pcm->constData());
        const int count = pcm->size() / 2;
        int silent = 0;
        for (int i = 0; i < count; ++i)
            silent += std::abs(samples[i]) < 100;
        return double(silent) / count;
    };

    const Run own
        = cli({"render", root.filePath("camera/A001.mov"), "--out", out.filePath("own"), "--rate", "25", "--channels", "1,2"});
    QVERIFY2(own.code == 0, qPrintable(own.err));
    const Run r
        = cli({"render", root.path(), "--out", out.filePath("paired"), "--rate", "25", "--channels", "1,2", "--paired-sound"});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    // Every camera clip has a recording here, so none is named as keeping its own sound.
    QVERIFY2(!r.out.contains("keep their own sound"), qPrintable(r.out));

    // Tagged with the camera clip's start and length, and the recording's scene and take.
    const QString paired = out.filePath("paired/A001.aac");
    const auto d = media::probe(paired);
    QVERIFY2(tagOf(d, "artist").endsWith(" TC=10:00:05:00"), qPrintable(tagOf(d, "artist")));
    QCOMPARE(tagOf(d, "album"), QStringLiteral("FR=025.000-ND D=00:00:10:00"));
    QCOMPARE(tagOf(d, "title"), QStringLiteral("SC=4 TK=2"));
    // One start only: nothing of the recording's broadcast-wave fields, whose time reference
    // would place it at the recording's start; its own time reference is the camera clip's start.
    for (const char* field : {"comment", "description", "originator", "origination_date", "coding_history"})
        QVERIFY2(tagOf(d, field).isEmpty(), field);
    QCOMPARE(tagOf(d, "time_reference"), QString::number(qint64(10 * 3600 + 5) * 32000));
    // Its length, counted in decoded samples (an ADTS file's own duration is an estimate).
    const auto decoded = media::runFFmpeg({"-i", paired, "-ac", "1", "-ar", "32000", "-f", "s16le", "-"});
    QVERIFY(decoded);
    QVERIFY2(std::fabs(decoded->size() / 2 / 32000.0 - 10.0) < 0.1, qPrintable(QString::number(decoded->size() / 2 / 32000.0)));
    // Its sound is the recorder's: silent between words, where the camera's own is not.
    QVERIFY2(silentShare(paired) > 0.2, qPrintable(QString::number(silentShare(paired))));
    QVERIFY2(silentShare(out.filePath("own/A001.aac")) < 0.05,
             qPrintable(QString::number(silentShare(out.filePath("own/A001.aac")))));

    // The phone, placed by its sound, is tagged with the start it was found at; the camera whose
    // timecode was half a second early is cut where its sound really is.
    QVERIFY(tagOf(media::probe(out.filePath("paired/PHONE.aac")), "artist").endsWith(" TC=10:00:12:00"));
    const Run dry = cli({"render", root.path(), "--out", out.filePath("dry"), "--rate", "25", "--channels", "1,2",
                         "--paired-sound", "--dry-run"});
    QVERIFY2(dry.out.contains(QRegularExpression("'-ss' '8\\.49[0-9]*' '-i' '[^']*/sound/T2\\.WAV'")), qPrintable(dry.out));
}

void TestCliSync::aSignalEndsAPairingAtOnce_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGKILL") << int(SIGKILL);
}

void TestCliSync::aSignalEndsAPairingAtOnce()
{
    QFETCH(int, signal);
    // A phone clip looked for in a recording, with an FFmpeg that works for a minute on each
    // decode: the search is under way when the signal comes.
    QTemporaryDir home, tools, temp, shoot;
    const auto take = syncshoot::speech(20, 5);
    QVERIFY(syncshoot::recording(shoot.filePath("T1.WAV"), take, 10 * syncshoot::kHour, "2026-03-04"));
    QVERIFY(syncshoot::camera(shoot.filePath("PHONE.mov"), syncshoot::scratch(take, 4, 6, 9), "", "2026-03-04"));
    const QString ffmpeg = slowFFmpeg(tools.path());
    QVERIFY(QDir().mkpath(home.filePath("Tollamere")));
    QVERIFY(wav::write(home.filePath("Tollamere/preferences.json"),
                       "{\"version\": \"" TOLLAMERE_VERSION "\", \"FFmpeg\": \"" + ffmpeg.toUtf8() + "\"}"));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", home.path());
    env.insert("TMPDIR", temp.path());
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TOLLAMERE_BIN_DIR "/tollamere-cli"), {"sync", shoot.path(), "--rate", "25"});
    QVERIFY(p.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(!slowFFmpegRuns(tools.path()).isEmpty(), 30000);
    QVERIFY(!QDir(temp.path()).entryList({"tollamere-sync-*"}, QDir::Dirs).isEmpty());
    QElapsedTimer clock;
    clock.start();
    ::kill(pid_t(p.processId()), signal);
    QVERIFY(p.waitForFinished(20000));
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    for (qint64 pid : slowFFmpegRuns(tools.path()))
        QTRY_VERIFY_WITH_TIMEOUT(ended(pid), 10000);
    if (signal == SIGTERM) {
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 143);
        QCOMPARE(QDir(temp.path()).entryList({"tollamere-*"}, QDir::Dirs), QStringList());
        return;
    }
    // A killed run cannot clean up: the next pairing removes what it left.
    QVERIFY(!QDir(temp.path()).entryList({"tollamere-sync-*"}, QDir::Dirs).isEmpty());
    QVERIFY(wav::write(home.filePath("Tollamere/preferences.json"), "{\"version\": \"" TOLLAMERE_VERSION "\"}"));
    QProcess next;
    next.setProcessEnvironment(env);
    next.start(QStringLiteral(TOLLAMERE_BIN_DIR "/tollamere-cli"), {"sync", shoot.path(), "--rate", "25", "--no-waveform"});
    QVERIFY(next.waitForFinished(60000));
    QCOMPARE(QDir(temp.path()).entryList({"tollamere-*"}, QDir::Dirs), QStringList());
}

void TestCliSync::pairedRenderKeepsLengthAndSync()
{
    // A camera whose clock runs 0.05% slow against the recorder, for two minutes; and a camera
    // that rolled on twelve seconds after its take ended.
    QTemporaryDir root, out;
    const auto take = syncshoot::speech(135, 80);
    QVERIFY(syncshoot::recording(root.filePath("sound/T1.WAV"), take, 10 * syncshoot::kHour, "2026-03-04"));
    const auto drifting = syncshoot::resampled(std::vector<float>(take.begin() + 5 * syncshoot::kRate, take.end()), 1.0005, 120);
    QVERIFY(syncshoot::camera(root.filePath("camera/A001.mov"), syncshoot::scratch(drifting, 0, 120, 81), "10:00:05:00",
                              "2026-03-04"));
    const auto brief = syncshoot::speech(18, 82);
    QVERIFY(syncshoot::recording(root.filePath("sound/T2.WAV"), brief, 11 * syncshoot::kHour, "2026-03-04"));
    std::vector<float> heard = syncshoot::scratch(brief, 10, 8, 83);
    heard.resize(size_t(20 * syncshoot::kRate), 0.0f);
    QVERIFY(syncshoot::camera(root.filePath("camera/A002.mov"), heard, "11:00:10:00", "2026-03-04"));

    const Run r = cli({"render", root.path(), "--out", out.path(), "--rate", "25", "--channels", "1,2", "--paired-sound"});
    QVERIFY2(r.code == 0, qPrintable(r.err + r.out));
    // The short recording: the clip's whole length, silence after the take, and named.
    QVERIFY2(r.out.contains("A002.mov: its recording ends 12.0 s before the clip"), qPrintable(r.out));
    const auto decode = [](const QString& path) {
        const auto pcm = media::runFFmpeg({"-i", path, "-ac", "1", "-ar", "8000", "-f", "f32le", "-"});
        std::vector<float> samples(pcm ? size_t(pcm->size()) / 4 : 0);
        if (pcm)
            std::memcpy(samples.data(), pcm->constData(), samples.size() * 4);
        return samples;
    };
    QVERIFY2(decode(out.filePath("A002.aac")).size() >= size_t(19.9 * 8000), "the file is cut short");

    // The drifting camera: its file is in sync with the camera's own sound at its last frame.
    const std::vector<float> rendered = decode(out.filePath("A001.aac"));
    const std::vector<float> own = decode(root.filePath("camera/A001.mov"));
    QVERIFY(rendered.size() >= size_t(119 * 8000) && own.size() >= size_t(119 * 8000));
    // The last four seconds of the camera's sound, in the rendered file's last five.
    const std::vector<float> end(own.end() - 4 * 8000 - 400, own.end() - 400);
    const std::vector<float> renderedEnd(rendered.end() - 5 * 8000 - 400, rendered.end() - 400);
    const auto match = bestMatch(renderedEnd, end, (long long)end.size(), 400);
    QVERIFY(match);
    // Where the camera's stretch began in the rendered file's: one second in (and the camera
    // microphone's half millisecond), within a millisecond.
    QVERIFY2(std::llabs(match->lag - 8004) <= 8, qPrintable(QString::number(match->lag)));
}

QTEST_GUILESS_MAIN(TestCliSync)
#include "tst_clisync.moc"
