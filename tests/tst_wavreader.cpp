#include "clips/wavreader.h"
#include "wavfixture.h"

#include <sndfile.h>

#include <QBuffer>
#include <QtTest>

namespace {

// Runs the reader on bytes in memory. The data must be set before the buffer is opened, because
// QBuffer ignores setData on an open buffer.
Result<WavInfo> parse(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return parseWav(buffer);
}

// An iXML document as a recorder writes it: the given elements inside BWFXML.
QByteArray ixmlDoc(const QByteArray& elements)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BWFXML>\n<IXML_VERSION>1.61</IXML_VERSION>\n" + elements + "</BWFXML>\n";
}

// Builds a SPEED element whose sample count since midnight is split into two 32-bit halves:
// 8640000000 becomes HI 2 and LO 50065408. The NOTE inside is a decoy, as a reader that took any
// NOTE element would report it as the note of the take.
QByteArray speed(const QByteArray& rate, const QByteArray& flag, quint64 samples, int samrate)
{
    return "<SPEED><NOTE>speed note, not the take's</NOTE><MASTER_SPEED>" + rate + "</MASTER_SPEED><TIMECODE_RATE>" + rate
        + "</TIMECODE_RATE><TIMECODE_FLAG>" + flag + "</TIMECODE_FLAG><TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI>"
        + QByteArray::number(samples >> 32) + "</TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI><TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO>"
        + QByteArray::number(samples & 0xffffffffu) + "</TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO><TIMESTAMP_SAMPLE_RATE>"
        + QByteArray::number(samrate) + "</TIMESTAMP_SAMPLE_RATE></SPEED>\n";
}

// Small but real audio, so libsndfile accepts the file too.
const QByteArray kAudio(48000 * 2 * 2 / 10, '\x01'); // 0.1 s, 2 ch, 16 bit

} // namespace

class TestWavReader : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void recordingDate_data();
    void recordingDate();
    void formatAndDuration();
    void noBextLeavesNameAndRate();
    void description_data();
    void description();
    void chunkWalk_data();
    void chunkWalk();
    void faults_data();
    void faults();
    void faultNamesTheFile();
    void agreesWithLibsndfile_data();
    void agreesWithLibsndfile();
    void ixml_data();
    void ixml();
    void ixmlTrackList();
    void ixmlAsWritten_data();
    void ixmlAsWritten();
    void ixmlSpeedAndFileSet_data();
    void ixmlSpeedAndFileSet();
};

void TestWavReader::formatAndDuration()
{
    // Two channels of 3 bytes make a 6-byte frame: 2880000 bytes are 480000 frames, which is 10 s
    // at 48000 a second.
    const auto info = parse(wav::file(wav::fmt(2, 48000, 24) + wav::data(QByteArray(2880000, '\0'))));
    QVERIFY2(info.ok(), qPrintable(info.error()));
    QCOMPARE(info->numchan, 2);
    QCOMPARE(info->samrate, 48000);
    QCOMPARE(info->sampleFrames, 480000.0);
    QCOMPARE(info->lengthSeconds, 10.0);

    // 12-bit audio is stored in two bytes a sample, as its block alignment says.
    const auto twelve = parse(wav::file(wav::fmt(1, 8000, 12) + wav::data(QByteArray(300, '\0'))));
    QVERIFY(twelve.ok());
    // 300 bytes in 2-byte frames give 150. Counting 12 bits as 1.5 bytes would give 200.
    QCOMPARE(twelve->sampleFrames, 150.0);
}

void TestWavReader::noBextLeavesNameAndRate()
{
    const auto info = parse(wav::file(wav::fmt(1, 48000, 16) + wav::data(kAudio)));
    QVERIFY(info.ok());
    // A start of -1 means that the file gives none; 0 would be a real start at midnight.
    QCOMPARE(info->tc, qint64(-1));
    QVERIFY(!info->scene && !info->take && !info->fps);
}

