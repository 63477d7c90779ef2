#include "clips/clipjson.h"
#include "clips/getclip.h"
#include "wavfixture.h"

#include <QtTest>

Q_DECLARE_METATYPE(Platform)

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
};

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
    QCOMPARE(clip->fps.value_or("-"), QStringLiteral("25"));
    QCOMPARE(std::get<qint64>(clip->tc), qint64(1728000000));
    QCOMPARE(clip->numchan, 2);
    QCOMPARE(clip->samrate.value_or(0), 48000);
    QCOMPARE(clip->durationSamplesOrSeconds, 480.0);
    QCOMPARE(clip->lengthSeconds, 0.01);
    QVERIFY(!clip->tracklist);
    QVERIFY(clip->display);
    QVERIFY(clip->renderState != RenderState::Done);
    QVERIFY(clip->children.isEmpty());
    QVERIFY(clip->isWav());
}

void TestGetClip::wavWithoutBext()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("T01.wav");
    QVERIFY(wav::write(path, wav::file(wav::fmt(1, 48000, 16) + wav::data(QByteArray(96, '\0')))));
    const auto clip = GetClip(Platform::Other, QString(), path);
    QVERIFY(clip.ok());
    QCOMPARE(std::get<qint64>(clip->tc), qint64(-1));
    QCOMPARE(clip->fps.value_or("-"), QStringLiteral("unknown"));
    QCOMPARE(clip->scene, QStringLiteral("T01"));
    QCOMPARE(clip->take, QStringLiteral("NA"));
}

void TestGetClip::fileDateIsLocalModificationDate()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("T01.wav");
    QVERIFY(wav::write(path, wav::file(wav::fmt(1, 48000, 16) + wav::data(QByteArray(96, '\0')))));
    const QDateTime stamp(QDate(2019, 5, 12), QTime(23, 30), Qt::LocalTime);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(stamp, QFileDevice::FileModificationTime));
    f.close();
    QCOMPARE(creation_date(Platform::Other, path), stamp);
    const auto clip = GetClip(Platform::Other, QString(), path);
    QVERIFY(clip.ok());
    QCOMPARE(clip->creationdate, QStringLiteral("2019-05-12"));
}

void TestGetClip::missingFileFails()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("gone.mov");
    const auto clip = GetClip(Platform::Other, QStandardPaths::findExecutable("ffprobe"), path);
    QVERIFY(!clip.ok());
    QVERIFY(clip.error().contains(path));
}

void TestGetClip::recordAsJson()
{
    ClipItem clip;
    clip.fullpath = "/rec/a.mov";
    clip.fn = "a.mov";
    clip.fps.reset();
    clip.tc = QStringLiteral("01:00:00:00");
    clip.tracklist = QVector<Track>{{"0:1", 2}};
    ClipItem child;
    child.tc = qint64(1728000000);
    clip.children << child;
    const auto j = clipToJson(clip);
    QCOMPARE(QString::fromStdString(j["fps"].dump()), QStringLiteral("-1"));
    QCOMPARE(QString::fromStdString(j["tc"].dump()), QStringLiteral("\"01:00:00:00\""));
    QCOMPARE(QString::fromStdString(j["tracklist"].dump()), QStringLiteral("[[\"0:1\",2]]"));
    QCOMPARE(QString::fromStdString(j["children"][0]["tc"].dump()), QStringLiteral("1728000000"));
    QCOMPARE(QString::fromStdString(j["children"][0]["fps"].dump()), QStringLiteral("\"unknown\""));
}

QTEST_GUILESS_MAIN(TestGetClip)
#include "tst_getclip.moc"
