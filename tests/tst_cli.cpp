#include "mediafixture.h"

#include <nlohmann/json.hpp>

#include <QtTest>

#include <csignal>
#include <sys/stat.h>

namespace {

// The settings of every run live in a folder of the test's own.
QTemporaryDir& dataHome()
{
    static QTemporaryDir dir;
    return dir;
}

struct Run {
    int code = -1;
    QString out;
    QString err;
};

Run cli(const QStringList& args, const QString& workingDir = QString())
{
    QProcess p;
    if (!workingDir.isEmpty())
        p.setWorkingDirectory(workingDir);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", dataHome().path());
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TOLLAMERE_BIN_DIR "/tollamere-cli"), args);
    Run r;
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished(5000);
        return r;
    }
    r.code = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace

class TestCli : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void helpAndVersion_data();
    void helpAndVersion();
    void unknownOptionsAreRefused_data();
    void unknownOptionsAreRefused();
    void tcPrintsFramesTextSeconds_data();
    void tcPrintsFramesTextSeconds();
    void tcRefusesBadInput_data();
    void tcRefusesBadInput();
    void infoPrintsRecordsAndReportsFailures();
    void scanPrintsTheTable();
    void renderRendersEveryClip();
    void scanNamesWhatItSkips();
    void oddNamesStayInTheirColumnAndAreRead();
    void outputOverASourceIsRefused();
    void sigtermStopsTheRunCleanly();
};

void TestCli::helpAndVersion_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("starts");
    QTest::addColumn<QString>("mentions");
    QTest::newRow("program") << QStringList{"--help"} << "usage: tollamere-cli COMMAND"
                             << "render SRC...";
    QTest::newRow("version") << QStringList{"--version"} << "tollamere-cli 3."
                             << "";
    QTest::newRow("tc") << QStringList{"tc", "--help"} << "usage: tollamere-cli tc --rate RATE"
                        << "--samrate R";
    QTest::newRow("info") << QStringList{"info", "--help"} << "usage: tollamere-cli info FILE..."
                          << "JSON";
    QTest::newRow("scan") << QStringList{"scan", "--help"} << "usage: tollamere-cli scan DIR_OR_FILE..."
                          << "--json";
    QTest::newRow("render") << QStringList{"render", "-h"} << "usage: tollamere-cli render SRC... --out DIR"
                            << "--dry-run";
    QTest::newRow("help wins over a bad call")
        << QStringList{"render", "--codec", "ogg", "--help"} << "usage: tollamere-cli render"
        << "";
}

void TestCli::helpAndVersion()
{
    QFETCH(QStringList, args);
    QFETCH(QString, starts);
    QFETCH(QString, mentions);
    const Run r = cli(args);
    QCOMPARE(r.code, 0);
    QCOMPARE(r.err, QString());
    QVERIFY2(r.out.startsWith(starts), qPrintable(r.out));
    QVERIFY(r.out.contains(mentions));
}

void TestCli::unknownOptionsAreRefused_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("says");
    QTest::newRow("tc") << QStringList{"tc", "--rate", "25", "--frame", "3"} << "tollamere-cli tc: unknown option --frame";
    QTest::newRow("info") << QStringList{"info", "--deep", "a.wav"} << "tollamere-cli info: unknown option --deep";
    QTest::newRow("scan") << QStringList{"scan", "/nowhere", "--csv"} << "tollamere-cli scan: unknown option --csv";
    QTest::newRow("render") << QStringList{"render", "/nowhere", "--out", "/tmp", "--fast"}
                            << "tollamere-cli render: unknown option --fast";
    QTest::newRow("value missing") << QStringList{"render", "/nowhere", "--out"} << "tollamere-cli render: --out needs a value";
}

void TestCli::unknownOptionsAreRefused()
{
    QFETCH(QStringList, args);
    QFETCH(QString, says);
    const Run r = cli(args);
    QCOMPARE(r.code, 2);
    QCOMPARE(r.out, QString());
    QVERIFY2(r.err.startsWith(says + "\nusage: tollamere-cli "), qPrintable(r.err));
}

void TestCli::tcPrintsFramesTextSeconds_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("out");
    QTest::newRow("drop-frame text") << QStringList{"tc", "--rate", "29.97d", "01:00:00;00"}
                                     << "frames: 107892\ntext: 01:00:00;00\nsecs: 3599.9964\n";
    QTest::newRow("negative frames") << QStringList{"tc", "--rate", "25", "--frames", "-1"}
                                     << "frames: -1\ntext: 23:59:59:24\nsecs: -0.04\n";
    QTest::newRow("seconds") << QStringList{"tc", "--seconds", "10", "--rate", "25"}
                             << "frames: 250\ntext: 00:00:10:00\nsecs: 10.0\n";
    QTest::newRow("samples at 96k") << QStringList{"tc", "--rate", "25", "--samples", "345600000", "--samrate", "96000"}
                                    << "frames: 90000\ntext: 01:00:00:00\nsecs: 3600.0\n";
    QTest::newRow("fraction form") << QStringList{"tc", "--rate", "25", "00:00:01.5"}
                                   << "frames: 37\ntext: 00:00:01.480\nsecs: 1.48\n";
}