void TestWavReader::description_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("scene"); // "-" where nothing is set
    QTest::addColumn<QString>("take");
    QTest::addColumn<QString>("fps");

    QTest::newRow("recorder lines") << QByteArray("sSPEED=025.000-ND\r\nsTAKE=3\r\nsSCENE=12A\r\n") << "12A"
                                    << "3"
                                    << "25";
    QTest::newRow("23.976") << QByteArray("sSPEED=023.976-ND\r\n") << "-"
                            << "-"
                            << "23.976";
    QTest::newRow("24") << QByteArray("sSPEED=024.000-ND\r\n") << "-"
                        << "-"
                        << "24";
    QTest::newRow("30") << QByteArray("sSPEED=030.000-ND\r\n") << "-"
                        << "-"
                        << "30";
    QTest::newRow("29.97 DF") << QByteArray("sSPEED=029.970-DF\r\n") << "-"
                              << "-"
                              << "29.97d";
    QTest::newRow("29.97 ND in capitals is non-drop") << QByteArray("sSPEED=029.970-ND\r\n") << "-"
                                                      << "-"
                                                      << "29.97";
    QTest::newRow("NDF is non-drop") << QByteArray("sSPEED=29.970-NDF\r\n") << "-"
                                     << "-"
                                     << "29.97";
    QTest::newRow("D alone is drop-frame") << QByteArray("sSPEED=29.97D\r\n") << "-"
                                           << "-"
                                           << "29.97d";
    QTest::newRow("no mark is non-drop") << QByteArray("sSPEED=029.970\r\n") << "-"
                                         << "-"
                                         << "29.97";
    QTest::newRow("59.94 drop-frame") << QByteArray("sSPEED=059.940-DF\r\n") << "-"
                                      << "-"
                                      << "59.94d";
    QTest::newRow("25 cannot be drop-frame") << QByteArray("sSPEED=025.000-DF\r\n") << "-"
                                             << "-"
                                             << "25";
    QTest::newRow("mark glued to the number") << QByteArray("sSPEED=025.000ND\r\n") << "-"
                                              << "-"
                                              << "25";
    QTest::newRow("30 NDF") << QByteArray("sSPEED=30.000-NDF\r\n") << "-"
                            << "-"
                            << "30";
    QTest::newRow("125 is not 25") << QByteArray("sSPEED=125.000-ND\r\n") << "-"
                                   << "-"
                                   << "-";
    QTest::newRow("240 is not 24") << QByteArray("sSPEED=240\r\n") << "-"
                                   << "-"
                                   << "-";
    QTest::newRow("29.97 nd") << QByteArray("sSPEED=29.97nd\r\n") << "-"
                              << "-"
                              << "29.97";
    QTest::newRow("50") << QByteArray("sSPEED=050.000-ND\r\n") << "-"
                        << "-"
                        << "50";
    QTest::newRow("59.94") << QByteArray("sSPEED=059.940-ND\r\n") << "-"
                           << "-"
                           << "59.94";
    QTest::newRow("48") << QByteArray("sSPEED=048.000-ND\r\n") << "-"
                        << "-"
                        << "48";
    QTest::newRow("47.952") << QByteArray("sSPEED=047.952-ND\r\n") << "-"
                            << "-"
                            << "47.952";
    QTest::newRow("framerate key any case") << QByteArray("FrameRate=25\r\nScene=Big\r\n") << "Big"
                                            << "-"
                                            << "25";
    QTest::newRow("speed without equals") << QByteArray("speed 25\r\n") << "-"
                                          << "-"
                                          << "-";
    QTest::newRow("value between first and second equals") << QByteArray("sNOTE=scene=4\r\n") << "scene"
                                                           << "-"
                                                           << "-";
    QTest::newRow("later line wins") << QByteArray("sTAKE=1\r\nsTAKE=2\r\n") << "-"
                                     << "2"
                                     << "-";
    QTest::newRow("unclosed last line is cut at the padding") << QByteArray("sSCENE=9\r\nsTAKE=3") << "9"
                                                              << "3"
                                                              << "-";
    QTest::newRow("a bare carriage return ends the last line") << QByteArray("sSCENE=9\r\nsTAKE=1\r") << "9"
                                                               << "1"
                                                               << "-";
    QTest::newRow("CR-only lines") << QByteArray("sSCENE=5\rsTAKE=4\r") << "5"
                                   << "4"
                                   << "-";
    QTest::newRow("LF-only lines") << QByteArray("sSCENE=7\nsTAKE=2\nsSPEED=024.000\n") << "7"
                                   << "2"
                                   << "24";
    QTest::newRow("invalid UTF-8 becomes U+FFFD") << QByteArray("sSCENE=\xff"
                                                                "1\r\n")
                                                  << QString::fromUtf8("\xef\xbf\xbd"
                                                                       "1")
                                                  << "-"
                                                  << "-";
    QTest::newRow("UTF-8 scene name") << QByteArray("sSCENE=Caf\xc3\xa9\r\n") << QString::fromUtf8("Caf\xc3\xa9") << "-"
                                      << "-";
}

void TestWavReader::description()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, scene);
    QFETCH(QString, take);
    QFETCH(QString, fps);
    // The time reference counts samples since midnight: 1728000000 at 48000 a second is 36000 s,
    // or 10:00:00.
    const auto info = parse(wav::file(wav::fmt(2, 48000, 16) + wav::bext(text, 1728000000) + wav::data(kAudio)));
    QVERIFY2(info.ok(), qPrintable(info.error()));
    QCOMPARE(info->tc, qint64(1728000000));
    // The dash tells a field that was never set from one set to an empty text.
    QCOMPARE(info->scene.value_or("-"), scene);
    QCOMPARE(info->take.value_or("-"), take);
    QCOMPARE(info->fps.value_or("-"), fps);
    // Zero bytes from the padding can be hard to see in a failed comparison, so they are looked
    // for on their own.
    for (const auto& field : {info->scene, info->take})
        QVERIFY(!field.value_or(QString()).contains(QChar(0)));
}

