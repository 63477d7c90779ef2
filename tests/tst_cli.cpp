#include "clirun.h"
#include "ltcsignal.h"
#include "transcript/cues.h"
#include "wavfixture.h"

#include <nlohmann/json.hpp>

#include <QtTest>

#include <csignal>
#include <sys/stat.h>
#include <sys/sysmacros.h>

using namespace clirun;

// The command-line tool's help, tc, info, scan, exports and retime, run as a user runs them.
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
    void pulledRecordingsKeepTheirLabels_data();
    void pulledRecordingsKeepTheirLabels();
    void broadcastWaveNamedBwfIsARecording();
    void scanNamesWhatItSkips();
    void oddNamesStayInTheirColumnAndAreRead();
    void interruptedScanLeavesNothing_data();
    void interruptedScanLeavesNothing();
    void outNeverWritesOverTheInputs();
    void outWritesIntoStreamsNeverOverThem();
    void scanPrintsLtcStarts();
    void scanExportsCsvAleAndJson();
    void retimeBringsATranscriptBackToSourceTimecode_data();
    void retimeBringsATranscriptBackToSourceTimecode();
    void retimeReadsTheTrueLengthOfALongAacFile();
    void retimeOfAFileThatNeverAnswersCostsOneLimit();
    void retimeRefusesWhatIsNoTranscript_data();
    void retimeRefusesWhatIsNoTranscript();
    void retimeLandsAClickOnItsTimecode_data();
    void retimeLandsAClickOnItsTimecode();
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
    QTest::newRow("sync") << QStringList{"sync", "--help"} << "usage: tollamere-cli sync DIR_OR_FILE..."
                          << "--no-waveform";
    // This call has neither a source nor --out, yet must print the help with code 0, so --help has
    // to be looked for before the other arguments are judged.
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
    // An empty `mentions` is contained in every string, so the rows that leave it blank check only
    // how the output starts.
    QVERIFY(r.out.contains(mentions));
}

void TestCli::unknownOptionsAreRefused_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("says");
    QTest::newRow("tc") << QStringList{"tc", "--rate", "25", "--frame", "3"} << "tollamere-cli tc: unknown option --frame";
    QTest::newRow("info") << QStringList{"info", "--deep", "a.wav"} << "tollamere-cli info: unknown option --deep";
    // /nowhere need not exist: the option is refused before the folder is looked for, or the
    // message would be about the folder.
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
    // The usage text must follow on the line right after the message, and standard output stays
    // empty, so a pipe receives nothing from a bad call.
    QVERIFY2(r.err.startsWith(says + "\nusage: tollamere-cli "), qPrintable(r.err));
}

void TestCli::tcPrintsFramesTextSeconds_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("out");
    // Drop-frame skips 2 numbers in 54 of the hour's 60 minutes: 3600 x 30 - 108 = 107892 frames.
    // At 30000/1001 frames a second they last 3599.9964 s, not a full hour.
    QTest::newRow("drop-frame text") << QStringList{"tc", "--rate", "29.97d", "01:00:00;00"}
                                     << "frames: 107892\ntext: 01:00:00;00\nsecs: 3599.9964\n";
    // The text wraps round midnight to the last frame of the day, while frames and seconds keep
    // their sign: -1 / 25 = -0.04.
    QTest::newRow("negative frames") << QStringList{"tc", "--rate", "25", "--frames", "-1"}
                                     << "frames: -1\ntext: 23:59:59:24\nsecs: -0.04\n";
    QTest::newRow("seconds") << QStringList{"tc", "--seconds", "10", "--rate", "25"}
                             << "frames: 250\ntext: 00:00:10:00\nsecs: 10.0\n";
    // The samples are counted at --samrate: 345600000 / 96000 = 3600 s, which is 90000 frames at
    // 25.
    QTest::newRow("samples at 96k") << QStringList{"tc", "--rate", "25", "--samples", "345600000", "--samrate", "96000"}
                                    << "frames: 90000\ntext: 01:00:00:00\nsecs: 3600.0\n";
    // The calculator takes the nearest frame, halves to the even one.
    QTest::newRow("half a second") << QStringList{"tc", "--rate", "25", "--seconds", "0.5"}
                                   << "frames: 12\ntext: 00:00:00:12\nsecs: 0.48\n";
    // 1.5 x 25 = 37.5 goes up to the even 38, where the 12.5 of the row before goes down to 12.
    // The seconds are worked back from the frame taken: 38 / 25 = 1.52.
    QTest::newRow("a second and a half") << QStringList{"tc", "--rate", "25", "--seconds", "1.5"}
                                         << "frames: 38\ntext: 00:00:01:13\nsecs: 1.52\n";
    // Timecode text with a fraction is cut down to the frame instead: the same 37.5 gives 37 here,
    // and the text is printed from that frame, 37 / 25 = 1.480.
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
    QTest::newRow("hours beyond a day") << QStringList{"tc", "--rate", "25", "99:00:00:00"} << "its hours must be 0 to 23";
    QTest::newRow("huge drop-frame fields") << QStringList{"tc", "--rate", "500", "88888885;5;5;1"} << "out of range";
    QTest::newRow("minutes") << QStringList{"tc", "--rate", "25", "01:60:00:00"} << "its minutes must be 0 to 59";
    // At 25 frames a second the frames run from 0 to 24, so 25 is the first value refused.
    QTest::newRow("frames at the rate") << QStringList{"tc", "--rate", "25", "01:00:00:25"} << "its frames must be 0 to 24";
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
    // 1728000000 samples at 48000 a second are 36000 s, or ten in the morning. The 2880 data bytes
    // are 480 samples of 2 channels x 3 bytes, which is the `dur` checked below: it counts
    // samples, not seconds.
    QVERIFY(wav::write(good,
                       wav::file(wav::fmt(2, 48000, 24) + wav::bext("sSCENE=4\r\nsTAKE=3\r\n", 1728000000)
                                 + wav::data(QByteArray(2880, '\0')))));
    // The unreadable file stands in the middle of the call, so the test also shows that the files
    // after it are still printed.
    QVERIFY(wav::write(broken, wav::file(wav::data(QByteArray(16, '\0')))));
    QVERIFY(wav::write(other, wav::file(wav::fmt(1, 48000, 16) + wav::data(QByteArray(96, '\0')))));

    const Run r = cli({"info", good, broken, other});
    QCOMPARE(r.code, 1);
    QCOMPARE(r.err, broken + ": there is no fmt chunk\n");
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);

    // ordered_json keeps the keys in the order the tool wrote them. The plain json type would sort
    // them by name, and the order check below would mean nothing.
    const auto first = nlohmann::ordered_json::parse(lines[0].toStdString());
    QStringList keys;
    for (const auto& item : first.items())
        keys << QString::fromStdString(item.key());
    QCOMPARE(keys,
             QStringList({"fullpath", "folder", "fn", "ext", "scene", "take", "fps", "creationdate", "numchan", "samrate", "dur",
                          "length", "tc", "children", "display", "render_done", "tcsource"}));
    QCOMPARE(QString::fromStdString(first["fullpath"].get<std::string>()), good);
    QCOMPARE(first["tcsource"].get<std::string>(), std::string("bext"));
    // Comparing the dumped text pins the type as well as the value: a start from bext is a bare
    // whole number, without quotes.
    QCOMPARE(first["tc"].dump(), std::string("1728000000"));
    QCOMPARE(first["scene"].get<std::string>(), std::string("4"));
    QCOMPARE(first["dur"].dump(), std::string("480.0"));
    const auto second = nlohmann::ordered_json::parse(lines[1].toStdString());
    // Without a bext chunk the record is still printed, with -1 as the mark for no start.
    QCOMPARE(second["tc"].dump(), std::string("-1"));
    QCOMPARE(second["fps"].get<std::string>(), std::string("unknown"));
    QCOMPARE(second["tcsource"].get<std::string>(), std::string("none"));

    QCOMPARE(cli({"info", good}).code, 0);
    QCOMPARE(cli({"info"}).code, 2);
}

