#include "cliplist/clipexport.h"
#include "clips/clipstart.h"
#include "timeline/timelineformat.h"
#include "transcript/retime.h"

#include <nlohmann/json.hpp>

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

ClipItem wavClip(const QString& path, qint64 samples, double seconds, int channels)
{
    ClipItem clip;
    clip.fullpath = path;
    clip.folder = path.section('/', 0, -2);
    clip.fn = path.section('/', -1);
    clip.ext = ".wav";
    clip.scene = "12A";
    clip.take = "3";
    clip.fps = "25";
    clip.numchan = channels;
    clip.samrate = 48000;
    clip.durationSamplesOrSeconds = seconds * 48000;
    clip.lengthSeconds = seconds;
    clip.tc = StartTime::ofSamples(samples, 48000);
    clip.tcsource = StartSource::Bext;
    return clip;
}

ClipItem cameraClip(const QString& path, const QString& tc, const QString& fps, double seconds)
{
    ClipItem clip;
    clip.fullpath = path;
    clip.fn = path.section('/', -1);
    clip.ext = "." + path.section('.', -1);
    clip.scene = clip.fn.section('.', 0, 0);
    clip.fps = fps;
    clip.numchan = 2;
    clip.durationSamplesOrSeconds = seconds;
    clip.lengthSeconds = seconds;
    clip.tc = StartTime::ofLabel(tc, ownRate(clip));
    clip.tcsource = StartSource::Stream;
    clip.tracklist = QVector<Track>{{"0:0", 0}, {"0:1", 2}};
    clip.details = ProbeDetails();
    clip.details->reelname = "A001";
    return clip;
}

// Python's csv module reads the file: an independent RFC 4180 reader.
QList<QStringList> readCsvWithPython(const QByteArray& bytes)
{
    QTemporaryDir dir;
    QFile file(dir.filePath("list.csv"));
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    // Closing flushes the bytes to disk before Python opens the file.
    file.close();
    QProcess python;
    // newline='' keeps line breaks inside quoted fields as written, and json.dumps escapes
    // non-ASCII letters, so the output's encoding cannot spoil them.
    python.start("python3",
                 {"-c",
                  "import csv, json, sys\n"
                  "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                  "    print(json.dumps(list(csv.reader(f))))",
                  file.fileName()});
    python.waitForFinished(30000);
    QList<QStringList> rows;
    // With exceptions turned off, empty or broken output, as from a missing python3, comes back as
    // discarded. The caller then gets no rows and fails its size check.
    const auto parsed = nlohmann::json::parse(python.readAllStandardOutput().toStdString(), nullptr, false);
    if (parsed.is_discarded())
        return rows;
    for (const auto& row : parsed) {
        QStringList fields;
        for (const auto& field : row)
            fields << QString::fromStdString(field.get<std::string>());
        rows << fields;
    }
    return rows;
}

// A small ALE reader: the three sections, each a list of tab-separated lines, and every line
// ended by CR LF.
struct Ale {
    QMap<QString, QString> heading;
    QStringList columns;
    QList<QStringList> data;
    bool crlf = true;

    // An unknown column has index -1 and a row past the end is an empty list; both give an empty
    // string. An expected empty cell therefore proves something only together with the check of
    // the column names.
    QString cell(int row, const QString& column) const { return data.value(row).value(columns.indexOf(column)); }
};

// Walks the lines with the current section as its state. A line made up of just a section name
// switches it, and lines before the first such name are dropped.
Ale readAle(const QByteArray& bytes)
{
    Ale ale;
    const QString text = QString::fromUtf8(bytes);
    // Equal counts mean that no LF stands without a CR before it.
    ale.crlf = text.endsWith("\r\n") && text.count("\r\n") == text.count('\n');
    QString section;
    for (const QString& line : text.split("\r\n")) {
        if (line == "Heading" || line == "Column" || line == "Data") {
            section = line;
            continue;
        }
        if (line.isEmpty())
            continue;
        // split keeps empty fields, trailing ones too, so a row's length can be compared with the
        // column count.
        const QStringList fields = line.split('\t');
        if (section == "Heading")
            ale.heading.insert(fields.value(0), fields.value(1));
        else if (section == "Column")
            ale.columns = fields;
        else if (section == "Data")
            ale.data << fields;
    }
    return ale;
}

} // namespace