void TestWavReader::chunkWalk_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<double>("dur");
    QTest::addColumn<qint64>("tc");

    // One channel of 16 bits makes a 2-byte frame, so the expected counts in most rows are half
    // the number of audio bytes. The column "dur" holds sample frames, not seconds.
    const QByteArray fmt = wav::fmt(1, 48000, 16);
    const QByteArray bext = wav::bext("sTAKE=1\r\n", 4800);
    // The body "abc" has 3 bytes, and RIFF fills odd chunks up with one more. Without stepping
    // over that byte, the walk would read the next chunk id one byte too early.
    QTest::newRow("odd chunk with pad byte")
        << wav::file(wav::chunk("junk", "abc") + fmt + bext + wav::data(QByteArray(100, '\0'))) << 50.0 << qint64(4800);
    // Without a pad byte the next chunk follows right after the body.
    QTest::newRow("odd chunk without pad byte")
        << wav::file(wav::chunk("junk", "abc", false) + fmt + bext + wav::data(QByteArray(100, '\0'))) << 50.0 << qint64(4800);
    // 101 bytes are 50.5 frames: the half frame is not rounded away, which is why the frame count
    // is a double.
    QTest::newRow("file ends after odd data without pad byte")
        << wav::file(fmt + bext + wav::chunk("data", QByteArray(101, '\0'), false)) << 50.5 << qint64(4800);
    QTest::newRow("two LIST chunks") << wav::file(wav::chunk("LIST", "INFOaaaa") + fmt + wav::chunk("LIST", "INFObbbbbb")
                                                  + wav::data(QByteArray(10, '\0')))
                                     << 5.0 << qint64(-1);
    // The later chunk counts alone: 40 bytes give 20 frames, not the 5 of the first chunk or the
    // 25 of both.
    QTest::newRow("later data chunk replaces the earlier one")
        << wav::file(fmt + wav::data(QByteArray(10, '\0')) + wav::data(QByteArray(40, '\0'))) << 20.0 << qint64(-1);
    // RF64: the data size comes from ds64, and chunks after the audio are still found.
    const QByteArray ds64 = wav::chunk("ds64", wav::u64(1000) + wav::u64(200) + wav::u64(100) + wav::u32(0));
    // A 32-bit size of 0xFFFFFFFF says that the real one is in ds64, here 200 bytes or 100 frames.
    // The walk also needs that size to step over the audio and reach the bext chunk behind it.
    QTest::newRow("RF64 with bext after the audio")
        << wav::file(ds64 + fmt + wav::chunk("data", QByteArray(200, '\0'), true, 0xFFFFFFFF) + bext, "RF64") << 100.0
        << qint64(4800);
    // Unfinalised recordings: the audio runs to the end of the file.
    QTest::newRow("data size beyond the end of the file")
        << wav::file(fmt + wav::chunk("data", QByteArray(8, '\0'), true, 4800)) << 4.0 << qint64(-1);
    // A size of 0 with bytes behind it is taken as audio up to the end of the file, 96 bytes or 48
    // frames, and those bytes are not walked as chunks.
    QTest::newRow("data size 0 after a power cut")
        << wav::file(fmt + bext + wav::chunk("data", QByteArray(96, '\0'), true, 0)) << 48.0 << qint64(4800);
    // As a signed 64-bit number this size would be -16, and added to a position it would wrap
    // around. It has to be limited to the 8 bytes that are left, which are 4 frames.
    QTest::newRow("RF64 size larger than the file")
        << wav::file(wav::chunk("ds64", wav::u64(0) + wav::u64(0xFFFFFFFFFFFFFFF0ull) + wav::u64(0) + wav::u32(0)) + fmt
                         + wav::chunk("data", QByteArray(8, '\0'), true, 0xFFFFFFFF),
                     "RF64")
        << 4.0 << qint64(-1);
    // 12-bit audio is stored in 2-byte samples: the block alignment says so.
    QTest::newRow("12-bit stereo in 4-byte frames")
        << wav::file(wav::fmt(2, 48000, 12) + wav::data(QByteArray(400, '\0'))) << 100.0 << qint64(-1);
    // The start is kept in a signed 64-bit number that ends at 2^63 - 1, so this value would turn
    // negative. It is reported as -1, like a missing one, and the file still reads.
    QTest::newRow("time reference of 2^63 is none")
        << wav::file(fmt + wav::bext("", 0x8000000000000000ull) + wav::data(QByteArray(10, '\0'))) << 5.0 << qint64(-1);
}

void TestWavReader::chunkWalk()
{
    QFETCH(QByteArray, bytes);
    QFETCH(double, dur);
    QFETCH(qint64, tc);
    const auto info = parse(bytes);
    QVERIFY2(info.ok(), qPrintable(info.error()));
    QCOMPARE(info->sampleFrames, dur);
    QCOMPARE(info->tc, tc);
}