void TestCli::scanPrintsTheTable()
{
    QTemporaryDir src;
    QVERIFY(media::wav(src.filePath("T1_1.wav"), 2, 1728000000));
    QVERIFY(media::wav(src.filePath("T1_2.wav"), 2, 1728000000));
    // 1728048000 is 48000 samples after the other two, so this take starts one second later, at
    // 10:00:01:00. Its description holds only a note and no speed, which leaves it without a rate
    // of its own for the --rate 0 run below.
    QVERIFY(media::wav(src.filePath("sub/T2.wav"), 1, 1728048000, 1.0, "sNOTE=none\r\n"));

    Run r = cli({"scan", src.path(), "--rate", "25"});
    QCOMPARE(r.err, QString());
    QCOMPARE(r.code, 0);
    // T1_1 and T1_2 count as one recording: a single row under the first name, with 2 + 2 = 4
    // channels. T2 keeps its own row.
    QCOMPARE(r.out,
             "T1_1.wav\t10:00:00:00\t00:00:01:00\t25\t4\t" + src.filePath("T1_1.wav")
                 + "\n"
                   "T2.wav\t10:00:01:00\t00:00:01:00\t25\t1\t"
                 + src.filePath("sub/T2.wav") + "\n");

    r = cli({"scan", "--no-subfolders", src.path(), "--rate", "29.97d", "--json"});
    QCOMPARE(r.code, 0);
    const auto list = nlohmann::ordered_json::parse(r.out.toStdString());
    // T2 lies in a subfolder and is left out. Unlike the table, JSON holds both files of the pair:
    // the second is marked as not displayed, and the first has it as its child.
    QCOMPARE(list.size(), size_t(2));
    QCOMPARE(list[1]["fn"].get<std::string>(), std::string("T1_2.wav"));
    QCOMPARE(list[1]["display"].get<bool>(), false);
    QCOMPARE(list[0]["children"].size(), size_t(1));

    // The clips' own rates: the second has none, and is listed and named all the same.
    r = cli({"scan", src.path(), "--rate", "0"});
    QCOMPARE(r.code, 1);
    // Start, duration and rate cannot be given without a frame rate and become question marks; the
    // channels and the path do not depend on it.
    QCOMPARE(r.out.split('\n', Qt::SkipEmptyParts).last(), "T2.wav\t?\t?\t?\t1\t" + src.filePath("sub/T2.wav"));
    QCOMPARE(r.err.count(src.filePath("sub/T2.wav")), 1);
    QVERIFY(r.err.contains("Cound not find FPS in clip"));

    // IRIG at a rate that cannot count its whole seconds: every clip listed with its own start,
    // each named.
    r = cli({"scan", src.path(), "--irig", "--rate", "29.97"});
    QCOMPARE(r.code, 1);
    // Failing to take an IRIG start must cost no clip its row: there is still one for the pair and
    // one for T2.
    QCOMPARE(r.out.count('\n'), 2);
    QVERIFY2(r.err.startsWith("No IRIG start was taken for these files; they keep their own start:"), qPrintable(r.err));
    QVERIFY(r.err.contains(src.filePath("sub/T2.wav")
                           + ": IRIG cannot be counted at 29.97 (it can at 24, 25, 29.97d, 30, 48, 50, "
                             "59.94d or 60)"));
    // A rate the tool does not take is a bad call (2), unlike a clip that lacks a rate (1).
    QCOMPARE(cli({"scan", src.path(), "--rate", "33"}).code, 2);
    QCOMPARE(cli({"scan"}).code, 2);
}