void TestCli::tcPrintsFramesTextSeconds()
{
    QFETCH(QStringList, args);
    QFETCH(QString, out);
    const Run r = cli(args);
    QCOMPARE(r.err, QString());
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, out);
}

void TestCli::tcRefusesBadInput_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("says");
    QTest::newRow("unknown rate") << QStringList{"tc", "--rate", "unknown", "01:00:00:00"} << "unknown frame rate";
    QTest::newRow("three pieces") << QStringList{"tc", "--rate", "25", "01:00:00"} << "four fields";
    QTest::newRow("no rate") << QStringList{"tc", "01:00:00:00"} << "--rate is required";
    QTest::newRow("two sources") << QStringList{"tc", "--rate", "25", "01:00:00:00", "--frames", "3"} << "exactly one";
    QTest::newRow("frames not a number") << QStringList{"tc", "--rate", "25", "--frames", "ten"} << "whole number";
    QTest::newRow("sample rate zero") << QStringList{"tc", "--rate", "25", "--samples", "5", "--samrate", "0"} << "sample rate";
    QTest::newRow("unknown command") << QStringList{"frobnicate"} << "unknown command";
}

void TestCli::tcRefusesBadInput()
{
    QFETCH(QStringList, args);
    QFETCH(QString, says);
    const Run r = cli(args);
    QCOMPARE(r.code, 2);
    QCOMPARE(r.out, QString());
    QVERIFY2(r.err.contains(says), qPrintable(r.err));
}

void TestCli::infoPrintsRecordsAndReportsFailures()
{
    QTemporaryDir dir;
    const QString good = dir.filePath("Scene 4 T3.WAV");
    const QString broken = dir.filePath("broken.wav");
    const QString other = dir.filePath("T04.wav");
    QVERIFY(wav::write(good,
                       wav::file(wav::fmt(2, 48000, 24) + wav::bext("sSCENE=4\r\nsTAKE=3\r\n", 1728000000)
                                 + wav::data(QByteArray(2880, '\0')))));
    QVERIFY(wav::write(broken, wav::file(wav::data(QByteArray(16, '\0')))));
    QVERIFY(wav::write(other, wav::file(wav::fmt(1, 48000, 16) + wav::data(QByteArray(96, '\0')))));

    const Run r = cli({"info", good, broken, other});
    QCOMPARE(r.code, 1);
    QCOMPARE(r.err, broken + ": there is no fmt chunk\n");
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);

    const auto first = nlohmann::ordered_json::parse(lines[0].toStdString());
    QStringList keys;
    for (const auto& item : first.items())
        keys << QString::fromStdString(item.key());
    QCOMPARE(keys,
             QStringList({"fullpath", "folder", "fn", "ext", "scene", "take", "fps", "creationdate", "numchan", "samrate", "dur",
                          "length", "tc", "children", "display", "render_done"}));
    QCOMPARE(QString::fromStdString(first["fullpath"].get<std::string>()), good);
    QCOMPARE(first["tc"].dump(), std::string("1728000000"));
    QCOMPARE(first["scene"].get<std::string>(), std::string("4"));
    QCOMPARE(first["dur"].dump(), std::string("480.0"));
    const auto second = nlohmann::ordered_json::parse(lines[1].toStdString());
    QCOMPARE(second["tc"].dump(), std::string("-1"));
    QCOMPARE(second["fps"].get<std::string>(), std::string("unknown"));

    QCOMPARE(cli({"info", good}).code, 0);
    QCOMPARE(cli({"info"}).code, 2);
}

void TestCli::scanPrintsTheTable()
{
    QTemporaryDir src;
    QVERIFY(media::wav(src.filePath("T1_1.wav"), 2, 1728000000));
    QVERIFY(media::wav(src.filePath("T1_2.wav"), 2, 1728000000));
    QVERIFY(media::wav(src.filePath("sub/T2.wav"), 1, 1728048000, 1.0, "sNOTE=none\r\n"));

    Run r = cli({"scan", src.path(), "--rate", "25"});
    QCOMPARE(r.err, QString());
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out,
             "T1_1.wav\t10:00:00:00\t00:00:01:00\t25\t4\t" + src.filePath("T1_1.wav")
                 + "\n"
                   "T2.wav\t10:00:01:00\t00:00:01:00\t25\t1\t"
                 + src.filePath("sub/T2.wav") + "\n");

    r = cli({"scan", "--no-subfolders", src.path(), "--rate", "29.97d", "--json"});
    QCOMPARE(r.code, 0);
    const auto list = nlohmann::ordered_json::parse(r.out.toStdString());
    QCOMPARE(list.size(), size_t(2));
    QCOMPARE(list[1]["fn"].get<std::string>(), std::string("T1_2.wav"));
    QCOMPARE(list[1]["display"].get<bool>(), false);
    QCOMPARE(list[0]["children"].size(), size_t(1));

    // The clips' own rates: the second has none, so the table stops there.
    r = cli({"scan", src.path(), "--rate", "0"});
    QCOMPARE(r.code, 1);
    QCOMPARE(r.out.split('\n', Qt::SkipEmptyParts).last(), QStringLiteral("T2.wav"));
    QVERIFY(r.err.contains("Could not autodetect framerate"));

    QCOMPARE(cli({"scan", src.path(), "--irig", "--rate", "29.97"}).err, QStringLiteral("For Irig, switch to a DF fps first!\n"));
    QCOMPARE(cli({"scan", src.path(), "--rate", "33"}).code, 2);
    QCOMPARE(cli({"scan"}).code, 2);
}