void TestWavReader::faults_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("cause");

    // Rows that test another chunk start from this valid fmt and data, so the fault named is the
    // only one in the file.
    const QByteArray fmt = wav::fmt(2, 48000, 16);
    const QByteArray data = wav::data(QByteArray(16, '\0'));
    // An empty file has no chunks to walk, so it fails in the check after the walk and not as a
    // header that is cut short.
    QTest::newRow("empty file") << QByteArray() << "no fmt chunk";
    // Three bytes cannot hold a chunk header, which takes 4 for the id and 4 for the size. The
    // error comes although fmt and data were already read.
    QTest::newRow("chunk header cut short") << wav::file(fmt + data + "LIS") << "chunk header";
    QTest::newRow("no fmt") << wav::file(data) << "no fmt chunk";
    QTest::newRow("no data") << wav::file(fmt) << "no data chunk";
    // Without ds64 the marker size has nothing to refer to, so the file is refused instead of
    // being read to its end like the unfinished recordings in chunkWalk.
    QTest::newRow("RF64 size without ds64") << wav::file(fmt + wav::chunk("data", QByteArray(16, '\0'), true, 0xFFFFFFFF), "RF64")
                                            << "ds64";
    // The chunk announces 28 bytes and 3 follow.
    QTest::newRow("ds64 cut short") << wav::file(fmt + data + "ds64" + wav::u32(28) + "abc") << "ds64";
    QTest::newRow("zero channels") << wav::file(wav::fmt(0, 48000, 16) + data) << "0 channels";
    QTest::newRow("zero sample rate") << wav::file(wav::fmt(2, 0, 16) + data) << "sample rate of 0";
    QTest::newRow("zero bits") << wav::file(wav::fmt(2, 48000, 0) + data) << "0 bits";
    // The channel count is read as a signed 16-bit number, so 0xFFFF shows up as -1 in the
    // message.
    QTest::newRow("negative channels") << wav::file(wav::fmt(0xFFFF, 48000, 16) + data) << "-1 channels";
    // The chunk is last and unpadded so that the file ends inside the format fields.
    QTest::newRow("fmt cut short") << wav::file(data + wav::chunk("fmt ", "\x01\x00\x02", false)) << "fmt chunk";
    // The time reference begins 338 bytes into the chunk, behind the description, names, date and
    // time, so a body of 300 bytes ends before it.
    QTest::newRow("time reference cut short")
        << wav::file(fmt + data + wav::chunk("bext", QByteArray(300, '\0'))) << "time reference";
    QTest::newRow("chunk id not text") << wav::file(fmt + data + wav::chunk("\xff\xfe\xfd\xfc", "ab")) << "not text";
}

// Only a part of the message is compared, so its wording can change as long as the cause stays in
// it.
void TestWavReader::faults()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, cause);
    const auto info = parse(bytes);
    QVERIFY(!info.ok());
    QVERIFY2(info.error().contains(cause), qPrintable(info.error()));
}

// Reading by path puts the path and a colon in front of the error, which tells the user which of
// many files failed. A file that does not exist must be named as well.
void TestWavReader::faultNamesTheFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Scene 4 T3.WAV");
    QVERIFY(wav::write(path, wav::file(wav::data(kAudio))));
    const auto info = parseWav(path);
    QVERIFY(!info.ok());
    QVERIFY(info.error().startsWith(path + ": "));
    QVERIFY(info.error().contains("no fmt chunk"));

    const auto missing = parseWav(dir.filePath("gone.wav"));
    QVERIFY(!missing.ok());
    QVERIFY(missing.error().contains("gone.wav"));
}

void TestWavReader::agreesWithLibsndfile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray fmt = wav::fmt(2, 48000, 16);
    QTest::newRow("plain") << wav::file(fmt + wav::data(kAudio));
    QTest::newRow("recorder bext") << wav::file(fmt + wav::bext("sSPEED=025.000-ND\r\nsTAKE=3\r\nsSCENE=12A\r\n", 1728000000)
                                                + wav::data(kAudio));
    // The last sample of a day at 48000 is 4147199999. It fits in 32 bits only when they are
    // unsigned, so a low half read as signed would fail here.
    QTest::newRow("bext after audio") << wav::file(fmt + wav::data(kAudio) + wav::bext("sSCENE=after\r\n", 86400ull * 48000 - 1));
    // This value needs both halves of the time reference: a high half of 1 and a low half with all
    // bits set.
    QTest::newRow("large time reference") << wav::file(fmt + wav::bext("sNOTE=x\r\n", 0x1FFFFFFFFull) + wav::data(kAudio));
}