void TestCli::pulledRecordingsKeepTheirLabels_data()
{
    QTest::addColumn<int>("samrate");
    QTest::addColumn<QByteArray>("speed");
    QTest::addColumn<qint64>("timeReference");
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("start");
    // 48048 is 48000 x 1.001, the same ratio as 30 to 29.97. The reference is 36000 s at that
    // sample rate, so the recorder's label was 10:00:00:00 at 30, and the 29.97 list must show
    // that label rather than real time counted at 29.97.
    QTest::newRow("pulled up, 30 in a 29.97 list")
        << 48048 << QByteArray("sSPEED=030.000-ND\r\n") << qint64(36000) * 48048 << "29.97"
        << "10:00:00:00";
    // 47952 is 48000 x 0.999. 172799827 / 47952 is about 3603.6 s, which at 23.976 is 86400
    // frames, or 01:00:00:00 counted at 24. Taken as plain seconds in a 24 list it would read
    // 01:00:03:14.
    QTest::newRow("pulled down, 23.976 in a 24 list") << 47952 << QByteArray("sSPEED=023.976-ND\r\n") << qint64(172799827) << "24"
                                                      << "01:00:00:00";
    // At any other list rate the time reference is seconds, as always.
    QTest::newRow("pulled up, 30 in a 25 list") << 48048 << QByteArray("sSPEED=030.000-ND\r\n") << qint64(36000) * 48048 << "25"
                                                << "10:00:00:00";
    // 36000 x 30000 / 1001 is 1078921 whole frames. Counted 30 to the second they are 35964 s and
    // 1 frame, hence 09:59:24:01.
    QTest::newRow("not pulled, 30 in a 29.97 list")
        << 48000 << QByteArray("sSPEED=030.000-ND\r\n") << qint64(36000) * 48000 << "29.97"
        << "09:59:24:01";
}

void TestCli::pulledRecordingsKeepTheirLabels()
{
    QFETCH(int, samrate);
    QFETCH(QByteArray, speed);
    QFETCH(qint64, timeReference);
    QFETCH(QString, list);
    QFETCH(QString, start);
    QTemporaryDir src;
    // 4 x samrate bytes are 2 channels of 2 bytes for each sample, so the file lasts one second at
    // whichever rate the row gives.
    QVERIFY(wav::write(src.filePath("T1.wav"),
                       wav::file(wav::fmt(2, samrate, 16) + wav::bext(speed, quint64(timeReference))
                                 + wav::data(QByteArray(4 * samrate, '\0')))));
    const Run r = cli({"scan", src.path(), "--rate", list});
    QCOMPARE(r.out.section('\t', 1, 1), start);
}

void TestCli::broadcastWaveNamedBwfIsARecording()
{
    QTemporaryDir src;
    // The extension is in capitals on purpose: the folder search must pick it up, and the start
    // must come from the bext chunk, 172800000 / 48000 = 3600 s.
    QVERIFY(media::wav(src.filePath("T001.BWF"), 2, 172800000));
    const Run r = cli({"scan", src.path(), "--rate", "25", "--json"});
    QCOMPARE(r.code, 0);
    const auto list = nlohmann::ordered_json::parse(r.out.toStdString());
    QCOMPARE(list.size(), size_t(1));
    QCOMPARE(list[0]["tcsource"].get<std::string>(), std::string("bext"));
    QCOMPARE(list[0]["tc"].get<long long>(), 172800000LL);
    QCOMPARE(list[0]["samrate"].get<int>(), 48000);
}

void TestCli::scanNamesWhatItSkips()
{
    QTemporaryDir src;
    QVERIFY(media::wav(src.filePath("good/T1.wav"), 1, 1728000000));
    QVERIFY(QDir().mkpath(src.filePath("empty")));
    // A FIFO with a media name and no writer: opening it to read would block for good, so the scan
    // has to see what kind of file it is before it opens it.
    QCOMPARE(::mkfifo(QFile::encodeName(src.filePath("good/x.wav")).constData(), 0600), 0);
    const Run r = cli({"scan", src.filePath("good"), src.filePath("missing"), src.filePath("empty"), "--rate", "25"});
    QCOMPARE(r.code, 1);
    // The pipe, the missing path and the empty folder do not stop the scan. The good take still
    // gets its row, and code 1 tells a calling script that something was left out.
    QCOMPARE(r.out.count('\n'), 1);
    QVERIFY2(r.err.contains(src.filePath("good/x.wav") + ": not a regular file"), qPrintable(r.err));
    QVERIFY(r.err.contains(src.filePath("missing") + ": no such file or folder"));
    QVERIFY(r.err.contains(src.filePath("empty") + ": no media files in this folder"));
}

void TestCli::oddNamesStayInTheirColumnAndAreRead()
{
    QTemporaryDir src;
    // The name holds a real tab and a real backslash. Printed as it stands, the tab would split
    // the row into one column too many.
    QVERIFY(media::wav(src.filePath("take\t1\\a.wav"), 1, 1728000000));
    QVERIFY(media::ffmpeg(src.filePath("-cam.mov"), "mov"));
    // The tool runs inside the folder, so that the dot is a relative path and the results have to
    // be made absolute.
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
    // A tab is printed as a backslash and a t, and a backslash is doubled, so the two cannot be
    // confused and the real name can be worked back from the table.
    QCOMPARE(lines[1].section('\t', 0, 0), QStringLiteral("take\\t1\\\\a.wav"));
    // Everything after -- is a file name, even when it starts with a dash; without it -cam.mov
    // would be read as an option.
    r = cli({"info", "--", "-cam.mov"}, src.path());
    QCOMPARE(r.code, 0);
    // For a movie `tc` holds timecode text in quotes, where for a recording it holds a number of
    // samples.
    QVERIFY(r.out.contains("\"tc\":\"01:00:00:00\""));
}

void TestCli::interruptedScanLeavesNothing_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("search");
    QTest::newRow("SIGINT during an LTC search") << int(SIGINT) << "--ltc";
    QTest::newRow("SIGTERM during an IRIG search") << int(SIGTERM) << "--irig";
}

