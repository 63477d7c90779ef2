/*
 * Checks how a clip's record is built from a file and what is later made of it. Paths are split
 * into folder, name, base and extension, and small WAV files written into a temporary folder are
 * read back through GetClip. Records filled in by hand are turned into JSON, and start times are
 * placed on a list's frame rate and on a 48 kHz sample count. The start time runs through most of
 * this: it is either a sample count or a timecode label, and each form has its own rules when a
 * rate or a reference is lacking.
 */
#include "clips/clipjson.h"
#include "clips/getclip.h"
#include "wavfixture.h"

#include <QtTest>

// Needed for the Platform and StartTime columns of the data tables below.
Q_DECLARE_METATYPE(Platform)
Q_DECLARE_METATYPE(StartTime)

class TestGetClip : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void splitPath_data();
    void splitPath();
    void wavRecordFromItsHeader();
    void wavWithoutBext();
    void fileDateIsLocalModificationDate();
    void missingFileFails();
    void recordAsJson();
    void startsOnAClock_data();
    void startsOnAClock();
};

// The extension begins at the last point, keeps that point and its case, and exists only if
// something other than points stands before it. So "._T01.WAV" has ".WAV", while ".wav" and
// "..wav" are all base. The platform decides whether a backslash separates folders.
void TestGetClip::splitPath_data()
{
    QTest::addColumn<Platform>("platform");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("fn");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("ext");
    QTest::newRow("upper-case WAV") << Platform::Windows << "C:/rec/day1/Scene4_T3.WAV"
                                    << "C:/rec/day1"
                                    << "Scene4_T3.WAV"
                                    << "Scene4_T3"
                                    << ".WAV";
    QTest::newRow("Windows backslashes") << Platform::Windows << "C:\\rec\\day1\\T01.wav"
                                         << "C:\\rec\\day1"
                                         << "T01.wav"
                                         << "T01"
                                         << ".wav";
    QTest::newRow("backslash is a letter elsewhere") << Platform::Other << "/rec/a\\b.mov"
                                                     << "/rec"
                                                     << "a\\b.mov"
                                                     << "a\\b"
                                                     << ".mov";
    QTest::newRow("no folder") << Platform::Other << "clip.mxf"
                               << ""
                               << "clip.mxf"
                               << "clip"
                               << ".mxf";
    QTest::newRow("dot file has no extension") << Platform::Other << "/rec/.wav"
                                               << "/rec"
                                               << ".wav"
                                               << ".wav"
                                               << "";
    QTest::newRow("only points before the last") << Platform::Other << "/rec/..wav"
                                                 << "/rec"
                                                 << "..wav"
                                                 << "..wav"
                                                 << "";
    QTest::newRow("resource fork file") << Platform::Other << "/rec/._T01.WAV"
                                        << "/rec"
                                        << "._T01.WAV"
                                        << "._T01"
                                        << ".WAV";
    QTest::newRow("several points") << Platform::Other << "/rec/take.1.final.mov"
                                    << "/rec"
                                    << "take.1.final.mov"
                                    << "take.1.final"
                                    << ".mov";
    QTest::newRow("no point") << Platform::Other << "/rec/README"
                              << "/rec"
                              << "README"
                              << "README"
                              << "";
}

void TestGetClip::splitPath()
{
    QFETCH(Platform, platform);
    QFETCH(QString, path);
    const PathParts parts = splitClipPath(platform, path);
    QTEST(parts.folder, "folder");
    QTEST(parts.fn, "fn");
    QTEST(parts.base, "base");
    QTEST(parts.ext, "ext");
}