// Writes the bytes to disk and reads them with both readers, so the expected values come from
// libsndfile and not from a table.
void TestWavReader::agreesWithLibsndfile()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString path = dir.filePath("take.wav");
    QVERIFY(wav::write(path, bytes));

    const auto info = parseWav(path);
    QVERIFY2(info.ok(), qPrintable(info.error()));

    SF_INFO sfinfo{};
    SNDFILE* sf = sf_open(QFile::encodeName(path).constData(), SFM_READ, &sfinfo);
    // No handle exists after a failed open, and sf_strerror takes null to give the error of that
    // last open.
    QVERIFY2(sf, sf_strerror(nullptr));
    QCOMPARE(info->numchan, sfinfo.channels);
    QCOMPARE(info->samrate, sfinfo.samplerate);
    QCOMPARE(info->sampleFrames, double(sfinfo.frames));

    SF_BROADCAST_INFO bi{};
    // The broadcast fields are copied into bi, so the file can be closed before they are compared.
    const bool hasBext = sf_command(sf, SFC_GET_BROADCAST_INFO, &bi, sizeof(bi)) == SF_TRUE;
    sf_close(sf);
    QCOMPARE(hasBext, info->tc >= 0);
    if (!hasBext)
        return;
    // The high half is widened to 64 bits before the shift, because shifting a 32-bit value by 32
    // is undefined.
    const quint64 reference = (quint64(bi.time_reference_high) << 32) | bi.time_reference_low;
    QCOMPARE(quint64(info->tc), reference);

    // The description as libsndfile reads it, split into lines, gives the same fields.
    const QByteArray description(bi.description, int(qstrnlen(bi.description, sizeof(bi.description))));
    // Follows the rules from the description table: any letter case, the value between the first
    // two equals signs, and a later line replacing an earlier one. With no scene line it stays
    // null, which compares equal to the default of an unset scene.
    QString scene;
    for (const QString& line : QString::fromUtf8(description).split("\r\n")) {
        if (line.toLower().contains("scene="))
            scene = line.section('=', 1, 1);
    }
    QCOMPARE(info->scene.value_or(QString()), scene);
}

void TestWavReader::ixml_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("tc");
    QTest::addColumn<QString>("tcsource");
    QTest::addColumn<QString>("scene");
    QTest::addColumn<QString>("take");
    QTest::addColumn<QString>("fps");
    QTest::addColumn<QString>("tape");
    QTest::addColumn<QString>("note");
    QTest::addColumn<bool>("circled");
    QTest::addColumn<bool>("noted"); // the file carries a note that its iXML was ignored

    const QByteArray fmt = wav::fmt(2, 48000, 16);
    // The note holds an escaped ampersand, so the expected "wind & a plane" shows that the XML is
    // decoded and not cut out as raw text.
    const QByteArray full = ixmlDoc("<PROJECT>Harbour</PROJECT><SCENE>12A</SCENE><TAKE>3</TAKE><TAPE>DAY01</TAPE>"
                                    "<CIRCLED>TRUE</CIRCLED><NOTE>wind &amp; a plane</NOTE>\n"
                                    + speed("25/1", "NDF", 1728000000, 48000));
    QTest::newRow("no bext: iXML gives the start, scene, take and rate")
        << wav::file(fmt + wav::chunk("iXML", full) + wav::data(kAudio)) << qint64(1728000000) << "ixml"
        << "12A"
        << "3"
        << "25"
        << "DAY01"
        << "wind & a plane" << true << false;
    // The count is given at 96000 samples a second while the file runs at 48000, so it is
    // converted: 8640000000 / 96000 is 90000 s, and times 48000 gives 4320000000. The zero bytes
    // after the closing tag must not make the XML count as broken.
    QTest::newRow("a start past 2^32 samples, zero padding after the XML")
        << wav::file(fmt + wav::chunk("iXML", ixmlDoc(speed("24000/1001", "NDF", 8640000000ull, 96000)) + QByteArray(7, '\0'))
                     + wav::data(kAudio))
        << qint64(4320000000) << "ixml"
        << "-"
        << "-"
        << "23.976"
        << ""
        << "" << false << false;
    // The iXML start of 1 loses to the 864000000 in bext, which is 18000 s or 05:00:00. The empty
    // description leaves the other fields open for iXML.
    QTest::newRow("bext with an empty description: bext's start, iXML's scene, take and rate") << wav::file(
        fmt + wav::bext("", 864000000)
        + wav::chunk("iXML",
                     ixmlDoc("<SCENE>7</SCENE><TAKE>2</TAKE><CIRCLED>FALSE</CIRCLED>" + speed("30000/1001", "DF", 1, 48000)))
        + wav::data(kAudio)) << qint64(864000000) << "bext"
                                                                                               << "7"
                                                                                               << "2"
                                                                                               << "29.97d"
                                                                                               << ""
                                                                                               << "" << false << false;
    // The choice is made field by field: scene and rate stay with bext, while the take is missing
    // there and comes from iXML.
    QTest::newRow("conflicting rates and scenes: bext first") << wav::file(
        fmt + wav::bext("sSPEED=025.000-ND\r\nsSCENE=4\r\n", 864000000)
        + wav::chunk("iXML", ixmlDoc("<SCENE>99</SCENE><TAKE>5</TAKE>" + speed("24/1", "NDF", 1, 48000))) + wav::data(kAudio))
                                                              << qint64(864000000) << "bext"
                                                              << "4"
                                                              << "5"
                                                              << "25"
                                                              << ""
                                                              << "" << false << false;
    // SCENE is complete before the broken TAKE, yet its 9 must not get through: iXML counts as a
    // whole or not at all.
    QTest::newRow("broken XML: ignored with a note, bext stands")
        << wav::file(fmt + wav::bext("sSCENE=1\r\n", 864000000) + wav::chunk("iXML", "<BWFXML><SCENE>9</SCENE><TAKE>4</BWFXML>")
                     + wav::data(kAudio))
        << qint64(864000000) << "bext"
        << "1"
        << "-"
        << "-"
        << ""
        << "" << false << true;
    // The chunk announces 5000 bytes and 8 follow. A cut iXML chunk costs only its own details, so
    // the file still reads and carries a note.
    QTest::newRow("iXML chunk running past the file's end")
        << wav::file(fmt + wav::data(kAudio) + "iXML" + wav::u32(5000) + "<BWFXML>") << qint64(-1) << "none"
        << "-"
        << "-"
        << "-"
        << ""
        << "" << false << true;
    const QByteArray ds64 = wav::chunk("ds64", wav::u64(0) + wav::u64(kAudio.size()) + wav::u64(0) + wav::u32(0));
    // The iXML chunk can be reached only by stepping over the audio with the size from ds64, since
    // the data chunk holds just the marker.
    QTest::newRow("RF64 with iXML after the audio")
        << wav::file(ds64 + fmt + wav::chunk("data", kAudio, true, 0xFFFFFFFF) + wav::chunk("iXML", full), "RF64")
        << qint64(1728000000) << "ixml"
        << "12A"
        << "3"
        << "25"
        << "DAY01"
        << "wind & a plane" << true << false;
}