void TestCli::interruptedScanLeavesNothing()
{
    QFETCH(int, signal);
    QFETCH(QString, search);
    QTemporaryDir home, tools, temp, shoot;
    // An FFmpeg that answers the presence test, notes its process id and then works for a minute.
    const QString ffmpeg = tools.filePath("ffmpeg");
    // $$ is the shell's process id, and exec lets sleep take that id over, so the id noted is that
    // of the process which goes on working. Without exec, sleep would run under another id, and
    // the check below could miss one that was left behind.
    QVERIFY(wav::write(ffmpeg, "#!/bin/sh\n[ $# -eq 0 ] && exit 0\necho $$ >> \"$(dirname \"$0\")/pids\"\nexec sleep 60\n"));
    QVERIFY(QFile::setPermissions(ffmpeg, QFile::permissions(ffmpeg) | QFileDevice::ExeOwner));
    QVERIFY(QDir().mkpath(home.filePath("Tollamere")));
    // The tool is led to this FFmpeg by its preferences, which it has to find under XDG_DATA_HOME.
    // As that is a temporary folder, the user's own preferences play no part in the test.
    QVERIFY(wav::write(home.filePath("Tollamere/preferences.json"),
                       "{\"version\": \"" TOLLAMERE_VERSION "\", \"FFmpeg\": \"" + ffmpeg.toUtf8() + "\"}"));
    QVERIFY(media::wav(shoot.filePath("T001.WAV"), 1, 1728000000));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", home.path());
    // The run gets an empty temporary folder to itself, so whatever is found there afterwards was
    // left by this run.
    env.insert("TMPDIR", temp.path());
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TOLLAMERE_BIN_DIR "/tollamere-cli"), {"scan", shoot.path(), search, "--rate", "29.97d"});
    QVERIFY(p.waitForStarted());
    // The pids file appears only when FFmpeg has been started for a search. A signal sent sooner
    // could reach the tool while there was still nothing to clean up, and the test would prove
    // nothing.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(tools.filePath("pids")), 20000);
    ::kill(pid_t(p.processId()), signal);
    QVERIFY(p.waitForFinished(20000));
    // The shell's convention for an end by signal: 130 for SIGINT, which is 2, and 143 for
    // SIGTERM, which is 15. The tool must stop its work and then exit with this code.
    QCOMPARE(p.exitCode(), 128 + signal);
    QFile pids(tools.filePath("pids"));
    QVERIFY(pids.open(QIODevice::ReadOnly));
    // The newline at the end leaves an empty piece, which is skipped. A process that was told to
    // stop may need a moment to go, so each id is polled instead of checked once.
    for (const QByteArray& pid : pids.readAll().split('\n')) {
        if (!pid.trimmed().isEmpty())
            QTRY_VERIFY_WITH_TIMEOUT(ended(pid.trimmed().toLongLong()), 10000);
    }
    QCOMPARE(QDir(temp.path()).entryList({"tollamere-*"}, QDir::Dirs), QStringList());
}

