#include "base/workerpool.h"
#include "cliplist/scanrun.h"
#include "clips/clipjson.h"
#include "clips/getclip.h"
#include "clips/goptimecode.h"
#include "clips/probereader.h"

#include <nlohmann/json.hpp>

#include <QtTest>

#include "scanwait.h"
#include "wavfixture.h"

#include <sys/stat.h>

namespace {

// A worker that answers "ok LINE", hangs on a line holding "hang" and dies on one holding "crash".
QString scriptedWorker(const QTemporaryDir& dir)
{
    const QString path = dir.filePath("worker");
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly))
        return QString();
    // The worker reads one request a line and answers with one line. exec puts sleep in the
    // shell's place, so killing the process ends the sleep as well and leaves no child behind. The
    // crash case ends without an answer.
    script.write("#!/bin/sh\nwhile read -r line; do\n  case \"$line\" in\n    *hang*) exec sleep 60 ;;\n"
                 "    *crash*) exit 3 ;;\n    *) echo \"ok $line\" ;;\n  esac\ndone\n");
    script.close();
    // A file newly written by QFile is not executable, and the pool could not start it.
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    return path;
}

QString worker() { return QStringLiteral(TOLLAMERE_BIN_DIR "/tollamere-probe"); }

// A media file made by FFmpeg from the arguments, or an empty path when FFmpeg failed.
QString make(const QTemporaryDir& dir, const QString& name, const QStringList& args)
{
    // Sets no length itself, unlike the other tests' helper. Callers that use endless lavfi
    // sources must pass -t; one that copies a finished stream needs none.
    QProcess ffmpeg;
    ffmpeg.start(QStandardPaths::findExecutable("ffmpeg"),
                 QStringList{"-v", "error", "-y"} + args + QStringList{dir.filePath(name)});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        return QString();
    return dir.filePath(name);
}

// The worker's answers for the files, by path.
QHash<QString, ProcessResult> askWorker(const QStringList& paths, int atOnce)
{
    // Each path is sent as a JSON string, so quotes and line breaks in it are escaped and a
    // request stays on one line. The path is also the key of its answer, so the paths must differ:
    // two alike would leave the count short and the loop waiting its full minute.
    QVector<WorkerPool::Request> requests;
    for (const QString& path : paths)
        requests.append({path, QByteArray::fromStdString(nlohmann::json(path.toStdString()).dump())});
    WorkerPool pool(worker(), requests, atOnce, 30000);
    QHash<QString, ProcessResult> answers;
    QObject::connect(&pool, &WorkerPool::arrived, [&](const QString& key) { answers.insert(key, pool.take(key)); });
    QElapsedTimer clock;
    clock.start();
    // qWait runs the event loop, which delivers the arrived signal. If the minute passes first,
    // the answer is missing from the hash and value() gives the caller a default result.
    while (answers.size() < paths.size() && clock.elapsed() < 60000)
        QTest::qWait(10);
    return answers;
}

// MPEG-2 systems' CRC-32: polynomial 0x04C11DB7, not reflected, from all ones.
quint32 mpegCrc(const QByteArray& bytes)
{
    quint32 crc = 0xffffffff;
    for (char c : bytes) {
        // The byte is made unsigned before it is widened. A char of 0x80 or more could otherwise
        // be extended with ones and spoil the upper bits.
        crc ^= quint32(quint8(c)) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 0x80000000 ? (crc << 1) ^ 0x04c11db7 : crc << 1;
    }
    return crc;
}

// Writes the lowest bytes of the value with the highest first, as transport streams order them:
// be(0xe100, 2) gives e1 00. Bits above the asked width are dropped.
QByteArray be(quint32 value, int bytes)
{
    QByteArray out;
    for (int i = bytes - 1; i >= 0; --i)
        out += char((value >> (8 * i)) & 0xff);
    return out;
}

// One 188-byte transport-stream packet of a PID: its payload after an adaptation field of
// stuffing that fills the rest.
QByteArray tsPacket(int pid, bool unitStart, int counter, const QByteArray& payload)
{
    // 0x4000 is the flag for the start of a unit, and the lower 13 bits are the PID. The header
    // takes 4 of the 188 bytes, so a payload may hold 184 at most.
    QByteArray packet = be(0x47, 1) + be((unitStart ? 0x4000 : 0) | pid, 2);
    const int stuffing = 184 - payload.size();
    if (stuffing == 0)
        return packet + be(0x10 | (counter & 0xf), 1) + payload;
    // The length byte does not count itself. A 100-byte payload leaves 84 bytes to fill: the
    // length byte says 83, then come one flags byte and 82 of 0xff. With a single byte to fill,
    // the length is 0 and nothing follows it.
    packet += be(0x30 | (counter & 0xf), 1) + be(stuffing - 1, 1);
    if (stuffing > 1)
        packet += be(0x00, 1) + QByteArray(stuffing - 2, char(0xff));
    return packet + payload;
}

// The section's length counts what follows the length field: the body and 4 bytes of CRC. The zero
// in front points to the section's start and belongs to neither the length nor the CRC.
QByteArray psiSection(int tableId, const QByteArray& body)
{
    const QByteArray section = be(tableId, 1) + be(0xb000 | (body.size() + 4), 2) + body;
    return be(0, 1) + section + be(mpegCrc(section), 4);
}

// An MPEG-2 elementary stream in a transport stream whose first group-of-pictures header is cut
// in two by the packet boundary, as a real camera's muxer may leave it: a reader of the file's
// bytes finds the start code cut off from its time code, a demuxer joins them.
QByteArray splitGopTransportStream(const QByteArray& es)
{
    // The length is passed because the pattern begins with zero bytes, which would end a C string
    // at once.
    const int gop = int(es.indexOf(QByteArray("\x00\x00\x01\xb8", 4)));
    // The 14 bytes of PES header, the stream up to the header and 6 bytes more have to fit in one
    // packet of 184. At 150 they come to 170.
    if (gop < 0 || gop > 150)
        return QByteArray();
    // A demuxer finds the picture by way of two tables. The first, on PID 0, sends program 1 to
    // PID 0x1000; the second, there, lists MPEG-2 video on PID 0x100. The upper three bits of each
    // PID field are reserved ones, so 0x1000 is written 0xf000 and 0x100 is written 0xe100.
    QByteArray ts = tsPacket(0, true, 0, psiSection(0x00, be(1, 2) + be(0xc1, 1) + be(0, 2) + be(1, 2) + be(0xf000, 2)));
    ts += tsPacket(0x1000, true, 0,
                   psiSection(0x02,
                              be(1, 2) + be(0xc1, 1) + be(0, 2) + be(0xe100, 2) + be(0xf000, 2) + be(0x02, 1) + be(0xe100, 2)
                                  + be(0xf000, 2)));
    // A PES packet of unbounded length with a PTS of one second.
    const quint64 pts = 90000;
    // The 33-bit time stamp is split into 3, 15 and 15 bits, each part closed by a marker bit. For
    // 90000 this gives 21 00 05 bf 21. With the nine bytes before it the header is 14 long, which
    // the split point below relies on.
    const QByteArray pes = be(0x000001e0, 4) + be(0, 2) + be(0x80, 1) + be(0x80, 1) + be(5, 1)
        + be(0x21 | ((pts >> 29) & 0x0e), 1) + be(((pts >> 14) & 0xfffe) | 1, 2) + be(((pts << 1) & 0xfffe) | 1, 2) + es;
    // The start code and the time code's first two bytes in the first packet, the rest after.
    const int first = 14 + gop + 6;
    // The counter runs on over the packets of one PID, since a demuxer takes a gap in it for lost
    // data. The two tables have PIDs of their own and each start at 0.
    int counter = 0;
    ts += tsPacket(0x100, true, counter++, pes.left(first));
    // The last piece is usually shorter than 184 bytes, and tsPacket fills it up.
    for (int at = first; at < pes.size(); at += 184)
        ts += tsPacket(0x100, false, counter++, pes.mid(at, 184));
    return ts;
}