void TestWavReader::ixml()
{
    QFETCH(QByteArray, bytes);
    const auto info = parse(bytes);
    QVERIFY2(info.ok(), qPrintable(info.error()));
    QTEST(info->tc, "tc");
    QTEST(startSourceWord(info->tcsource), "tcsource");
    QTEST(info->scene.value_or("-"), "scene");
    QTEST(info->take.value_or("-"), "take");
    QTEST(info->fps.value_or("-"), "fps");
    QTEST(info->recorder.tape, "tape");
    QTEST(info->recorder.note, "note");
    QTEST(info->recorder.circled.value_or(false), "circled");
    QFETCH(bool, noted);
    QCOMPARE(!info->notes.isEmpty(), noted);
    if (noted)
        QVERIFY2(info->notes.first().contains("iXML"), qPrintable(info->notes.first()));
}

// Builds a list of eight named tracks and checks that names, functions and order come through.
// Channel numbers start at 1 and the list at 0, so tracknames[3] is channel 4.
void TestWavReader::ixmlTrackList()
{
    QByteArray tracks = "<TRACK_LIST><TRACK_COUNT>8</TRACK_COUNT>";
    const char* names[] = {"MixL", "MixR", "Boom", "Lav Anna", "Lav Ben", "Lav Cleo", "Plant", "LTC"};
    for (int i = 0; i < 8; ++i) {
        tracks += "<TRACK><CHANNEL_INDEX>" + QByteArray::number(i + 1) + "</CHANNEL_INDEX><INTERLEAVE_INDEX>"
            + QByteArray::number(i + 1) + "</INTERLEAVE_INDEX><NAME>" + names[i] + "</NAME><FUNCTION>" + (i < 2 ? "MIX" : "")
            + "</FUNCTION></TRACK>";
    }
    tracks += "</TRACK_LIST>";
    // The audio is 10 frames of 8 channels at 3 bytes, so the file has as many channels as the
    // list has tracks.
    const auto info = parse(
        wav::file(wav::fmt(8, 48000, 24) + wav::chunk("iXML", ixmlDoc(tracks)) + wav::data(QByteArray(8 * 3 * 10, '\0'))));
    QVERIFY2(info.ok(), qPrintable(info.error()));
    QCOMPARE(info->recorder.tracknames.size(), 8);
    // The extra parentheses keep the commas inside the braces from being taken as separate macro
    // arguments.
    QCOMPARE(info->recorder.tracknames[0], (TrackName{1, "MixL", "MIX"}));
    QCOMPARE(info->recorder.tracknames[3], (TrackName{4, "Lav Anna", ""}));
    QCOMPARE(info->recorder.tracknames[7], (TrackName{8, "LTC", ""}));
}