void TestCli::outNeverWritesOverTheInputs()
{
    QTemporaryDir dir;
    QVERIFY(media::wavAudio(dir.filePath("src/T1.wav"), 1, 1728000000, 1.0));
    QVERIFY(QFile::link(dir.filePath("src/T1.wav"), dir.filePath("link.wav")));
    const QByteArray recording = [&] {
        QFile f(dir.filePath("src/T1.wav"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // Onto a scanned file, by its name, a relative spelling or a link: refused even with --force.
    for (const QString& out : {dir.filePath("src/T1.wav"), dir.filePath("src/../src/./T1.wav"), dir.filePath("link.wav")}) {
        // The targets exist and --force is given, so the refusal must come from finding that the
        // target is an input. The second spelling and the link show that comparing the text of the
        // paths would not be enough.
        const Run r = cli({"scan", dir.filePath("src"), "--rate", "25", "--out", out, "--force"});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("which this command reads"), qPrintable(r.err));
    }
    QFile kept(dir.filePath("src/T1.wav"));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    // A refusal that came after the file had been opened for writing would already have emptied
    // it, so the bytes are compared and not just the message.
    QCOMPARE(kept.readAll(), recording);

    // Retime onto its transcript or its media.
    const Run rendered = cli({"render", dir.filePath("src"), "--out", dir.filePath("out"), "--rate", "25", "--channels", "1"});
    QCOMPARE(rendered.code, 0);
    // wav::write puts any bytes into a file, here a transcript. Its cue ends at 0.5 s, inside the
    // one-second recording, so the cue itself gives no reason for a refusal.
    QVERIFY(wav::write(dir.filePath("t.srt"), "1\n00:00:00,100 --> 00:00:00,500\nHi\n"));
    for (const QString& out : {dir.filePath("t.srt"), dir.filePath("out/T1.aac")}) {
        const Run r = cli({"retime", dir.filePath("t.srt"), "--media", dir.filePath("out/T1.aac"), "--out", out, "--force"});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("which this command reads"), qPrintable(r.err));
    }
    // The same call with a fresh name succeeds, which shows that the two refusals above were about
    // the target alone.
    QCOMPARE(cli({"retime", dir.filePath("t.srt"), "--media", dir.filePath("out/T1.aac"), "--out", dir.filePath("s.srt")}).code,
             0);
}

void TestCli::outWritesIntoStreamsNeverOverThem()
{
    QTemporaryDir dir;
    QVERIFY(media::wavAudio(dir.filePath("src/T1.wav"), 1, 1728000000, 1.0));
    const QStringList scan = {"scan", dir.filePath("src"), "--rate", "25", "--format", "csv", "--force", "--out"};
    const auto kind = [](const QString& path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & S_IFMT : mode_t(0);
    };

    // A FIFO someone reads from: the list goes down it, and the FIFO stays one.
    const QString fifo = dir.filePath("pipe");
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    QProcess reader;
    reader.start("cat", {fifo});
    QVERIFY(reader.waitForStarted());
    const Run piped = cli(scan + QStringList{fifo});
    QCOMPARE(piped.code, 0);
    QVERIFY(reader.waitForFinished(10000));
    QVERIFY(reader.readAllStandardOutput().startsWith("Name,Start,End"));
    QCOMPARE(kind(fifo), mode_t(S_IFIFO));

    // Character devices: one that takes everything, one that is always full. Each stays a
    // device; the full one's failure is reported, not called a success.
    const QString null = dir.filePath("null");
    const QString full = dir.filePath("full");
    if (::mknod(QFile::encodeName(null).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0
        || ::mknod(QFile::encodeName(full).constData(), S_IFCHR | 0666, makedev(1, 7)) != 0)
        QSKIP("device nodes can be made only by root");
    QCOMPARE(cli(scan + QStringList{null}).code, 0);
    QCOMPARE(kind(null), mode_t(S_IFCHR));
    // Nothing is replaced in a stream: it needs no --force.
    QStringList unforced = scan;
    unforced.removeAll("--force");
    QCOMPARE(cli(unforced + QStringList{null}).code, 0);
    const Run refused = cli(scan + QStringList{full});
    QCOMPARE(refused.code, 1);
    QVERIFY2(refused.err.contains("could not be written"), qPrintable(refused.err));
    QCOMPARE(kind(full), mode_t(S_IFCHR));
    // A folder is no file to write.
    QDir().mkpath(dir.filePath("folder"));
    QCOMPARE(cli(scan + QStringList{dir.filePath("folder")}).code, 1);
    QVERIFY(QFileInfo(dir.filePath("folder")).isDir());

    // A whole file written beside its target by a write that was killed before its rename is
    // swept by the next write into the folder; a running process's is left.
    QProcess gone;
    gone.start("sleep", {"0.1"});
    QVERIFY(gone.waitForStarted());
    const qint64 goneId = gone.processId();
    QVERIFY(gone.waitForFinished(10000));
    const QString stale = dir.filePath(QStringLiteral(".list.part-%1.csv").arg(goneId));
    const QString live = dir.filePath(QStringLiteral(".list.part-%1.csv").arg(QCoreApplication::applicationPid()));
    QVERIFY(wav::write(stale, "Name\r\n") && wav::write(live, "Name\r\n"));
    QCOMPARE(cli(scan + QStringList{dir.filePath("list.csv")}).code, 0);
    QVERIFY(!QFileInfo::exists(stale));
    QVERIFY(QFileInfo::exists(live));
    QVERIFY(QFileInfo(dir.filePath("list.csv")).size() > 20);
}

void TestCli::scanPrintsLtcStarts()
{
    QTemporaryDir dir;
    // LTC at 29.97 drop-frame from 10:00:00;00 on the second channel, two frames into the file,
    // under a bext reference of midnight.
    ltcsignal::Signal s;
    s.rate = "29.97d";
    // Two frames at 29.97 last 2 x 1601.6 = 3203.2 samples. The code says 10:00:00;00 at that
    // point, so the file itself starts two frames sooner, at 09:59:59;28, which is the start
    // checked below.
    s.leadSamples = 3203;
    s.levelDb = -18;
    const std::vector<float> ltc = ltcsignal::make(s);
    QByteArray pcm;
    // Each sample is written as a silent first channel followed by the code on the second, so the
    // search has to look beyond channel one.
    for (float v : ltc)
        pcm += wav::u16(0) + wav::u16(quint16(qint16(std::lround(v * 32767))));
    QVERIFY(wav::write(dir.filePath("sound.wav"), wav::file(wav::fmt(2, 48000, 16) + wav::bext("", 0) + wav::data(pcm))));
    QVERIFY(media::wav(dir.filePath("tone.wav"), 1, 1728000000));

    const Run r = cli({"scan", dir.path(), "--ltc", "--rate", "29.97d"});
    // tone.wav carries no code, which makes the code 1, but sound.wav must still be listed with
    // the start found.
    QCOMPARE(r.code, 1);
    const QStringList first = r.out.split('\n', Qt::SkipEmptyParts).value(0).split('\t');
    QCOMPARE(first.value(0), QStringLiteral("sound.wav"));
    QCOMPARE(first.value(1), QStringLiteral("09:59:59;28"));
    QVERIFY2(r.err.contains(dir.filePath("tone.wav") + ": no LTC found"), qPrintable(r.err));

    // info does not search for LTC and keeps reporting the bext start. The scan after it, with
    // --ltc, must replace that source, and it ends with 0 because tone.wav is not in the call.
    const Run info = cli({"info", dir.filePath("sound.wav")});
    QVERIFY(info.out.contains("\"tcsource\":\"bext\""));
    const Run json = cli({"scan", dir.filePath("sound.wav"), "--ltc", "--rate", "29.97d", "--json"});
    QCOMPARE(json.code, 0);
    QVERIFY2(json.out.contains("\"tcsource\":\"ltc\""), qPrintable(json.out));
}

void TestCli::scanExportsCsvAleAndJson()
{
    QTemporaryDir dir;
    QVERIFY(media::wav(dir.filePath("shoot/T001.WAV"), 2, 1728000000, 2.0));
    QVERIFY(media::wav(dir.filePath("shoot/T002, take \"2\".WAV"), 1, 1728096000, 1.0));
    const QString shoot = dir.filePath("shoot");

    const Run csv = cli({"scan", shoot, "--rate", "25", "--format", "csv"});
    QCOMPARE(csv.code, 0);
    QCOMPARE(csv.out,
             "Name,Start,End,Duration,Rate,Channels,Scene,Take,Tape,Reel,Start Source,Full Path\r\n"
             "T001.WAV,10:00:00:00,10:00:02:00,00:00:02:00,25,2,T001,NA,,,bext,"
                 + shoot
                 + "/T001.WAV\r\n\"T002, take \"\"2\"\".WAV\",10:00:02:00,10:00:03:00,00:00:01:00,25,1,"
                   "\"T002, take \"\"2\"\"\",NA,,,bext,\""
                 + shoot + "/T002, take \"\"2\"\".WAV\"\r\n");
    const Run ale = cli({"scan", shoot, "--rate", "25", "--format", "ale"});
    QCOMPARE(ale.code, 0);
    QVERIFY(ale.out.startsWith("Heading\r\nFIELD_DELIM\tTABS\r\n"));
    QVERIFY(ale.out.contains("\r\nT001\tA1A2\t10:00:00:00\t10:00:02:00\t"));
    // --json is --format json; two formats at once are a bad call.
    QCOMPARE(cli({"scan", shoot, "--json"}).out, cli({"scan", shoot, "--format", "json"}).out);
    QCOMPARE(cli({"scan", shoot, "--json", "--format", "csv"}).code, 2);
    QCOMPARE(cli({"scan", shoot, "--format", "xls"}).code, 2);

    // A file is written whole, and replaced only with --force.
    const QString out = dir.filePath("list.csv");
    QCOMPARE(cli({"scan", shoot, "--rate", "25", "--format", "csv", "--out", out}).code, 0);
    QFile written(out);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(written.readAll()), csv.out);
    written.close();
    QVERIFY(wav::write(out, "keep me"));
    const Run refused = cli({"scan", shoot, "--format", "ale", "--out", out});
    QCOMPARE(refused.code, 1);
    QCOMPARE(refused.err, out + " exists; give --force to replace it\n");
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), QByteArray("keep me"));
    written.close();
    QCOMPARE(cli({"scan", shoot, "--rate", "25", "--format", "ale", "--out", out, "--force"}).code, 0);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QVERIFY(written.readAll().startsWith("Heading\r\n"));
    written.close();

    // Nothing to export, or a folder that cannot be written: a message, and no file.
    QDir().mkpath(dir.filePath("empty"));
    const Run empty = cli({"scan", dir.filePath("empty"), "--format", "csv", "--out", dir.filePath("none.csv")});
    QCOMPARE(empty.code, 1);
    QVERIFY2(empty.err.contains("There are no clips to export."), qPrintable(empty.err));
    QVERIFY(!QFileInfo::exists(dir.filePath("none.csv")));
    const Run unwritable = cli({"scan", shoot, "--format", "csv", "--out", dir.filePath("no/such/folder/list.csv")});
    QCOMPARE(unwritable.code, 1);
    QVERIFY2(unwritable.err.contains("cannot be written"), qPrintable(unwritable.err));

    // Clips at two rates and no list rate: an ALE holds one, and the CLI says how to give it.
    QTemporaryDir mixed;
    QVERIFY(media::ffmpeg(mixed.filePath("a.mov"), "mov"));
    QVERIFY(media::runFFmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=30", "-t", "0.5", "-c:v", "mpeg4", "-timecode",
                              "01:00:00:00", mixed.filePath("b.mov")}));
    const Run twoRates = cli({"scan", mixed.path(), "--rate", "0", "--format", "ale"});
    QCOMPARE(twoRates.code, 1);
    QVERIFY2(twoRates.err.endsWith("these clips run at 25 and 30.\nGive the list's rate with --rate first.\n"),
             qPrintable(twoRates.err));
}