// The prober's answer for one file, as it writes it.
QByteArray proberAnswer(const QString& path, const QStringList& flags)
{
    QProcess probe;
    probe.start(worker(), flags);
    probe.write(QByteArray::fromStdString(nlohmann::json(path.toStdString()).dump()) + "\n");
    probe.closeWriteChannel();
    probe.waitForFinished(30000);
    return probe.readAllStandardOutput();
}

// An SEI unit of one message, with its emulation-prevention bytes.
QByteArray seiUnit(int type, const QByteArray& body)
{
    const QByteArray raw = QByteArray(1, char(type)) + char(body.size()) + body + char(0x80);
    QByteArray nal("\x06");
    int zeros = 0;
    for (char byte : raw) {
        // Emulation prevention: no 00 00 0x with x <= 3 inside a unit.
        if (zeros >= 2 && quint8(byte) <= 3) {
            nal += char(3);
            zeros = 0;
        }
        nal += byte;
        zeros = byte == 0 ? zeros + 1 : 0;
    }
    return nal;
}

// The bytes of a string of '0' and '1', padded with zero bits to a whole byte.
QByteArray bytesOfBits(QString bits)
{
    while (bits.size() % 8)
        bits += '0';
    QByteArray bytes;
    for (int i = 0; i < bits.size(); i += 8)
        bytes += char(bits.mid(i, 8).toInt(nullptr, 2));
    return bytes;
}

// How a picture-timing message tells its frame's time: a whole clock, or as Sony's AVCHD cameras
// write it, a frame count with no time of day.
enum class Clock { Whole, FramesOnly };

// Rewrites an H.264 stream (Annex B, made by x264 with pic-struct=1, so each frame carries a
// picture timing message with no clock) so each frame's message carries a clock timestamp, as
// broadcast and AVCHD cameras write: `label` on the first frame, one frame more on each next.
// With MDPM entries (each a tag and four bytes), an MDPM message goes with every picture from
// `packFrom` on, as AVCHD cameras write one.
QByteArray withSeiTimecode(const QByteArray& stream, const QString& label, int framesPerSecond, Clock clock = Clock::Whole,
                           const QByteArray& mdpm = {}, int packFrom = 0)
{
    const bool drop = label.contains(';');
    const QStringList parts = QString(label).replace(';', ':').split(':');
    const int hours = parts[0].toInt();
    const int minutes = parts[1].toInt();
    const int firstSecond = parts[2].toInt();
    const int firstFrame = parts[3].toInt();
    const QByteArray startCode("\0\0\1", 3);
    QByteArray out;
    int frame = 0;
    for (int at = stream.indexOf(startCode); at >= 0;) {
        const int next = stream.indexOf(startCode, at + 3);
        QByteArray nal = stream.mid(at + 3, next < 0 ? -1 : next - at - 3);
        if (next >= 0 && nal.endsWith('\0'))
            nal.chop(1);
        at = next;
        // An SEI unit whose first message is picture timing (type 1).
        if (nal.size() > 2 && (nal.at(0) & 0x1f) == 6 && nal.at(1) == 1) {
            const int count = firstFrame + frame++;
            QString bits = "0000"; // pic_struct: a frame
            bits += "1"
                    "00"
                    "0"; // clock_timestamp_flag, ct_type, nuit_field_based_flag
            bits += drop ? "00100" : "00000"; // counting_type: 4 drops frame numbers
            const auto field = [](int value, int width) { return QString::number(value, 2).rightJustified(width, '0'); };
            if (clock == Clock::Whole) {
                bits += drop ? "101" : "100"; // full_timestamp, discontinuity, cnt_dropped
                bits += field(count % framesPerSecond, 8) + field(firstSecond + count / framesPerSecond, 6) + field(minutes, 6)
                    + field(hours, 5);
            } else {
                bits += "000" + field(count, 8) + "0"; // not full, the frame count, no seconds
            }
            bits += QString(24, '0'); // time_offset
            nal = seiUnit(1, bytesOfBits(bits));
            if (!mdpm.isEmpty() && frame - 1 >= packFrom) {
                const QByteArray uuid = QByteArray::fromHex("17ee8c60f84d11d98cd60800200c9a66");
                nal += QByteArray("\0\0\0\1", 4) + seiUnit(5, uuid + "MDPM" + char(mdpm.size() / 5) + mdpm);
            }
        }
        out += QByteArray("\0\0\0\1", 4) + nal;
    }
    return out;
}

// An H.264 stream at `rate` (made with the `encode` arguments) whose frames carry picture-timing
// time codes from `label` on, wrapped by FFmpeg as `name` with the `wrap` arguments; empty where
// FFmpeg failed.
QString timedH264(const QTemporaryDir& dir, const QString& name, const QString& rate, int framesPerSecond, const QString& label,
                  const QStringList& encode, const QStringList& wrap = {}, Clock clock = Clock::Whole,
                  const QByteArray& mdpm = {}, int packFrom = 0)
{
    const QString plain = make(dir, "plain.h264",
                               QStringList{"-f", "lavfi", "-i", "testsrc=size=160x120:rate=" + rate} + encode
                                   + QStringList{"-c:v", "libx264", "-bf", "0", "-x264-params", "pic-struct=1", "-f", "h264"});
    QFile in(plain);
    QFile timed(dir.filePath("timed.h264"));
    if (plain.isEmpty() || !in.open(QIODevice::ReadOnly) || !timed.open(QIODevice::WriteOnly))
        return QString();
    timed.write(withSeiTimecode(in.readAll(), label, framesPerSecond, clock, mdpm, packFrom));
    timed.close();
    return make(dir, name, QStringList{"-fflags", "+genpts", "-framerate", rate, "-i", timed.fileName(), "-c", "copy"} + wrap);
}

} // namespace