// The clip list as CSV, ALE and JSON for editorial tools.
class TestClipExport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void csvReadsBackThroughAStandardReader();
    void aleSectionsColumnsAndTimecodes_data();
    void aleSectionsColumnsAndTimecodes();
    void aleNamesAreUniqueAndSayTheSampleRate();
    void aleNeedsOneRate();
    void formatsByNameAndFile_data();
    void formatsByNameAndFile();
    void jsonHoldsHiddenMembers();
    void emptyListIsRefused();
};

void TestClipExport::csvReadsBackThroughAStandardReader()
{
    ClipItem odd = wavClip("/shoot/day 1/Scène 4, \"take\" 3.wav", 1728000000, 2.0, 2);
    odd.scene = "4, \"night\"";
    odd.take = "line\nbreak";
    odd.recorder.tape = "DAY01";
    const ClipItem camera = cameraClip("/shoot/A001.mov", "01:00:00:00", "25", 10.0);
    const auto csv = exportClipList({odd, camera}, FrameRate::fromText("25").value(), ExportFormat::Csv);
    QVERIFY(csv);
    QVERIFY(csv->contains("\r\n"));

    const QList<QStringList> rows = readCsvWithPython(csv.value());
    // The header and two clips; a reader that took the take's line break for a row end would find
    // more.
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0],
             QStringList({"Name", "Start", "End", "Duration", "Rate", "Channels", "Scene", "Take", "Tape", "Reel", "Start Source",
                          "Full Path"}));
    // 1728000000 samples / 48000 = 36000 s, which is 10:00:00:00.
    QCOMPARE(rows[1],
             QStringList({"Scène 4, \"take\" 3.wav", "10:00:00:00", "10:00:02:00", "00:00:02:00", "25", "2", "4, \"night\"",
                          "line\nbreak", "DAY01", "", "bext", "/shoot/day 1/Scène 4, \"take\" 3.wav"}));
    QCOMPARE(rows[2],
             QStringList({"A001.mov", "01:00:00:00", "01:00:10:00", "00:00:10:00", "25", "2", "", "", "", "A001", "stream",
                          "/shoot/A001.mov"}));
}

void TestClipExport::aleSectionsColumnsAndTimecodes_data()
{
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("fps");
    QTest::addColumn<qint64>("samples"); // the recording's start
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end"); // after 90 s of real time, which is less at 1000/1001 rates
    QTest::addColumn<QString>("duration");

    QTest::newRow("25") << "25"
                        << "25" << qint64(1728000000) << "10:00:00:00"
                        << "10:01:30:00"
                        << "00:01:30:00";
    // 1729728000 / 48000 = 36036 s, and 36036 x 24000/1001 = 864000 frames, ten hours of labels at
    // 24 a second. 90 s make 2157.84 frames, rounded to 2158 = 89 x 24 + 22.
    QTest::newRow("23.976") << "23.976"
                            << "23.976" << qint64(1729728000) << "10:00:00:00"
                            << "10:01:29:22"
                            << "00:01:29:22";
    // Ten hours of drop-frame labels are 1078920 frames or 35999.964 s, hence 1727998272 samples.
    // 90 s make 2697.3 frames; 2697 plus the two labels skipped at minute one is 2699 = 89 x 30 +
    // 29. The FPS heading has no d, so the semicolons alone show drop-frame.
    QTest::newRow("29.97 drop-frame") << "29.97d"
                                      << "29.97" << qint64(1727998272) << "10:00:00;00"
                                      << "10:01:29;29"
                                      << "00:01:29;29";
}