void TestWavReader::ixmlAsWritten_data()
{
    // The document, whether it is read, and the scene and note read from it ("-" where broken).
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("scene");
    QTest::addColumn<QString>("note");
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    QTest::newRow("entities and character references")
        << head + "<BWFXML><SCENE>12&amp;A</SCENE><NOTE>&lt;wind&gt; &quot;plane&quot; &apos;x&apos;&#13;&#x41;</NOTE></BWFXML>"
        << "12&A"
        << "<wind> \"plane\" 'x'\rA";
    QTest::newRow("CDATA, comments, attributes and a DOCTYPE")
        << QByteArray("<?xml version='1.0'?><!DOCTYPE BWFXML [<!ELEMENT BWFXML ANY>]><!-- made by a recorder -->"
                      "<BWFXML version=\"2.1\"><SCENE a='1' b=\"2\"><![CDATA[4<B>]]></SCENE><!-- x --><NOTE/></BWFXML>")
        << "4<B>"
        << "";
    QTest::newRow("a leaf's own text; its children's left out")
        << head + "<BWFXML><SCENE> 7 <SUB>x</SUB>B </SCENE><OTHER><SCENE>not this</SCENE></OTHER></BWFXML>\n\0\0"
        << "7 B"
        << "";
    QTest::newRow("line breaks as XML hands them on")
        << QByteArray("<BWFXML><SCENE>1</SCENE><NOTE>wind\r\nplane\rdoor&#13;</NOTE></BWFXML>") << "1"
        << "wind\nplane\ndoor";
    QTest::newRow("names in any case") << QByteArray("<bwfxml><Scene>3</Scene><note>n</note></bwfxml>") << "3"
                                       << "n";
    QTest::newRow("UTF-8 text and a byte-order mark")
        << QByteArray("\xef\xbb\xbf<BWFXML><SCENE>Caf\xc3\xa9</SCENE></BWFXML>") << "Café"
        << "";
    QTest::newRow("declared Latin-1") << QByteArray(
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><BWFXML><SCENE>Caf\xe9</SCENE></BWFXML>")
                                      << "Café"
                                      << "";
    QTest::newRow("UTF-16 by its byte-order mark") << QByteArray("\xff\xfe")
            + QByteArray::fromRawData(reinterpret_cast<const char*>(u"<BWFXML><SCENE>9</SCENE></BWFXML>"), 66)
                                                   << "9"
                                                   << "";
    QTest::newRow("an unclosed element") << QByteArray("<BWFXML><SCENE>9</SCENE><TAKE>4</BWFXML>") << "-"
                                         << "-";
    QTest::newRow("a tag closed by another name") << QByteArray("<BWFXML><SCENE>9</TAKE></BWFXML>") << "-"
                                                  << "-";
    QTest::newRow("the document cut short") << QByteArray("<BWFXML><SCENE>9</SCENE>") << "-"
                                            << "-";
    QTest::newRow("an unknown entity") << QByteArray("<BWFXML><SCENE>&nbsp;</SCENE></BWFXML>") << "-"
                                       << "-";
    QTest::newRow("a bare ampersand") << QByteArray("<BWFXML><NOTE>wind & plane</NOTE></BWFXML>") << "-"
                                      << "-";
    QTest::newRow("an unquoted attribute") << QByteArray("<BWFXML v=2><SCENE>9</SCENE></BWFXML>") << "-"
                                           << "-";
    QTest::newRow("two roots") << QByteArray("<BWFXML/><BWFXML><SCENE>9</SCENE></BWFXML>") << "-"
                               << "-";
    QTest::newRow("text outside the root") << QByteArray("<BWFXML><SCENE>9</SCENE></BWFXML>junk") << "-"
                                           << "-";
    QTest::newRow("nothing but a comment") << QByteArray("<!-- -->") << "-"
                                           << "-";
    QTest::newRow("an unknown encoding") << QByteArray("<?xml version=\"1.0\" encoding=\"X-NONE\"?><BWFXML/>") << "-"
                                         << "-";
}

void TestWavReader::ixmlAsWritten()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, scene);
    QFETCH(QString, note);
    const auto info = parse(wav::file(wav::fmt(1, 48000, 16) + wav::chunk("iXML", xml) + wav::data(kAudio)));
    QVERIFY2(info.ok(), qPrintable(info.error()));
    if (scene == "-") {
        // Broken: left out whole, with a note that says where.
        QVERIFY(!info->scene);
        QVERIFY2(info->notes.join('\n').contains(QRegularExpression("the iXML chunk is not valid XML \\(line \\d+: .+\\)")),
                 qPrintable(info->notes.join('\n')));
        return;
    }
    QVERIFY2(info->notes.isEmpty(), qPrintable(info->notes.join('\n')));
    QCOMPARE(info->scene.value_or("-"), scene);
    QCOMPARE(info->recorder.note, note);
}