// The scan's own prober: a worker process that answers as FFprobe does, and the pool that keeps
// such workers going through crashes and hangs.
class TestProbeWorker : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void poolSurvivesCrashesAndHangs_data();
    void poolSurvivesCrashesAndHangs();
    void missingWorkerIsUnavailable();
    void scanGoesOnPastAHungOrCrashedWorker();
    void aFileThatHangsTheProberCostsOneLimit();
    void headersGiveWhatDecodingGives_data();
    void headersGiveWhatDecodingGives();
    void streamsGiveWhatTheFullSearchGives_data();
    void streamsGiveWhatTheFullSearchGives();
    void failingProberHandsFilesToFFprobe_data();
    void failingProberHandsFilesToFFprobe();
    void workerAndFFprobeGiveTheSameClip_data();
    void workerAndFFprobeGiveTheSameClip();
    void h264PictureTimingTimecode_data();
    void h264PictureTimingTimecode();
    void avchdStartAndDateFromItsCameraPack_data();
    void avchdStartAndDateFromItsCameraPack();
    void gopTimecodeSplitBetweenPackets();
    void noGopStartForAnH264TransportStream();
    void cutTransportStreamStartsAtItsFirstIdrFrame();
    void mpeg2LengthCountedToTheEnd_data();
    void mpeg2LengthCountedToTheEnd();
    void mpeg2LengthIsItsPictures_data();
    void mpeg2LengthIsItsPictures();
};

// With one worker, its place must be filled again after the hang and after the crash, or the later
// keys would stay unanswered. With two, answers can also overtake each other.
void TestProbeWorker::poolSurvivesCrashesAndHangs_data()
{
    QTest::addColumn<int>("atOnce");
    QTest::newRow("one worker") << 1;
    QTest::newRow("two workers") << 2;
}

void TestProbeWorker::poolSurvivesCrashesAndHangs()
{
    QFETCH(int, atOnce);
    QTemporaryDir dir;
    // The bad keys stand between good ones, so b and c are reached only if the pool recovers each
    // time.
    const QStringList keys = {"a", "hang", "b", "crash", "c"};
    QVector<WorkerPool::Request> requests;
    for (const QString& key : keys)
        requests.append({key, key.toUtf8()});
    // A request gets one second, far less than the script's sleep of 60, so the hang ends by the
    // pool's timeout.
    WorkerPool pool(scriptedWorker(dir), requests, atOnce, 1000);
    QHash<QString, ProcessResult> got;
    connect(&pool, &WorkerPool::arrived, this, [&](const QString& key) { got.insert(key, pool.take(key)); });
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), keys.size(), 20000);
    for (const QString key : {"a", "b", "c"}) {
        QCOMPARE(int(got[key].status), int(ProcessResult::Status::Finished));
        // The answer comes without the line break that echo wrote.
        QCOMPARE(got[key].output, "ok " + key);
    }
    // The file a worker hangs or dies on is named; the others are answered all the same.
    QCOMPARE(int(got["hang"].status), int(ProcessResult::Status::TimedOut));
    QCOMPARE(int(got["crash"].status), int(ProcessResult::Status::Crashed));
    // A request that timed out or crashed counts as answered, since its failure was reported.
    QVERIFY(pool.unanswered().isEmpty());
}

// A worker that cannot start is a fault of the pool and not of a file. It is told through
// unavailable, and the request stays in unanswered so that the caller can put it another way.
void TestProbeWorker::missingWorkerIsUnavailable()
{
    WorkerPool pool("/nonexistent/tollamere-probe", {{"a", "a"}}, 1, 1000);
    QString why;
    connect(&pool, &WorkerPool::unavailable, this, [&](const QString& text) { why = text; });
    QTRY_VERIFY_WITH_TIMEOUT(!why.isEmpty(), 10000);
    QCOMPARE(pool.unanswered(), QStringList{"a"});
}