void TestClipExport::aleSectionsColumnsAndTimecodes()
{
    // The other columns are not fetched because QTEST looks them up by name.
    QFETCH(QString, rate);
    QFETCH(qint64, samples);
    const ClipItem sound = wavClip("/shoot/T004.WAV", samples, 90.0, 4);
    const ClipItem camera = cameraClip("/shoot/A001C003.mov", "01:00:00:00", "25", 1.0);
    const auto bytes = exportClipList({sound, camera}, FrameRate::fromText(rate).value(), ExportFormat::Ale);
    QVERIFY2(bytes, qPrintable(bytes.error()));
    const Ale ale = readAle(bytes.value());
    QVERIFY(ale.crlf);
    QCOMPARE(ale.heading.value("FIELD_DELIM"), QStringLiteral("TABS"));
    QTEST(ale.heading.value("FPS"), "fps");
    QVERIFY(!ale.heading.value("VIDEO_FORMAT").isEmpty() && !ale.heading.value("AUDIO_FORMAT").isEmpty());
    QCOMPARE(ale.columns,
             QStringList({"Name", "Tracks", "Start", "End", "Duration", "Tape", "Scene", "Take", "Source File", "Reel",
                          "Start Source", "Full Path"}));
    QCOMPARE(ale.data.size(), 2);
    QCOMPARE(ale.cell(0, "Name"), QStringLiteral("T004"));
    QCOMPARE(ale.cell(0, "Tracks"), QStringLiteral("A1A2A3A4"));
    QTEST(ale.cell(0, "Start"), "start");
    QTEST(ale.cell(0, "End"), "end");
    QTEST(ale.cell(0, "Duration"), "duration");
    QCOMPARE(ale.cell(0, "Source File"), QStringLiteral("T004.WAV"));
    QCOMPARE(ale.cell(0, "Scene"), QStringLiteral("12A"));
    QCOMPARE(ale.cell(1, "Tracks"), QStringLiteral("VA1A2"));
    QCOMPARE(ale.cell(1, "Reel"), QStringLiteral("A001"));
    QCOMPARE(ale.cell(1, "Start Source"), QStringLiteral("stream"));
    QCOMPARE(ale.cell(1, "Scene"), QString());
    QCOMPARE(ale.cell(1, "Take"), QString());
    QCOMPARE(ale.heading.value("AUDIO_FORMAT"), QStringLiteral("48khz"));
    for (const QStringList& row : ale.data)
        QCOMPARE(row.size(), ale.columns.size());
}

void TestClipExport::aleNamesAreUniqueAndSayTheSampleRate()
{
    ClipItem sound = wavClip("/shoot/A001.wav", 0, 1.0, 2);
    sound.samrate = 96000;
    // 96000 samples at 96000 Hz keep the length at 1 s.
    sound.durationSamplesOrSeconds = 96000;
    const ClipItem mov = cameraClip("/shoot/A001.mov", "01:00:00:00", "25", 1.0);
    const ClipItem mxf = cameraClip("/shoot/B/A001.mxf", "02:00:00:00", "25", 1.0);
    const ClipItem other = cameraClip("/shoot/C002.mov", "03:00:00:00", "25", 1.0);
    const auto bytes = exportClipList({sound, mov, mxf, other}, FrameRate::fromText("25").value(), ExportFormat::Ale);
    QVERIFY2(bytes, qPrintable(bytes.error()));
    const Ale ale = readAle(bytes.value());
    QCOMPARE(ale.heading.value("AUDIO_FORMAT"), QStringLiteral("96khz"));
    QStringList names;
    for (int row = 0; row < ale.data.size(); ++row)
        names << ale.cell(row, "Name");
    // Three files share the base name A001, one of them in another folder, so they keep their
    // extensions. C002 is unique and loses its own.
    QCOMPARE(names, QStringList({"A001.wav", "A001.mov", "A001.mxf", "C002"}));
}