// The first AAC cue, worked through: 1.000 s less 0.032 s is 0.968 s, times 29.97 is 29.01, cut
// down to frame 29, so 10:00:00;29. SRT keeps milliseconds instead of frames, in timecode seconds
// of 30 frames: 0.968 x 29.97 / 30 = 0.967, so 10:00:00,967.
void TestCli::retimeBringsATranscriptBackToSourceTimecode_data()
{
    QTest::addColumn<QString>("codec");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("csv");
    QTest::addColumn<QByteArray>("srt");
    // 1 s of real time is 29.97 frames: the cue starts on the 29th frame of the first second;
    // 10.01 s is exactly 300 frames. An ADTS AAC file starts with 32 ms of the encoder's priming,
    // which the times are taken back by.
    QTest::newRow("aac") << "aac"
                         << "aac"
                         << "In,Out,Text\r\n10:00:00;29,10:00:01;28,First\r\n10:00:09;29,10:00:11;28,\"Second, later\"\r\n"
                         << QByteArray("1\n10:00:00,967 --> 10:00:01,966\nFirst\n\n"
                                       "2\n10:00:09,968 --> 10:00:11,956\nSecond, later\n");
    // For MP3 nothing is taken off. The first cue's end at 2.000 s is 59.94 frames, cut down to
    // 59, or 10:00:01;29, and in SRT it is 2.000 x 29.97 / 30 = 1.998.
    QTest::newRow("mp3") << "mp3"
                         << "mp3"
                         << "In,Out,Text\r\n10:00:00;29,10:00:01;29,First\r\n10:00:10;00,10:00:11;29,\"Second, later\"\r\n"
                         << QByteArray("1\n10:00:00,999 --> 10:00:01,998\nFirst\n\n"
                                       "2\n10:00:10,000 --> 10:00:11,988\nSecond, later\n");
}