void TestCli::renderRendersEveryClip()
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
    QCOMPARE(cli({"render", src.path(), "--out", out.path(), "--channels", "3"}).err.left(26),
             QStringLiteral("You have patched channel 3"));
}

void TestCli::scanNamesWhatItSkips()
{
    QTemporaryDir src;
    QVERIFY(media::wav(src.filePath("good/T1.wav"), 1, 1728000000));
    QVERIFY(QDir().mkpath(src.filePath("empty")));
    QCOMPARE(::mkfifo(QFile::encodeName(src.filePath("good/x.wav")).constData(), 0600), 0);
    const Run r = cli({"scan", src.filePath("good"), src.filePath("missing"), src.filePath("empty"), "--rate", "25"});
    QCOMPARE(r.code, 1);
    QCOMPARE(r.out.count('\n'), 1);
    QVERIFY2(r.err.contains(src.filePath("good/x.wav") + ": not a regular file"), qPrintable(r.err));
    QVERIFY(r.err.contains(src.filePath("missing") + ": no such file or folder"));
    QVERIFY(r.err.contains(src.filePath("empty") + ": no media files in this folder"));
}

void TestCli::oddNamesStayInTheirColumnAndAreRead()
{
    QTemporaryDir src;
    QVERIFY(media::wav(src.filePath("take\t1\\a.wav"), 1, 1728000000));
    QVERIFY(media::ffmpeg(src.filePath("-cam.mov"), "mov"));
    Run r = cli({"scan", ".", "--rate", "25"}, src.path());
    QCOMPARE(r.err, QString());
    QCOMPARE(r.code, 0);
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    for (const QString& line : lines)
        QCOMPARE(line.split('\t').size(), 6);
    // Relative names come out absolute, and a name starting with "-" reaches FFprobe as a file.
    QCOMPARE(lines[0].section('\t', 0, 0), QStringLiteral("-cam.mov"));
    QCOMPARE(lines[0].section('\t', 1, 1), QStringLiteral("01:00:00:00"));
    QCOMPARE(lines[0].section('\t', 5, 5), src.filePath("-cam.mov"));
    QCOMPARE(lines[1].section('\t', 0, 0), QStringLiteral("take\\t1\\\\a.wav"));
    r = cli({"info", "--", "-cam.mov"}, src.path());
    QCOMPARE(r.code, 0);
    QVERIFY(r.out.contains("\"tc\":\"01:00:00:00\""));
}

void TestCli::outputOverASourceIsRefused()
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
        const Run r = cli(QStringList{"render", shoot, "--video", "--burn-in", "--channels", "1", "--rate", "25", "--out"} + where,
                          dir.path());
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.startsWith("These clips would be rendered over source files of this run:"), qPrintable(r.err));
        QVERIFY(r.out.isEmpty());
        QVERIFY(source.open(QIODevice::ReadOnly));
        QCOMPARE(source.readAll(), original);
        source.close();
    }
}

void TestCli::sigtermStopsTheRunCleanly()
{
    QTemporaryDir src, out;
    QVERIFY(media::wavAudio(src.filePath("long.wav"), 2, 1728000000, 120.0));
    QVERIFY(media::wavAudio(src.filePath("next.wav"), 2, 1728000000 + 48000 * 200, 1.0));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", dataHome().path());
    p.setProcessEnvironment(env);
    // A movie with the time burnt in: slow enough to be caught mid-clip.
    p.start(QStringLiteral(TOLLAMERE_BIN_DIR "/tollamere-cli"),
            {"render", src.path(), "--out", out.path(), "--channels", "1", "--rate", "25", "--burn-in", "--size", "1280x720"});
    QVERIFY(p.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(!QDir(out.path()).entryList(QDir::Files | QDir::Hidden).isEmpty(), 60000);
    QVERIFY(p.state() == QProcess::Running);
    ::kill(pid_t(p.processId()), SIGTERM);
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 143);
    const QString said = QString::fromUtf8(p.readAllStandardOutput());
    QCOMPARE(said, "rendered 0 of 2 clips into " + out.path() + "\nstopped; not rendered: long.wav, next.wav\n");
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