void TestClipExport::aleNeedsOneRate()
{
    const ClipItem a = cameraClip("/shoot/a.mov", "01:00:00:00", "25", 1.0);
    const ClipItem b = cameraClip("/shoot/b.mov", "01:00:00;00", "29.97d", 1.0);
    const auto mixed = exportClipList({a, b}, FrameRate::fromText("0").value(), ExportFormat::Ale);
    QVERIFY(!mixed);
    QCOMPARE(mixed.errorKind(), FailureKind::MixedRates);
    QVERIFY(mixed.error().contains("25") && mixed.error().contains("29.97d"));
    const auto same = exportClipList({a, a}, FrameRate::fromText("0").value(), ExportFormat::Ale);
    QVERIFY(same);
    QCOMPARE(readAle(same.value()).heading.value("FPS"), QStringLiteral("25"));
}

void TestClipExport::formatsByNameAndFile_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("given");
    QTest::addColumn<bool>("byFile");
    QTest::addColumn<QString>("found");
    QTest::newRow("a clip list name in capitals") << "clips"
                                                  << "ALE" << false << "ale";
    QTest::newRow("an unknown clip list name") << "clips"
                                               << "xls" << false << "";
    QTest::newRow("a .csv file") << "clips"
                                 << "/a/list.csv" << true << "csv";
    QTest::newRow("a .JSON file") << "clips"
                                  << "/a/list.JSON" << true << "json";
    QTest::newRow("a .txt file is the table") << "clips"
                                              << "/a/list.txt" << true << "tsv";
    QTest::newRow("a file without extension") << "clips"
                                              << "/a/list" << true << "";
    QTest::newRow("OTIO") << "timelines"
                          << "OTIO" << false << "otio";
    QTest::newRow("FCPXML") << "timelines"
                            << "FCPXML" << false << "fcpxml";
    QTest::newRow("Xmeml") << "timelines"
                           << "Xmeml" << false << "xmeml";
    QTest::newRow("an .XML file is FCP7 XML") << "timelines"
                                              << "/a/day.XML" << true << "xmeml";
    QTest::newRow("an .fcpxml file") << "timelines"
                                     << "/a/day.fcpxml" << true << "fcpxml";
    QTest::newRow("SRT") << "retime"
                         << "SRT" << false << "srt";
    QTest::newRow("a .Vtt file") << "retime"
                                 << "/a/t.Vtt" << true << "vtt";
    QTest::newRow("a timeline is no transcript") << "retime"
                                                 << "otio" << false << "";
}

void TestClipExport::formatsByNameAndFile()
{
    QFETCH(QString, family);
    QFETCH(QString, given);
    QFETCH(bool, byFile);
    QFETCH(QString, found);
    const auto nameOf = [&](const auto& table) {
        const auto* entry = byFile ? formatOfFile(table, given) : formatNamed(table, given);
        return entry ? QString::fromLatin1(entry->name) : QString();
    };
    const QString name = family == QLatin1String("clips") ? nameOf(kClipListFormats)
        : family == QLatin1String("timelines")            ? nameOf(kTimelineFormats)
                                                          : nameOf(kRetimeFormats);
    QCOMPARE(name, found);
}

void TestClipExport::jsonHoldsHiddenMembers()
{
    // JSON holds every record, hidden group members too.
    ClipItem hidden = wavClip("/shoot/b.wav", 0, 1.0, 1);
    hidden.display = false;
    const auto json
        = exportClipList({wavClip("/shoot/a.wav", 0, 1.0, 1), hidden}, FrameRate::fromText("25").value(), ExportFormat::Json);
    QCOMPARE(nlohmann::json::parse(json->toStdString()).size(), size_t(2));
}

void TestClipExport::emptyListIsRefused()
{
    QVERIFY(exportRefusal({}));
    // A list that holds nothing but hidden group members counts as empty too.
    ClipItem hidden = wavClip("/shoot/b.wav", 0, 1.0, 1);
    hidden.display = false;
    QCOMPARE(exportRefusal({hidden})->message, QStringLiteral("There are no clips to export."));
    QVERIFY(!exportRefusal({wavClip("/shoot/a.wav", 0, 1.0, 1)}));
}

QTEST_GUILESS_MAIN(TestClipExport)
#include "tst_clipexport.moc"