// The recording's reference of 1727998272 samples is 35999.964 s at 48000 a second. That is
// 1078920 frames at 29.97, which drop-frame labels 10:00:00;00, so the expected times are easy to
// read as an offset from ten o'clock.
void TestCli::retimeBringsATranscriptBackToSourceTimecode()
{
    QFETCH(QString, codec);
    QFETCH(QString, extension);
    QFETCH(QString, csv);
    QFETCH(QByteArray, srt);
    QTemporaryDir dir;
    // A broadcast-wave recording that starts at 10:00:00;00 at 29.97 drop-frame.
    QVERIFY(media::wavAudio(dir.filePath("src/T001.wav"), 1, 1727998272, 20.0, "sSCENE=4\r\nsTAKE=1\r\nsSPEED=029.970-DF\r\n"));
    const Run render = cli({"render", dir.filePath("src"), "--out", dir.filePath("out"), "--rate", "29.97d", "--channels", "1",
                            "--codec", codec, "--no-video", "--no-gain"});
    QVERIFY2(render.code == 0, qPrintable(render.err));
    const QString rendered = dir.filePath("out/T001." + extension);
    QVERIFY(QFileInfo::exists(rendered));

    const QString transcript = dir.filePath("T001.srt");
    QVERIFY(
        wav::write(transcript, "1\n00:00:01,000 --> 00:00:02,000\nFirst\n\n2\n00:00:10,010 --> 00:00:12,000\nSecond, later\n"));
    // Without --out the result goes to standard output, where it can be compared with the exact
    // text, line ends included.
    const Run asCsv = cli({"retime", transcript, "--media", rendered, "--format", "csv"});
    QVERIFY2(asCsv.code == 0, qPrintable(asCsv.err));
    QCOMPARE(asCsv.out, csv);

    const QString srtPath = dir.filePath("T001-source.srt");
    QCOMPARE(cli({"retime", transcript, "--media", rendered, "--out", srtPath}).code, 0);
    QFile retimed(srtPath);
    QVERIFY(retimed.open(QIODevice::ReadOnly));
    QCOMPARE(retimed.readAll(), srt);

    // A file without the tags, a cue past the end, a malformed cue: a message, nothing written.
    QVERIFY(media::ffmpeg(dir.filePath("plain.m4a"), "audio"));
    // The three failing runs below share this one target, so a single check at the end shows that
    // none of them wrote anything.
    const QString none = dir.filePath("none.csv");
    const Run untagged = cli({"retime", transcript, "--media", dir.filePath("plain.m4a"), "--out", none});
    QCOMPARE(untagged.code, 1);
    QVERIFY2(untagged.err.contains("carries no start timecode"), qPrintable(untagged.err));
    QVERIFY(wav::write(dir.filePath("long.srt"), "1\n00:00:01,000 --> 00:00:02,000\nA\n\n2\n00:00:30,000 --> 00:00:31,000\nB\n"));
    // The recording lasts 20 s and the second cue ends at 31 s. Lines are counted from 1 with the
    // blank one included, which makes that cue's timing line the sixth.
    const Run past = cli({"retime", dir.filePath("long.srt"), "--media", rendered, "--out", none});
    QCOMPARE(past.code, 1);
    QVERIFY2(past.err.contains("line 6: the cue ends at 00:00:31,000, after the end of the file"), qPrintable(past.err));
    // The times lack their milliseconds, so the timing line, the second in the file, cannot be
    // read as a cue.
    QVERIFY(wav::write(dir.filePath("bad.srt"), "1\n00:00:01 --> 00:00:02\nA\n"));
    const Run bad = cli({"retime", dir.filePath("bad.srt"), "--media", rendered, "--out", none});
    QCOMPARE(bad.code, 1);
    QVERIFY2(bad.err.contains("line 2:"), qPrintable(bad.err));
    QVERIFY(!QFileInfo::exists(none));
}

void TestCli::retimeReadsTheTrueLengthOfALongAacFile()
{
    // Loud first, then silence: FFprobe estimates a raw AAC file's length from its first frames'
    // bit rate and comes out far short.
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath("src")));
    QVERIFY(media::runFFmpeg({"-f", "lavfi", "-i", "anoisesrc=d=40:a=0.5:r=48000", "-f", "lavfi", "-i",
                              "anullsrc=d=110:r=48000:cl=mono", "-filter_complex", "[0][1]concat=n=2:v=0:a=1", "-ac", "1", "-ar",
                              "48000", "-c:a", "pcm_s16le", dir.filePath("src/T002.wav")}));
    const Run render = cli({"render", dir.filePath("src"), "--out", dir.filePath("out"), "--rate", "25", "--channels", "1",
                            "--codec", "aac", "--no-video", "--no-gain"});
    QVERIFY2(render.code == 0, qPrintable(render.err));
    const QString rendered = dir.filePath("out/T002.aac");
    // Guards the test itself: if FFprobe gave the true 40 + 110 = 150 s, the cue below would pass
    // without the tool having to find the length another way.
    QVERIFY(media::probe(rendered)["format"]["duration"].get<std::string>() != "150.000000");
    // The cue ends at 149.5 s, half a second before the end of the sound. A length that came out
    // far short would have it refused as past the end.
    QVERIFY(wav::write(dir.filePath("end.srt"), "1\n00:02:25,000 --> 00:02:29,500\nThe last words\n"));
    const Run csv = cli({"retime", dir.filePath("end.srt"), "--media", rendered, "--format", "csv"});
    QVERIFY2(csv.code == 0, qPrintable(csv.err));
    // Taken back by the AAC encoder's 32 ms of priming.
    QCOMPARE(csv.out, QStringLiteral("In,Out,Text\r\n00:02:24:24,00:02:29:11,The last words\r\n"));

    // A raw AAC file without the render's duration tag has its packets counted.
    QVERIFY(media::runFFmpeg({"-i", rendered, "-map_metadata", "-1", "-metadata", "title=SC=1 TK=1", "-metadata",
                              "album=FR=025.000-ND", "-metadata", "artist=2026 TC=00:00:00:00", "-write_apetag", "1", "-c",
                              "copy", dir.filePath("untagged.aac")}));
    // The packets were copied unchanged and the tags wiped, then the rate and start were written
    // back. Without those two the file would be refused for having no start timecode, and the
    // counting would not be reached.
    const Run counted = cli({"retime", dir.filePath("end.srt"), "--media", dir.filePath("untagged.aac"), "--format", "csv"});
    QVERIFY2(counted.code == 0, qPrintable(counted.err));
    QCOMPARE(counted.out, csv.out);
}

void TestCli::retimeOfAFileThatNeverAnswersCostsOneLimit()
{
    // A FIFO with no writer stands for a stalled share: the prober waits its 30 s on it, and
    // FFprobe is not given the file to wait on it again.
    QTemporaryDir dir;
    const QString media = dir.filePath("T001.aac");
    QCOMPARE(::mkfifo(QFile::encodeName(media).constData(), 0600), 0);
    QVERIFY(wav::write(dir.filePath("t.srt"), "1\n00:00:01,000 --> 00:00:02,000\nHello\n"));
    QElapsedTimer clock;
    clock.start();
    const Run r = runFor(QStringLiteral(TOLLAMERE_BIN_DIR "/tollamere-cli"), {"retime", dir.filePath("t.srt"), "--media", media},
                         dataHome().path(), QString(), 60000);
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(media) && r.err.contains("did not answer within 30 seconds"), qPrintable(r.err));
    QVERIFY2(clock.elapsed() < 45000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(r.out, QString());
}