void TestWavReader::ixmlSpeedAndFileSet_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("pulled");
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("index");
    QTest::newRow("pulled down") << QByteArray(
        "<SPEED><MASTER_SPEED>30000/1001</MASTER_SPEED><CURRENT_SPEED>30/1</CURRENT_SPEED></SPEED>")
                                 << true << "" << 0 << 0;
    QTest::newRow("pulled up") << QByteArray(
        "<SPEED><MASTER_SPEED>24/1</MASTER_SPEED><CURRENT_SPEED>24000/1001</CURRENT_SPEED></SPEED>")
                               << true << "" << 0 << 0;
    QTest::newRow("at speed") << QByteArray("<SPEED><MASTER_SPEED>25/1</MASTER_SPEED><CURRENT_SPEED>25/1</CURRENT_SPEED></SPEED>")
                              << false << "" << 0 << 0;
    QTest::newRow("pulled down, written as decimals with spaces")
        << QByteArray("<SPEED><MASTER_SPEED> 29.970\n</MASTER_SPEED><CURRENT_SPEED>30 / 1</CURRENT_SPEED></SPEED>") << true << ""
        << 0 << 0;
    QTest::newRow("a count with a sign, an index with spaces") << QByteArray(
        "<FILE_SET><TOTAL_FILES>+2</TOTAL_FILES><FAMILY_UID>F</FAMILY_UID><FILE_SET_INDEX> 2 </FILE_SET_INDEX></FILE_SET>")
                                                               << false << "F" << 2 << 2;
    QTest::newRow("split set, letter index") << QByteArray(
        "<FILE_SET><TOTAL_FILES>2</TOTAL_FILES><FAMILY_UID>ABC123</FAMILY_UID><FILE_SET_INDEX>B</FILE_SET_INDEX></FILE_SET>")
                                             << false << "ABC123" << 2 << 2;
    QTest::newRow("split set, number index") << QByteArray(
        "<FILE_SET><TOTAL_FILES>4</TOTAL_FILES><FAMILY_UID>F</FAMILY_UID><FILE_SET_INDEX>3</FILE_SET_INDEX></FILE_SET>")
                                             << false << "F" << 4 << 3;
}

void TestWavReader::ixmlSpeedAndFileSet()
{
    QFETCH(QByteArray, body);
    const auto info
        = parse(wav::file(wav::fmt(2, 48000, 16) + wav::chunk("iXML", ixmlDoc(body)) + wav::data(QByteArray(40, '\0'))));
    QVERIFY2(info.ok(), qPrintable(info.error()));
    // Without a FILE_SET the family stays empty and both numbers stay 0, as the speed rows expect.
    QTEST(info->recorder.speedPulled, "pulled");
    QTEST(info->recorder.familyUid, "family");
    QTEST(info->recorder.totalFiles, "total");
    QTEST(info->recorder.fileSetIndex, "index");
}

void TestWavReader::recordingDate_data()
{
    QTest::addColumn<QByteArray>("bextDate"); // empty: no bext chunk
    QTest::addColumn<QByteArray>("ixmlDate"); // empty: no iXML chunk
    QTest::addColumn<QString>("date"); // empty: none
    QTest::newRow("bext") << QByteArray("2018-06-01") << QByteArray() << "2018-06-01";
    // Dates written with colons or slashes come out with hyphens, so later code meets one form
    // only.
    QTest::newRow("bext with colons") << QByteArray("2018:06:01") << QByteArray() << "2018-06-01";
    QTest::newRow("bext before iXML") << QByteArray("2018-06-01") << QByteArray("2020-01-02") << "2018-06-01";
    // Ten zero bytes are not an empty array, so a bext chunk is written, but with a blank date.
    // The reader must then go on to iXML instead of stopping at bext.
    QTest::newRow("zeroed bext, then iXML") << QByteArray(10, '\0') << QByteArray("2020-01-02") << "2020-01-02";
    QTest::newRow("no bext, iXML") << QByteArray() << QByteArray("2020/01/02") << "2020-01-02";
    // Month 13 does not exist. The date is left out and the file still reads without an error.
    QTest::newRow("impossible date") << QByteArray("2018-13-45") << QByteArray() << "";
    QTest::newRow("none") << QByteArray() << QByteArray() << "";
}

void TestWavReader::recordingDate()
{
    QFETCH(QByteArray, bextDate);
    QFETCH(QByteArray, ixmlDate);
    QByteArray chunks = wav::fmt(1, 48000, 16);
    if (!bextDate.isEmpty()) {
        QByteArray bext = wav::bext("", 0);
        // The date lies 8 bytes of chunk header plus 320 bytes into the body, behind a description
        // of 256 and two names of 32. Ten bytes replace ten, so a date in the table must be
        // exactly that long or the announced chunk size no longer fits.
        bext.replace(8 + 320, 10, bextDate);
        chunks += bext;
    }
    if (!ixmlDate.isEmpty())
        chunks
            += wav::chunk("iXML", "<BWFXML><BEXT><BWF_ORIGINATION_DATE>" + ixmlDate + "</BWF_ORIGINATION_DATE></BEXT></BWFXML>");
    const auto info = parse(wav::file(chunks + wav::data(QByteArray(96, '\0'))));
    QVERIFY2(info, qPrintable(info.error()));
    QTEST(info->originationDate.value_or(QString()), "date");
}

// This main creates no application object, so a test added here cannot count on an event loop.
QTEST_APPLESS_MAIN(TestWavReader)
#include "tst_wavreader.moc"