// The numbers follow from the file written here. A time reference of 1728000000 samples at 48000 a
// second is 36000 s, or ten hours. The 2880 data bytes, at two channels of three bytes each, make
// 480 samples, which last 0.01 s.
void TestGetClip::wavRecordFromItsHeader()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Scene4_T3.WAV");
    QVERIFY(wav::write(path,
                       wav::file(wav::fmt(2, 48000, 24) + wav::bext("sSCENE=4\r\nsTAKE=3\r\nsSPEED=025.000-ND\r\n", 1728000000)
                                 + wav::data(QByteArray(2880, '\0')))));
    // FFprobe is never asked about a WAV recording.
    const auto clip = GetClip(Platform::Other, dir.filePath("no-ffprobe"), path);
    QVERIFY2(clip.ok(), qPrintable(clip.error()));
    QCOMPARE(clip->ext, QStringLiteral(".WAV"));
    QCOMPARE(clip->scene, QStringLiteral("4"));
    QCOMPARE(clip->take, QStringLiteral("3"));
    // The fallback "-" differs from the expected text, so a record without a rate fails here too.
    // The header's "025.000-ND" is shortened to "25".
    QCOMPARE(clip->fps.value_or("-"), QStringLiteral("25"));
    QCOMPARE(clip->tc.samples(), qint64(1728000000));
    QCOMPARE(clip->numchan, 2);
    QCOMPARE(clip->samrate.value_or(0), 48000);
    // For a WAV this field counts samples; the same length in seconds is in lengthSeconds.
    QCOMPARE(clip->durationSamplesOrSeconds, 480.0);
    QCOMPARE(clip->lengthSeconds, 0.01);
    QVERIFY(!clip->tracklist);
    QVERIFY(clip->display);
    QVERIFY(clip->renderState != RenderState::Done);
    QVERIFY(clip->children.isEmpty());
    QVERIFY(clip->isWav());
}

// Without a bext chunk the start reads "-1" and the rate "unknown", the scene falls back to the
// file's base name, and the take to "NA".
void TestGetClip::wavWithoutBext()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("T01.wav");
    QVERIFY(wav::write(path, wav::file(wav::fmt(1, 48000, 16) + wav::data(QByteArray(96, '\0')))));
    const auto clip = GetClip(Platform::Other, QString(), path);
    QVERIFY(clip.ok());
    QCOMPARE(clip->tc.text(), QStringLiteral("-1"));
    QCOMPARE(clip->fps.value_or("-"), QStringLiteral("unknown"));
    QCOMPARE(clip->scene, QStringLiteral("T01"));
    QCOMPARE(clip->take, QStringLiteral("NA"));
}

void TestGetClip::fileDateIsLocalModificationDate()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("T01.wav");
    QVERIFY(wav::write(path, wav::file(wav::fmt(1, 48000, 16) + wav::data(QByteArray(96, '\0')))));
    // Half past eleven at night shows up a date taken in UTC wherever local time is behind it: at
    // five hours behind, this moment is already 04:30 on the 13th. The time has whole seconds, so
    // it survives a file system that stores no finer ones.
    const QDateTime stamp(QDate(2019, 5, 12), QTime(23, 30), Qt::LocalTime);
    QFile f(path);
    // Setting a file's time in Qt needs the file open; it is closed again before the date is read
    // back.
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(stamp, QFileDevice::FileModificationTime));
    f.close();
    QCOMPARE(creation_date(Platform::Other, path), stamp);
    const auto clip = GetClip(Platform::Other, QString(), path);
    QVERIFY(clip.ok());
    QCOMPARE(clip->creationdate, QStringLiteral("2019-05-12"));
}

// If no ffprobe is installed, findExecutable gives an empty path. The test holds either way, since
// GetClip must fail and name the clip's path in its error.
void TestGetClip::missingFileFails()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("gone.mov");
    const auto clip = GetClip(Platform::Other, QStandardPaths::findExecutable("ffprobe"), path);
    QVERIFY(!clip.ok());
    QVERIFY(clip.error().contains(path));
}