void TestCli::retimeRefusesWhatIsNoTranscript_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("said");
    QTest::newRow("a link to /dev/zero") << "zero"
                                         << "is not a file";
    QTest::newRow("a file of NUL bytes") << "nul"
                                         << "is not text";
    QTest::newRow("a file over 64 MB") << "large"
                                       << "is over 64 MB";
    QTest::newRow("a text without a cue") << "empty"
                                          << "no cue was found";
}

void TestCli::retimeRefusesWhatIsNoTranscript()
{
    QFETCH(QString, kind);
    QFETCH(QString, said);
    QTemporaryDir dir;
    const QString media = dir.filePath("T001.m4a");
    QVERIFY(media::taggedRendering(media, 2));
    const QString transcript = dir.filePath("t.srt");
    if (kind == QLatin1String("zero")) {
        QVERIFY(QFile::link("/dev/zero", transcript));
    } else {
        QFile file(transcript);
        QVERIFY(file.open(QIODevice::WriteOnly));
        if (kind == QLatin1String("nul"))
            file.write(QByteArray(4096, '\0'));
        else if (kind == QLatin1String("empty"))
            file.write("\n\n");
        file.close();
        // Sparse: the size is said, the disk is not filled.
        if (kind == QLatin1String("large"))
            QVERIFY(QFile::resize(transcript, kMostTranscriptBytes + 1));
    }
    const Run r = cli({"retime", transcript, "--media", media});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(said), qPrintable(r.err));
    QCOMPARE(r.out, QString());
}

void TestCli::retimeLandsAClickOnItsTimecode_data()
{
    QTest::addColumn<QString>("codec");
    QTest::newRow("aac") << "aac";
    QTest::newRow("mp3") << "mp3";
}

void TestCli::retimeLandsAClickOnItsTimecode()
{
    // A click 1.5 s into a recording that starts at 10:00:00:00: at 10:00:01.500 of the day.
    QFETCH(QString, codec);
    QTemporaryDir dir;
    // Three seconds of silence: 3 x 48000 mono samples of 2 bytes.
    QByteArray pcm(3 * 48000 * 2, '\0');
    // Sample 72000 is 1.5 s in. The click is a single square cycle of 48 samples, 1 ms long, with
    // the low byte of each sample first as WAV has it.
    for (int i = 0; i < 48; ++i) {
        const quint16 v = quint16(qint16(i < 24 ? 30000 : -30000));
        pcm[(72000 + i) * 2] = char(v & 0xff);
        pcm[(72000 + i) * 2 + 1] = char(v >> 8);
    }
    QVERIFY(QDir().mkpath(dir.filePath("src")));
    QVERIFY(
        wav::write(dir.filePath("src/T1.wav"),
                   wav::file(wav::fmt(1, 48000, 16) + wav::bext("sSPEED=025.000-ND\r\n", 36000ULL * 48000) + wav::data(pcm))));
    const Run render = cli({"render", dir.filePath("src"), "--out", dir.filePath("out"), "--rate", "25", "--channels", "1",
                            "--codec", codec, "--no-video", "--no-gain"});
    QVERIFY2(render.code == 0, qPrintable(render.err));
    const QString rendered = dir.filePath("out/T1." + codec);

    // Decoded as a transcription service decodes it, priming and all; the click's onset.
    const auto decoded = media::runFFmpeg({"-i", rendered, "-f", "s16le", "-ac", "1", "-ar", "32000", "-"});
    // An empty or failed decode has to stop the test here, before the samples are read.
    QVERIFY(decoded && decoded->size() > 64);
    // The decoded bytes are little-endian and are read in place as the host's own integers, so
    // this holds on a little-endian machine.
    const auto* samples = reinterpret_cast<const qint16*>(decoded->constData());
    const int count = decoded->size() / 2;
    int loudest = 0;
    for (int i = 0; i < count; ++i)
        loudest = std::max(loudest, std::abs(int(samples[i])));
    int onset = 0;
    // A lossy codec spreads some sound ahead of a click. Taking the first sample at half the peak
    // or more passes over that faint lead and finds the click itself.
    while (onset < count && std::abs(int(samples[onset])) < loudest / 2)
        ++onset;
    // At 32000 samples a second a millisecond is 32 samples.
    const qint64 heardMs = std::llround(onset / 32.0);

    // Minutes and hours are fixed at zero, so this serves only times below one minute; the click
    // and the cue's end, half a second later, lie well inside that.
    const auto cueTime = [](qint64 ms) {
        return QStringLiteral("00:00:%1,%2").arg(ms / 1000, 2, 10, QLatin1Char('0')).arg(ms % 1000, 3, 10, QLatin1Char('0'));
    };
    QVERIFY(wav::write(dir.filePath("click.srt"),
                       ("1\n" + cueTime(heardMs) + " --> " + cueTime(heardMs + 500) + "\nClick\n").toUtf8()));
    // SRT is asked for because it keeps milliseconds. CSV would cut the time down to a frame, 40
    // ms at this rate, far too coarse for the check below.
    const Run retimed = cli({"retime", dir.filePath("click.srt"), "--media", rendered, "--format", "srt"});
    QVERIFY2(retimed.code == 0, qPrintable(retimed.err));
    const QString at = retimed.out.section('\n', 1, 1).section(" --> ", 0, 0);
    const qint64 ms
        = at.section(',', 1).toLongLong() + QTime::fromString(at.section(',', 0, 0), "HH:mm:ss").msecsSinceStartOfDay();
    // Ten hours are 36000000 ms, and the click comes 1500 ms later. One millisecond either way is
    // allowed, since the onset was rounded to a whole one. At exactly 25 frames a second timecode
    // and clock time agree, so no scaling enters.
    QVERIFY2(std::llabs(ms - qint64(36001500)) <= 1, qPrintable(at + " heard at " + QString::number(heardMs)));
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