void TestProbeWorker::scanGoesOnPastAHungOrCrashedWorker()
{
    // A prober that hangs on one file and dies on another, and asks the real one about the rest.
    QTemporaryDir tools, src;
    const QString stub = tools.filePath("probe");
    QFile script(stub);
    QVERIFY(script.open(QIODevice::WriteOnly));
    // Each good line starts the real worker anew through a pipe. Its one answer goes to the stub's
    // output, where the pool reads it.
    script.write(("#!/bin/sh\nwhile read -r line; do\n  case \"$line\" in\n    *hang*) exec sleep 60 ;;\n"
                  "    *crash*) exit 3 ;;\n    *) echo \"$line\" | "
                  + worker() + " ;;\n  esac\ndone\n")
                     .toUtf8());
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    // At 25 frames a second, 0.2 seconds make five pictures, which is enough for a description and
    // quick to encode for five files.
    const QStringList picture = {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25", "-c:v", "mpeg4", "-t", "0.2"};
    for (const QString name : {"a.mov", "hang.mov", "b.mov", "crash.mov", "c.mov"})
        QVERIFY(!make(src, name, picture + QStringList{"-timecode", "01:00:00:00"}).isEmpty());
    ScanSettings settings;
    settings.listRate = FrameRate::fromText("25").value();
    settings.platform = Platform::Other;
    settings.patchlist = QVector<bool>(16, false);
    settings.probeWorker = stub;
    settings.probeTimeoutMs = 1500;
    settings.probeJobs = 2;
    const ScanResult result = scanToEnd({src.path()}, settings);
    QStringList names;
    for (const ClipItem& clip : result.clips)
        names << clip.fn;
    // Two jobs may finish in any order, but the list is expected in the order of the names.
    QCOMPARE(names, QStringList({"a.mov", "b.mov", "c.mov"}));
    QCOMPARE(result.failures.size(), 2);
    // The limit of 1500 ms is told in whole seconds, so the message says 1. value(0) gives an
    // empty string when no line names the file, so the check fails with the full list printed.
    QVERIFY2(result.failures.filter("hang.mov").value(0).contains("did not answer within 1 seconds"),
             qPrintable(result.failures.join('\n')));
    QVERIFY2(result.failures.filter("crash.mov").value(0).contains("crashed"), qPrintable(result.failures.join('\n')));

    // A prober that cannot start: FFprobe describes every file.
    settings.probeWorker = tools.filePath("missing");
    settings.ffprobe = QStandardPaths::findExecutable("ffprobe");
    // All five files are sound media. The stub failed on the words in their names, so FFprobe
    // describes hang.mov and crash.mov as well.
    QCOMPARE(scanToEnd({src.path()}, settings).clips.size(), 5);
}

void TestProbeWorker::aFileThatHangsTheProberCostsOneLimit()
{
    // A concat list naming a FIFO without a writer: the prober, and FFprobe after it, would open
    // the FIFO and wait for ever. The FIFO itself is named and skipped by the scan.
    QTemporaryDir src;
    QCOMPARE(::mkfifo(QFile::encodeName(src.filePath("pipe.mov")).constData(), 0600), 0);
    QVERIFY(wav::write(src.filePath("hang.mov"), "ffconcat version 1.0\nfile pipe.mov\n"));
    QVERIFY(!make(src, "good.mov",
                  {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25", "-c:v", "mpeg4", "-t", "0.2", "-timecode", "01:00:00:00"})
                 .isEmpty());
    ScanSettings settings;
    settings.listRate = FrameRate::fromText("25").value();
    settings.platform = Platform::Other;
    settings.patchlist = QVector<bool>(16, false);
    settings.probeWorker = worker();
    settings.ffprobe = QStandardPaths::findExecutable("ffprobe");
    settings.probeTimeoutMs = 2000;
    QElapsedTimer clock;
    clock.start();
    const ScanResult result = scanToEnd({src.path()}, settings);
    // One limit, not the prober's and then FFprobe's own two minutes.
    QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(result.clips.size(), 1);
    QVERIFY2(result.failures.filter("hang.mov").value(0).contains("did not answer within 2 seconds"),
             qPrintable(result.failures.join('\n')));
}

void TestProbeWorker::headersGiveWhatDecodingGives_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("args");
    const QStringList hd = {"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25", "-f", "lavfi", "-i", "sine=sample_rate=48000"};
    QTest::newRow("H.264 in MOV with a timecode track")
        << "a.mov"
        << (hd + QStringList{"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "pcm_s24le", "-timecode", "10:00:00:00"});
    QTest::newRow("H.264 with B-frames in MP4 at 50p")
        << "b.mp4" << QStringList{"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=50", "-c:v", "libx264", "-preset", "medium"};
    QTest::newRow("interlaced 10-bit 4:2:2 H.264 at 29.97 drop-frame")
        << "c.mov" << QStringList{"-f",        "lavfi",       "-i",        "testsrc2=size=1280x720:rate=30000/1001",
                                  "-c:v",      "libx264",     "-pix_fmt",  "yuv422p10le",
                                  "-flags",    "+ildct+ilme", "-x264opts", "tff=1",
                                  "-timecode", "10:00:00;00"};
    QTest::newRow("ProRes in MOV") << "d.mov" << (hd + QStringList{"-c:v", "prores_ks", "-c:a", "pcm_s16le"});
    QTest::newRow("DV in MOV") << "e.mov" << QStringList{"-f",   "lavfi",   "-i",       "testsrc2=size=720x576:rate=25",
                                                         "-c:v", "dvvideo", "-pix_fmt", "yuv420p"};
    QTest::newRow("MPEG-4 in MOV at 23.976, no sound")
        << "f.mov" << QStringList{"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=24000/1001", "-c:v", "mpeg4"};
    QTest::newRow("AAC alone in M4A") << "g.m4a" << QStringList{"-f", "lavfi", "-i", "sine=sample_rate=44100", "-c:a", "aac"};
    QTest::newRow("MPEG-2 4:2:2 in MXF with two mono tracks")
        << "h.mxf"
        << (hd
            + QStringList{"-map", "0", "-map", "1", "-map", "1", "-c:v", "mpeg2video", "-pix_fmt", "yuv422p", "-c:a", "pcm_s24le",
                          "-ac", "1", "-timecode", "10:00:00:00"});
    QTest::newRow("H.264 in MXF at 29.97") << "i.mxf"
                                           << QStringList{"-f",   "lavfi",   "-i",      "testsrc2=size=1280x720:rate=30000/1001",
                                                          "-c:v", "libx264", "-preset", "ultrafast"};
    QTest::newRow("interlaced H.264 in MXF")
        << "o.mxf"
        << QStringList{"-f",          "lavfi",     "-i",   "testsrc2=size=1920x1080:rate=25", "-c:v", "libx264", "-flags",
                       "+ildct+ilme", "-x264opts", "tff=1"};
    QTest::newRow("interlaced MPEG-2 in MXF")
        << "j.mxf" << QStringList{"-f",          "lavfi", "-i", "testsrc2=size=1920x1080:rate=25", "-c:v", "mpeg2video", "-flags",
                                  "+ildct+ilme", "-top",  "1"};
    QTest::newRow("H.264 in an AVCHD transport stream")
        << "l.m2ts"
        << (hd + QStringList{"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "ac3", "-f", "mpegts", "-mpegts_m2ts_mode", "1"});
    QTest::newRow("interlaced 4:2:2 H.264 with B-frames in a transport stream")
        << "m.ts" << QStringList{"-f",     "lavfi",       "-i",        "testsrc2=size=1920x1080:rate=25",
                                 "-c:v",   "libx264",     "-pix_fmt",  "yuv422p",
                                 "-flags", "+ildct+ilme", "-x264opts", "tff=1:bframes=3",
                                 "-f",     "mpegts"};
    QTest::newRow("H.264 with its timing parameters in a transport stream at 29.97")
        << "n.ts" << QStringList{"-f",       "lavfi",   "-i",           "testsrc2=size=1280x720:rate=30000/1001",
                                 "-c:v",     "libx264", "-x264-params", "nal-hrd=vbr:pic-struct=1",
                                 "-b:v",     "4M",      "-maxrate",     "5M",
                                 "-bufsize", "5M",      "-f",           "mpegts"};
    QTest::newRow("audio-only OP-Atom MXF") << "k.mxf" << QStringList{"-f",   "lavfi",     "-i",        "sine=sample_rate=48000",
                                                                      "-c:a", "pcm_s16le", "-timecode", "01:00:00:00",
                                                                      "-f",   "mxf_opatom"};
}

void TestProbeWorker::headersGiveWhatDecodingGives()
{
    QFETCH(QString, name);
    QFETCH(QStringList, args);
    QTemporaryDir dir;
    const QString path = make(dir, name, args + QStringList{"-t", "0.5"});
    QVERIFY(!path.isEmpty());
    // The same file described from its headers and by decoding its first frames: the same answer.
    const QByteArray fromHeaders = proberAnswer(path, {});
    QVERIFY(fromHeaders.startsWith("{\"format\""));
    QCOMPARE(fromHeaders, proberAnswer(path, {"--full-search"}));
}

void TestProbeWorker::streamsGiveWhatTheFullSearchGives_data()
{
    // Program and transport streams as cameras, DVDs and recorders write them; `cut` bytes are
    // taken off the end, through the middle of a picture. `read` says whether the stream reader
    // answers (the rest it hands to the full search).
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("cut");
    QTest::addColumn<bool>("read");
    const QStringList sd = {"-f", "lavfi", "-i", "testsrc2=size=720x576:rate=25", "-f", "lavfi", "-i", "sine=sample_rate=48000"};
    const QStringList hd
        = {"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25", "-f", "lavfi", "-i", "sine=sample_rate=48000"};
    const auto at = [](const QString& size, const QString& rate) {
        return QStringList{"-f", "lavfi", "-i", "testsrc2=size=" + size + ":rate=" + rate,
                           "-f", "lavfi", "-i", "sine=sample_rate=48000"};
    };
    QTest::newRow("MPEG-2 and MPEG audio in a program stream")
        << "a.mpg" << (sd + QStringList{"-c:v", "mpeg2video", "-c:a", "mp2", "-timecode", "13:00:00:00"}) << 0 << true;
    QTest::newRow("a DVD's VOB: MPEG-2 and AC-3")
        << "b.vob" << (sd + QStringList{"-target", "pal-dvd", "-ac", "2"}) << 0 << false;
    QTest::newRow("MPEG-2 and LPCM in a program stream")
        << "c.mpg" << (sd + QStringList{"-c:v", "mpeg2video", "-c:a", "pcm_dvd", "-f", "vob"}) << 0 << false;
    QTest::newRow("HDV-like: interlaced MPEG-2 1440x1080 and MPEG audio in a transport stream")
        << "d.m2t" << QStringList{"-f",   "lavfi",      "-i",     "testsrc2=size=1440x1080:rate=25",
                                  "-f",   "lavfi",      "-i",     "sine=sample_rate=48000",
                                  "-c:v", "mpeg2video", "-flags", "+ildct+ilme",
                                  "-top", "1",          "-b:v",   "25M",
                                  "-c:a", "mp2",        "-f",     "mpegts"}
        << 0 << true;
    QTest::newRow("H.264 and AAC in a transport stream")
        << "e.ts" << (hd + QStringList{"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", "-f", "mpegts"}) << 0 << true;
    QTest::newRow("AVCHD: H.264 and AC-3, 192-byte packets")
        << "f.mts"
        << (hd + QStringList{"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "ac3", "-f", "mpegts", "-mpegts_m2ts_mode", "1"})
        << 0 << true;
    QTest::newRow("cut through a picture")
        << "g.ts" << (hd + QStringList{"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "ac3", "-f", "mpegts"}) << 30000
        << true;
    QTest::newRow("MPEG-2 program stream cut through a picture")
        << "h.mpg" << (sd + QStringList{"-c:v", "mpeg2video", "-b:v", "8M", "-c:a", "mp2"}) << 30001 << true;
    // 2^33 ticks of 90 kHz are 95,443.7 seconds: the time stamps wrap half a second in.
    QTest::newRow("time stamps that wrap")
        << "i.ts" << (sd + QStringList{"-c:v", "mpeg2video", "-c:a", "mp2", "-output_ts_offset", "95441.8", "-f", "mpegts"}) << 0
        << false;
    QTest::newRow("MPEG-2 with B-pictures, 29.97 drop-frame, in a program stream")
        << "j.mpg"
        << (at("720x480", "30000/1001")
            + QStringList{"-c:v", "mpeg2video", "-bf", "2", "-b:v", "8M", "-c:a", "mp2", "-timecode", "01:00:00;00"})
        << 0 << true;
    QTest::newRow("MPEG-2 4:2:2 at 23.976 in a program stream")
        << "k.mpg" << (at("720x480", "24000/1001") + QStringList{"-c:v", "mpeg2video", "-pix_fmt", "yuv422p", "-c:a", "mp2"}) << 0
        << true;
    QTest::newRow("H.264 with B-pictures at 59.94 and 5.1 AC-3, 192-byte packets")
        << "l.m2ts"
        << (at("1280x720", "60000/1001")
            + QStringList{"-c:v", "libx264", "-preset", "veryfast", "-c:a", "ac3", "-ac", "6", "-f", "mpegts",
                          "-mpegts_m2ts_mode", "1"})
        << 0 << true;
    QTest::newRow("two sound tracks named by language, MP3 and AAC at 44.1 kHz") << "m.ts"
                                                                                 << QStringList{"-f",
                                                                                                "lavfi",
                                                                                                "-i",
                                                                                                "testsrc2=size=1280x720:rate=50",
                                                                                                "-f",
                                                                                                "lavfi",
                                                                                                "-i",
                                                                                                "sine=sample_rate=44100",
                                                                                                "-map",
                                                                                                "0:v",
                                                                                                "-map",
                                                                                                "1:a",
                                                                                                "-map",
                                                                                                "1:a",
                                                                                                "-c:v",
                                                                                                "libx264",
                                                                                                "-preset",
                                                                                                "ultrafast",
                                                                                                "-c:a:0",
                                                                                                "libmp3lame",
                                                                                                "-c:a:1",
                                                                                                "aac",
                                                                                                "-metadata:s:a:0",
                                                                                                "language=eng",
                                                                                                "-metadata:s:a:1",
                                                                                                "language=fra",
                                                                                                "-f",
                                                                                                "mpegts"}
                                                                                 << 0 << true;
    // At a low rate a pack holds more than one picture: the last ones are counted on from the
    // last stamped one.
    QTest::newRow("MPEG-2 at 300 kb/s in a program stream, cut")
        << "o.mpg" << (sd + QStringList{"-c:v", "mpeg2video", "-b:v", "300k", "-c:a", "mp2"}) << 777 << true;
    QTest::newRow("MPEG-2 with B-pictures in a transport stream, cut")
        << "p.ts" << (sd + QStringList{"-c:v", "mpeg2video", "-bf", "2", "-g", "12", "-c:a", "mp2", "-f", "mpegts"}) << 5000
        << true;
    QTest::newRow("interlaced H.264") << "n.ts"
                                      << (hd
                                          + QStringList{"-c:v", "libx264", "-preset", "ultrafast", "-flags", "+ildct+ilme",
                                                        "-x264opts", "tff=1", "-c:a", "aac", "-f", "mpegts"})
                                      << 0 << false;
}

void TestProbeWorker::streamsGiveWhatTheFullSearchGives()
{
    QFETCH(QString, name);
    QFETCH(QStringList, args);
    QFETCH(int, cut);
    QFETCH(bool, read);
    QTemporaryDir dir;
    const QString path = make(dir, name, args + QStringList{"-t", "1"});
    QVERIFY(!path.isEmpty());
    if (cut > 0)
        QVERIFY(QFile::resize(path, QFileInfo(path).size() - cut));
    const auto byReader = nlohmann::json::parse(proberAnswer(path, {"--stream-reader-only"}).toStdString(), nullptr, false);
    QVERIFY(byReader.is_object());
    QCOMPARE(!byReader.contains("error"), read);
    // Field by field, each stream's and the container's, so a difference is named.
    const auto fast = nlohmann::json::parse(proberAnswer(path, {}).toStdString(), nullptr, false);
    const auto full = nlohmann::json::parse(proberAnswer(path, {"--full-search"}).toStdString(), nullptr, false);
    QVERIFY(fast.is_object() && full.is_object() && !full.contains("error"));
    QStringList differences;
    const nlohmann::json patch = nlohmann::json::diff(full, fast);
    for (const auto& change : patch)
        differences << QString::fromStdString(change.dump());
    QVERIFY2(differences.isEmpty(), qPrintable(differences.join('\n')));
}

void TestProbeWorker::failingProberHandsFilesToFFprobe_data()
{
    QTest::addColumn<QString>("body");
    QTest::newRow("it dies at once (a missing library)") << "exit 127";
    QTest::newRow("it answers what is not JSON") << "while read -r line; do echo 'Segmentation fault'; done";
    QTest::newRow("it crashes on every other file") << QString(
        "n=0\nwhile read -r line; do\n  n=$((n+1))\n  [ $((n % 2)) = 0 ] && exit 3\n  echo \"$line\" | " + worker() + "\ndone");
}

void TestProbeWorker::failingProberHandsFilesToFFprobe()
{
    QFETCH(QString, body);
    QTemporaryDir src, tools;
    const QString stub = tools.filePath("probe");
    QFile script(stub);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write(("#!/bin/sh\n" + body + "\n").toUtf8());
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    const QStringList picture = {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25", "-c:v", "mpeg4", "-t", "0.2"};
    for (int i = 1; i <= 9; ++i)
        QVERIFY(!make(src, QStringLiteral("C%1.mov").arg(i), picture + QStringList{"-timecode", "01:00:00:00"}).isEmpty());
    ScanSettings settings;
    settings.listRate = FrameRate::fromText("25").value();
    settings.platform = Platform::Other;
    settings.patchlist = QVector<bool>(16, false);
    settings.probeWorker = stub;
    settings.ffprobe = QStandardPaths::findExecutable("ffprobe");
    settings.probeTimeoutMs = 5000;
    settings.probeJobs = 2;
    // Each file the prober did not describe goes to FFprobe, and after a few such files the rest
    // do: no file is lost.
    const ScanResult result = scanToEnd({src.path()}, settings);
    QVERIFY2(result.failures.isEmpty(), qPrintable(result.failures.join('\n')));
    QCOMPARE(result.clips.size(), 9);
    for (const ClipItem& clip : result.clips)
        QCOMPARE(clip.tc.label(), QStringLiteral("01:00:00:00"));

    // Where FFprobe cannot run either, the failure is named as the prober's.
    if (body.contains(worker()))
        return;
    settings.ffprobe = tools.filePath("no-ffprobe");
    const ScanResult alone = scanToEnd({src.filePath("C2.mov")}, settings);
    QCOMPARE(alone.failures.size(), 1);
    QVERIFY2(alone.failures[0].contains("C2.mov: tollamere-probe could not describe it"), qPrintable(alone.failures[0]));
}

// The rows spread over containers that keep the start in different places: a track, packages,
// picture headers, DV frames, or nowhere in the M4A. Each sets its own length with -t.
void TestProbeWorker::workerAndFFprobeGiveTheSameClip_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("args");
    const QStringList picture
        = {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-f", "lavfi", "-i", "sine=sample_rate=48000"};
    QTest::newRow("mov at 25") << "a.mov" << (picture + QStringList{"-c:v", "mpeg4", "-timecode", "01:02:03:04", "-t", "1"});
    QTest::newRow("mov at 29.97 drop-frame")
        << "b.mov"
        << QStringList{"-f",          "lavfi", "-i", "testsrc=size=160x120:rate=30000/1001", "-c:v", "mpeg4", "-timecode",
                       "01:00:00;00", "-t",    "1"};
    // The same tone is mapped twice, which gives two separate mono tracks from one input.
    QTest::newRow("mxf with mono tracks") << "c.mxf"
                                          << QStringList{"-f",        "lavfi",       "-i",   "testsrc=rate=25:size=720x576",
                                                         "-f",        "lavfi",       "-i",   "sine=sample_rate=48000",
                                                         "-map",      "0",           "-map", "1",
                                                         "-map",      "1",           "-c:v", "mpeg2video",
                                                         "-c:a",      "pcm_s16le",   "-ac",  "1",
                                                         "-timecode", "10:00:00:00", "-t",   "1"};
    QTest::newRow("audio-only mxf") << "d.mxf" << QStringList{"-f",   "lavfi",      "-i",        "sine=sample_rate=48000",
                                                              "-c:a", "pcm_s16le",  "-timecode", "01:00:00:00",
                                                              "-f",   "mxf_opatom", "-t",        "1"};
    QTest::newRow("mpeg-2 program stream") << "e.mpg"
                                           << (picture
                                               + QStringList{"-c:v", "mpeg2video", "-timecode", "10:11:12:13", "-t", "1"});
    QTest::newRow("transport stream") << "f.ts"
                                      << (picture + QStringList{"-c:v", "mpeg2video", "-timecode", "10:11:12:13", "-t", "1"});
    // DV allows only certain frame sizes and pixel formats, so both are set to a pair that the
    // encoder takes at 25.
    QTest::newRow("dv") << "g.dv" << QStringList{"-f",        "lavfi",       "-i",       "testsrc=size=720x576:rate=25",
                                                 "-c:v",      "dvvideo",     "-pix_fmt", "yuv420p",
                                                 "-timecode", "02:00:00:00", "-t",       "1"};
    QTest::newRow("m4a") << "h.m4a" << QStringList{"-f", "lavfi", "-i", "sine=sample_rate=48000", "-c:a", "aac", "-t", "1"};
}

void TestProbeWorker::workerAndFFprobeGiveTheSameClip()
{
    QFETCH(QString, name);
    QFETCH(QStringList, args);
    QTemporaryDir dir;
    const QString path = make(dir, name, args);
    QVERIFY2(!path.isEmpty(), "FFmpeg could not make the fixture");
    const auto answers = askWorker({path}, 1);
    // Both clips are built from the same path and differ in where the answer came from, so a
    // difference points to the worker.
    const auto byWorker = GetClipFromProbe(Platform::Other, path, answers.value(path));
    const auto byFFprobe = GetClip(Platform::Other, QStandardPaths::findExecutable("ffprobe"), path);
    QVERIFY2(byWorker.ok(), qPrintable(byWorker.error()));
    QVERIFY2(byFFprobe.ok(), qPrintable(byFFprobe.error()));
    // Field by field, so a difference names its field.
    const auto worker = clipToJson(byWorker.value());
    const auto ffprobe = clipToJson(byFFprobe.value());
    for (auto it = ffprobe.begin(); it != ffprobe.end(); ++it) {
        QVERIFY2(worker.contains(it.key()), it.key().c_str());
        QCOMPARE(QString::fromStdString(worker[it.key()].dump()), QString::fromStdString(it.value().dump()));
    }
    // The loop goes through FFprobe's fields, so a field that the worker alone gives would pass
    // unseen. Equal sizes rule that out.
    QCOMPARE(worker.size(), ffprobe.size());

    // Cut short, both still answer, or both fail.
    QFile cut(path);
    // A third of the file may or may not hold enough to be described, depending on the container.
    // The test therefore asks for the same outcome from both, not for a certain one.
    QVERIFY(cut.resize(cut.size() / 3));
    const auto cutWorker = GetClipFromProbe(Platform::Other, path, askWorker({path}, 1).value(path));
    const auto cutFFprobe = GetClip(Platform::Other, QStandardPaths::findExecutable("ffprobe"), path);
    QCOMPARE(cutWorker.ok(), cutFFprobe.ok());
    if (cutWorker.ok())
        QCOMPARE(QString::fromStdString(clipToJson(cutWorker.value())["tc"].dump()),
                 QString::fromStdString(clipToJson(cutFFprobe.value())["tc"].dump()));
}

void TestProbeWorker::h264PictureTimingTimecode_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<int>("framesPerSecond");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("fps");
    QTest::newRow("AVCHD transport stream at 25") << "a.mts"
                                                  << "25" << 25 << "01:02:03:04"
                                                  << "25";
    QTest::newRow("mp4 at 29.97 drop-frame") << "b.mp4"
                                             << "30000/1001" << 30 << "10:59:59;29"
                                             << "29.97d";
    QTest::newRow("mov at 50") << "c.mov"
                               << "50" << 50 << "23:00:00:00"
                               << "50";
    QTest::newRow("transport stream at 59.94 drop-frame, an odd frame") << "d.m2ts"
                                                                        << "60000/1001" << 60 << "07:10:00;05"
                                                                        << "59.94d";
}

void TestProbeWorker::h264PictureTimingTimecode()
{
    QFETCH(QString, name);
    QFETCH(QString, rate);
    QFETCH(int, framesPerSecond);
    QFETCH(QString, label);
    QFETCH(QString, fps);
    QTemporaryDir dir;
    const QString path = timedH264(dir, name, rate, framesPerSecond, label, {"-t", "1"});
    QVERIFY2(!path.isEmpty(), "FFmpeg could not make the stream");

    const auto clip = GetClipFromProbe(Platform::Other, path, askWorker({path}, 1).value(path));
    QVERIFY2(clip.ok(), qPrintable(clip.error()));
    QCOMPARE(clip->tc.label(), label);
    QCOMPARE(startSourceWord(clip->tcsource), QStringLiteral("sei"));
    QCOMPARE(clip->fps.value_or("-1"), fps);
    // Read from the message as the decoder reads it from the first frame.
    QCOMPARE(proberAnswer(path, {}), proberAnswer(path, {"--full-search"}));

    // FFprobe, the fallback, reads no picture timing: the clip has no start, and says why.
    const auto fallback = GetClip(Platform::Other, QStandardPaths::findExecutable("ffprobe"), path);
    QVERIFY2(fallback.ok(), qPrintable(fallback.error()));
    QVERIFY(!fallback->hasStart());
    QCOMPARE(fallback->details->timecodeChoice, QStringList{"read without the prober: its H.264 time code is not read"});
}

void TestProbeWorker::avchdStartAndDateFromItsCameraPack_data()
{
    // MDPM entries as a Sony camera writes them: the time code pack (frames, seconds, minutes,
    // hours in BCD), the recording date (zone, century, year, month; day, hours, minutes, seconds).
    const QByteArray timecode = QByteArray::fromHex("1313100000");
    const QByteArray recorded = QByteArray::fromHex("1812201904"
                                                    "1924222405");
    QTest::addColumn<QByteArray>("mdpm");
    QTest::addColumn<int>("packFrom");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("date");
    QTest::newRow("time code and date, in the first picture") << timecode + recorded << 0 << "25"
                                                              << "00:00:10:13"
                                                              << "mdpm"
                                                              << "2019-04-24";
    QTest::newRow("in the second picture, as Panasonic's") << timecode + recorded << 1 << "25"
                                                           << "00:00:10:13"
                                                           << "mdpm"
                                                           << "2019-04-24";
    QTest::newRow("dropping frames at 29.97") << QByteArray::fromHex("1344593210") + recorded << 0 << "30000/1001"
                                              << "10:32:59;04"
                                              << "mdpm"
                                              << "2019-04-24";
    QTest::newRow("a date but no time code: no start") << recorded << 0 << "25"
                                                       << ""
                                                       << "none"
                                                       << "2019-04-24";
    QTest::newRow("no pack: the frame count is no start") << QByteArray() << 0 << "25"
                                                          << ""
                                                          << "none"
                                                          << "";
    QTest::newRow("a pack of no time: no start") << QByteArray::fromHex("13ffffffff"
                                                                        "18ff99ffff"
                                                                        "19ffffffff")
                                                 << 0 << "25"
                                                 << ""
                                                 << "none"
                                                 << "";
}

void TestProbeWorker::avchdStartAndDateFromItsCameraPack()
{
    QFETCH(QByteArray, mdpm);
    QFETCH(int, packFrom);
    QFETCH(QString, rate);
    QFETCH(QString, label);
    QFETCH(QString, source);
    QFETCH(QString, date);
    QTemporaryDir dir;
    // An AVCHD clip: a frame count in each picture's timing message, and the camera's pack.
    const QString path = timedH264(dir, "00001.MTS", rate, 25, "00:00:00:00", {"-t", "1"},
                                   {"-f", "mpegts", "-mpegts_m2ts_mode", "1"}, Clock::FramesOnly, mdpm, packFrom);
    QVERIFY2(!path.isEmpty(), "FFmpeg could not make the stream");

    const auto clip = GetClipFromProbe(Platform::Other, path, askWorker({path}, 1).value(path));
    QVERIFY2(clip.ok(), qPrintable(clip.error()));
    QCOMPARE(startSourceWord(clip->tcsource), source);
    QCOMPARE(clip->hasStart(), !label.isEmpty());
    if (!label.isEmpty())
        QCOMPARE(clip->tc.label(), label);
    // The camera's date, not the file's.
    if (!date.isEmpty()) {
        QCOMPARE(clip->creationdate, date);
        QCOMPARE(clip->details->creationtime.value_or(""), QStringLiteral("22:24:05:00"));
    } else {
        QVERIFY(clip->creationdate != QStringLiteral("2019-04-24"));
    }
    // The full search reads the pack too. Its decoder makes 00:00:00:00 of the frame count (the
    // message's full_timestamp_flag and seconds_flag are 0: it names no time of day), so only
    // that field may differ.
    const QByteArray answer = proberAnswer(path, {});
    // The stream reader answers an AVCHD camera's file itself.
    QCOMPARE(proberAnswer(path, {"--stream-reader-only"}), answer);
    auto fast = nlohmann::json::parse(answer.toStdString());
    auto full = nlohmann::json::parse(proberAnswer(path, {"--full-search"}).toStdString());
    QVERIFY(!fast.contains("sei_timecode"));
    QCOMPARE(QString::fromStdString(full.value("sei_timecode", "")), QStringLiteral("00:00:00:00"));
    full.erase("sei_timecode");
    QCOMPARE(QString::fromStdString(fast.dump()), QString::fromStdString(full.dump()));
}

void TestProbeWorker::gopTimecodeSplitBetweenPackets()
{
    QTemporaryDir dir;
    const QString es = make(dir, "camera.m2v",
                            {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-c:v", "mpeg2video", "-g", "12", "-timecode",
                             "10:11:12:13", "-t", "2"});
    QVERIFY2(!es.isEmpty(), "FFmpeg could not make the stream");
    QFile in(es);
    QVERIFY(in.open(QIODevice::ReadOnly));
    const QByteArray ts = splitGopTransportStream(in.readAll());
    QVERIFY(!ts.isEmpty());
    // In the file's bytes the first header is cut: a reader of bytes misses it.
    QVERIFY(gopTimecode(ts).value_or(QString()) != QStringLiteral("10:11:12:13"));
    QFile out(dir.filePath("camera.ts"));
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(ts);
    out.close();

    const auto clip = GetClipFromProbe(Platform::Other, out.fileName(), askWorker({out.fileName()}, 1).value(out.fileName()));
    QVERIFY2(clip.ok(), qPrintable(clip.error()));
    QCOMPARE(clip->tc.label(), QStringLiteral("10:11:12:13"));
    QCOMPARE(startSourceWord(clip->tcsource), QStringLiteral("gop"));
    // Counted from its pictures: two seconds.
    QCOMPARE(clip->lengthSeconds, 2.0);
}

void TestProbeWorker::noGopStartForAnH264TransportStream()
{
    QTemporaryDir dir;
    const QString made = make(
        dir, "plain.ts", {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-t", "1", "-c:v", "libx264", "-f", "mpegts"});
    QVERIFY2(!made.isEmpty(), "FFmpeg could not make the stream");
    QFile in(made);
    QVERIFY(in.open(QIODevice::ReadOnly));
    QByteArray ts = in.readAll();
    // A null packet (which every demuxer skips) whose bytes read as a group-of-pictures header
    // for 10:11:12:13.
    QByteArray null("\x47\x1f\xff\x10", 4);
    null += QByteArray("\x00\x00\x01\xb8\x28\xb9\x86\x80", 8);
    null += QByteArray(188 - null.size(), '\xff');
    ts.insert(188 * 4, null);
    QVERIFY(gopTimecode(ts) == QStringLiteral("10:11:12:13"));
    QFile out(dir.filePath("camera.m2ts"));
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(ts);
    out.close();

    // H.264 has no such headers: the start is not taken from bytes that only look like one.
    const QString path = out.fileName();
    const auto byWorker = GetClipFromProbe(Platform::Other, path, askWorker({path}, 1).value(path));
    const auto byFFprobe = GetClip(Platform::Other, QStandardPaths::findExecutable("ffprobe"), path);
    for (const auto& clip : {byWorker, byFFprobe}) {
        QVERIFY2(clip.ok(), qPrintable(clip.error()));
        QCOMPARE(startSourceWord(clip->tcsource), QStringLiteral("none"));
        QCOMPARE(clip->tc.label(), QStringLiteral("00:00:00:00"));
    }
}

void TestProbeWorker::cutTransportStreamStartsAtItsFirstIdrFrame()
{
    QTemporaryDir dir;
    const QString whole = timedH264(dir, "whole.ts", "25", 25, "02:03:04:05", {"-t", "4", "-g", "50"}, {"-f", "mpegts"});
    QVERIFY2(!whole.isEmpty(), "FFmpeg could not make the stream");
    // The card's file begins a third of the way in, in the middle of a group of pictures: the
    // first picture is no IDR frame, and the decoder's first frame is the next one, two seconds in.
    QFile wholeFile(whole);
    QVERIFY(wholeFile.open(QIODevice::ReadOnly));
    const QByteArray bytes = wholeFile.readAll();
    QFile cut(dir.filePath("cut.mts"));
    QVERIFY(cut.open(QIODevice::WriteOnly));
    cut.write(bytes.mid(bytes.size() / 188 / 3 * 188));
    cut.close();

    const QString path = cut.fileName();
    QCOMPARE(proberAnswer(path, {}), proberAnswer(path, {"--full-search"}));
    const auto clip = GetClipFromProbe(Platform::Other, path, askWorker({path}, 1).value(path));
    QVERIFY2(clip.ok(), qPrintable(clip.error()));
    QCOMPARE(clip->tc.label(), QStringLiteral("02:03:06:05"));
    QCOMPARE(startSourceWord(clip->tcsource), QStringLiteral("sei"));
}

void TestProbeWorker::mpeg2LengthCountedToTheEnd_data()
{
    QTest::addColumn<QString>("group");
    // At 20 Mb/s a group of 30 pictures takes 3 MB: the last one begins further from the end than
    // the prober first looks.
    QTest::newRow("last group near the end") << "6";
    QTest::newRow("last group 3 MB from the end") << "30";
}

void TestProbeWorker::mpeg2LengthCountedToTheEnd()
{
    QFETCH(QString, group);
    QTemporaryDir dir;
    const QString path = make(dir, "camera.m2t", {"-f",       "lavfi", "-i",        "testsrc=size=160x120:rate=25",
                                                  "-t",       "4.8",   "-c:v",      "mpeg2video",
                                                  "-b:v",     "20M",   "-minrate",  "20M",
                                                  "-maxrate", "20M",   "-bufsize",  "10M",
                                                  "-g",       group,   "-timecode", "01:00:00:00",
                                                  "-f",       "mpegts"});
    QVERIFY2(!path.isEmpty(), "FFmpeg could not make the stream");
    const auto clip = GetClipFromProbe(Platform::Other, path, askWorker({path}, 1).value(path));
    QVERIFY2(clip.ok(), qPrintable(clip.error()));
    QCOMPARE(clip->tc.label(), QStringLiteral("01:00:00:00"));
    // 120 pictures at 25, counted by the prober itself (the scan would count the file's bytes
    // where it did not).
    QVERIFY(proberAnswer(path, {}).contains("\"gop_frames\":120"));
    QCOMPARE(clip->lengthSeconds, 4.8);
}

void TestProbeWorker::mpeg2LengthIsItsPictures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("labels"); // how the group-of-pictures labels are rewritten
    QTest::newRow("transport stream, labels all zero") << "zero.ts"
                                                       << "mpegts"
                                                       << "zero";
    QTest::newRow("transport stream, labels that jump") << "jump.ts"
                                                        << "mpegts"
                                                        << "jump";
    QTest::newRow("program stream, labels all zero") << "zero.mpg"
                                                     << "mpeg"
                                                     << "zero";
    QTest::newRow("program stream, labels that jump") << "jump.mpg"
                                                      << "mpeg"
                                                      << "jump";
}

void TestProbeWorker::mpeg2LengthIsItsPictures()
{
    // Six seconds of pictures in groups of 12 whose headers an encoder stamped with nothing
    // (zeros), or whose labels jump four hours at the last group: the length is the pictures'.
    QFETCH(QString, name);
    QFETCH(QString, format);
    QFETCH(QString, labels);
    QTemporaryDir dir;
    const QString path = make(dir, name,
                              {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-t", "6", "-c:v", "mpeg2video", "-g", "12",
                               "-timecode", "01:00:00:00", "-f", format});
    QVERIFY2(!path.isEmpty(), "FFmpeg could not make the stream");
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const QByteArray gopStart("\x00\x00\x01\xb8", 4);
    QList<int> headers;
    for (int at = bytes.indexOf(gopStart); at >= 0 && at + 8 <= bytes.size(); at = bytes.indexOf(gopStart, at + 4))
        headers << at;
    QVERIFY(headers.size() >= 4);
    for (int at : headers) {
        // Drop flag, hours (5), minutes (6), marker, seconds (6), pictures (6); the group's flags
        // after them stay.
        const bool last = at == headers.last();
        const quint32 hours = labels == QLatin1String("jump") && last ? 5 : 0;
        const quint32 bits = (hours << 26) | (1u << 19) | (quint32(quint8(bytes[at + 7])) & 0x7f);
        for (int i = 0; i < 4; ++i)
            bytes[at + 4 + i] = char(bits >> (24 - 8 * i));
    }
    QVERIFY(file.seek(0) && file.write(bytes) == bytes.size());
    file.close();

    const auto byProber = GetClipFromProbe(Platform::Other, path, askWorker({path}, 1).value(path), kProberName);
    QVERIFY2(byProber.ok(), qPrintable(byProber.error()));
    QVERIFY2(qAbs(byProber->lengthSeconds - 6.0) < 0.001, qPrintable(QString::number(byProber->lengthSeconds)));
    // FFprobe's answer, with the length counted from the file's bytes.
    const auto byFFprobe = GetClip(Platform::Other, QStandardPaths::findExecutable("ffprobe"), path);
    QVERIFY2(byFFprobe.ok(), qPrintable(byFFprobe.error()));
    QVERIFY2(qAbs(byFFprobe->lengthSeconds - 6.0) < 0.001, qPrintable(QString::number(byFFprobe->lengthSeconds)));
}

// The worker runs as a separate process and no window is needed, but the pool's signals do need
// the application object this creates.
QTEST_GUILESS_MAIN(TestProbeWorker)
#include "tst_probeworker.moc"