// Comparing dump() texts checks the JSON type as well as the value: a label is a quoted string, a
// sample count a bare number, and a track an array of its name and number. A rate that was reset
// becomes the number -1, while the child, whose rate was never touched, gives the string
// "unknown".
void TestGetClip::recordAsJson()
{
    ClipItem clip;
    clip.fullpath = "/rec/a.mov";
    clip.fn = "a.mov";
    clip.fps.reset();
    clip.tc = StartTime::ofLabel(QStringLiteral("01:00:00:00"), std::nullopt);
    clip.tracklist = QVector<Track>{{"0:1", 2}};
    ClipItem child;
    child.tc = StartTime::ofSamples(1728000000, 48000);
    clip.children << child;
    const auto j = clipToJson(clip);
    QCOMPARE(QString::fromStdString(j["fps"].dump()), QStringLiteral("-1"));
    QCOMPARE(QString::fromStdString(j["tc"].dump()), QStringLiteral("\"01:00:00:00\""));
    QCOMPARE(QString::fromStdString(j["tracklist"].dump()), QStringLiteral("[[\"0:1\",2]]"));
    QCOMPARE(QString::fromStdString(j["children"][0]["tc"].dump()), QStringLiteral("1728000000"));
    QCOMPARE(QString::fromStdString(j["children"][0]["fps"].dump()), QStringLiteral("\"unknown\""));
}

// The start is shown on the list's rate but counted in samples from its own. The label 09:08:07:49
// at 50 is 32887.98 s: shown at 25, frame 49 halves to 24.5 and is cut to 24, while 32887.98 *
// 48000 gives 1578623040 samples.
void TestGetClip::startsOnAClock_data()
{
    const auto rate = [](const char* text) { return FrameRate::fromText(QLatin1String(text)).value(); };
    QTest::addColumn<StartTime>("start");
    QTest::addColumn<QString>("listRate");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<qint64>("samplesAt48k"); // -1: none
    QTest::newRow("ten hours of samples at 25") << StartTime::ofSamples(1728000000, 48000) << "25"
                                                << "10:00:00:00" << qint64(1728000000);
    // Twice the samples at twice the rate are the same ten hours. The count no longer fits a
    // signed 32-bit integer.
    QTest::newRow("samples at 96 kHz counted at 48") << StartTime::ofSamples(3456000000, 96000) << "25"
                                                     << "10:00:00:00" << qint64(1728000000);
    // Here -1 means that no reference was stored. The clock still shows midnight, but samplesAt()
    // gives nothing instead of zero.
    QTest::newRow("no time reference is midnight") << StartTime::ofSamples(-1, 48000) << "29.97d"
                                                   << "00:00:00;00" << qint64(-1);
    QTest::newRow("a label at its own rate") << StartTime::ofLabel("09:08:07:49", rate("50")) << "25"
                                             << "09:08:07:24" << qint64(1578623040);
    // A ";" makes 29.97 count drop-frame; one hour of labels is 107892 frames of 1001/30000 s.
    QTest::newRow("a drop-frame label on the 29.97 rate") << StartTime::ofLabel("01:00:00;00", rate("29.97")) << "29.97d"
                                                          << "01:00:00;00" << qint64(172799827);
    // The list's rate is enough to show the label, but samplesAt() is given no frame rate, so no
    // sample count can be worked out.
    QTest::newRow("a label without a rate is read at the list's") << StartTime::ofLabel("01:00:00:00", std::nullopt) << "24"
                                                                  << "01:00:00:00" << qint64(-1);
}

// at() can fail, so its error is printed before the text is looked at. samplesAt() returns an
// optional, and -1 stands in for an empty one to match the table.
void TestGetClip::startsOnAClock()
{
    QFETCH(StartTime, start);
    QFETCH(QString, listRate);
    QFETCH(QString, shown);
    QFETCH(qint64, samplesAt48k);
    const auto tc = start.at(FrameRate::fromText(listRate).value());
    QVERIFY2(tc, qPrintable(tc.error()));
    QCOMPARE(tc->text(), shown);
    QCOMPARE(start.samplesAt(48000).value_or(-1), samplesAt48k);
}

QTEST_GUILESS_MAIN(TestGetClip)
#include "tst_getclip.moc"
