#include "cliplist/clipexport.h"
#include "cliplist/scanrun.h"
#include "scanwait.h"
#include "sync/pairedsound.h"
#include "sync/soundsync.h"
#include "syncshoot.h"
#include "timecode/timecode.h"
#include "timeline/timelineformat.h"

#include <nlohmann/json.hpp>

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QXmlStreamReader>
#include <QtTest>

#include <cmath>
#include <map>
#include <memory>

namespace {

// A timeline's settings at a rate, both channels ticked, named.
TimelineSettings settingsAt(const QString& rate, const QString& name)
{
    TimelineSettings settings;
    settings.listRate = FrameRate::fromSetting(rate);
    settings.patchlist = {true, true};
    settings.name = name;
    return settings;
}

// An XML element as the test's own reader sees it: its name, attributes, text and children.
struct Node {
    QString name;
    QMap<QString, QString> attributes;
    QString text;
    std::vector<std::unique_ptr<Node>> children;

    QVector<const Node*> all(const QString& childName) const
    {
        QVector<const Node*> found;
        for (const auto& child : children) {
            if (child->name == childName)
                found << child.get();
        }
        return found;
    }
    const Node* first(const QString& childName) const
    {
        const auto found = all(childName);
        return found.isEmpty() ? nullptr : found.first();
    }
    QString textOf(const QString& childName) const
    {
        const Node* child = first(childName);
        return child ? child->text : QString();
    }
    // Every element below this one of that name, depth first.
    void collect(const QString& wanted, QVector<const Node*>& found) const
    {
        for (const auto& child : children) {
            if (child->name == wanted)
                found << child.get();
            child->collect(wanted, found);
        }
    }
};

std::unique_ptr<Node> parseXml(const QByteArray& bytes)
{
    QXmlStreamReader reader(bytes);
    auto root = std::make_unique<Node>();
    std::vector<Node*> open = {root.get()};
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            auto node = std::make_unique<Node>();
            node->name = reader.name().toString();
            for (const QXmlStreamAttribute& a : reader.attributes())
                node->attributes.insert(a.name().toString(), a.value().toString());
            Node* raw = node.get();
            open.back()->children.push_back(std::move(node));
            open.push_back(raw);
        } else if (reader.isEndElement()) {
            open.pop_back();
        } else if (reader.isCharacters() && !reader.isWhitespace()) {
            open.back()->text += reader.text().toString();
        }
    }
    if (reader.hasError())
        return nullptr;
    return root;
}

// FCPXML's time: "1001/30000s", "5s".
double fcpSeconds(const QString& time)
{
    QString t = time;
    t.chop(1);
    const QStringList parts = t.split('/');
    return parts.size() == 2 ? parts[0].toDouble() / parts[1].toDouble() : parts[0].toDouble();
}

// The file a URL names: "file:///a%20b" and FCP7's "file://localhost/a%20b" alike.
QString pathOf(const QString& url)
{
    const QUrl parsed(url);
    return parsed.host() == QLatin1String("localhost") ? parsed.path() : parsed.toLocalFile();
}

double otioSeconds(const nlohmann::json& time) { return time["value"].get<double>() / time["rate"].get<double>(); }

// The shoot's expectations: each camera clip's recordings and where each sounds at its first
// frame, by the pairing.
struct Expected {
    QMap<QString, QMap<QString, qint64>> offsets; // camera file name -> recording path -> samples
    QStringList unconfirmed; // camera file names whose recordings were never confirmed
};

} // namespace

// Synced dailies as timelines: FCP7 XML, FCPXML and OpenTimelineIO, read back by a reader of the
// test's own.
class TestTimeline : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void everyRecordingSoundsAtItsOffset_data();
    void everyRecordingSoundsAtItsOffset();
    void oneRateOrNone();

private:
    QTemporaryDir dir_;
    QString root_;
    QVector<ClipItem> clips_;
    SyncResult synced_;
    Expected expected_;
    QByteArray written(TimelineFormat format);
};

void TestTimeline::initTestCase()
{
    // A day in a folder whose name has spaces and letters beyond ASCII. Two recorders on take 1
    // (the second rolled two seconds later), take 2; a camera at 25 on take 1, one at 23.976
    // whose timecode is half a second early on take 2, one at 29.97 drop-frame on take 1, a phone
    // without timecode that heard take 2, a silent camera (never confirmed) and one that rolled
    // with no recorder.
    root_ = dir_.filePath("Drehtag 1 – Straße");
    using namespace syncshoot;
    const auto t1 = speech(40, 1);
    const auto t2 = speech(30, 2);
    const qint64 take1 = 10 * kHour;
    const qint64 take2 = 10 * kHour + 300 * kRate;
    QVERIFY(recording(root_ + "/sound/T1.WAV", t1, take1, "2026-03-04"));
    QVERIFY(recording(root_ + "/sound B/T1.WAV", std::vector<float>(t1.begin() + 2 * kRate, t1.end()), take1 + 2 * kRate,
                      "2026-03-04"));
    QVERIFY(recording(root_ + "/sound/T2.WAV", t2, take2, "2026-03-04"));
    const auto label = [](const char* rate, qint64 samples) {
        return Timecode::frameInProgress(FrameRate::fromText(rate).value(), samples, kRate)->text();
    };
    QVERIFY(camera(root_ + "/camera/A001 ä.mov", scratch(t1, 5, 10, 11), label("25", take1 + 5 * kRate), "2026-03-04"));
    QVERIFY(camera(root_ + "/camera/B001.mov", scratch(t2, 8.5, 10, 12), label("23.976", take2 + 8 * kRate), "2026-03-04",
                   "24000/1001"));
    QVERIFY(camera(root_ + "/camera/C001.mov", scratch(t1, 20, 10, 13), label("29.97d", take1 + 20 * kRate), "2026-03-04",
                   "30000/1001"));
    QVERIFY(camera(root_ + "/camera/PHONE.mov", scratch(t2, 15.02, 8, 14), "", "2026-03-04"));
    QVERIFY(camera(root_ + "/camera/S001.mov", std::vector<float>(size_t(5 * kRate), 0.0f), label("25", take1 + 30 * kRate),
                   "2026-03-04"));
    QVERIFY(camera(root_ + "/camera/U001.mov", speech(4, 5), "12:00:00:00", "2026-03-04"));

    ScanSettings scan;
    scan.ffprobe = QStandardPaths::findExecutable("ffprobe");
    scan.listRate = FrameRate::fromSetting("25");
    const ScanResult scanned = scanToEnd({root_}, scan);
    QCOMPARE(scanned.clips.size(), 9);
    SyncSettings settings;
    settings.ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    settings.patchlist[0] = settings.patchlist[1] = true;
    synced_ = syncShoot(scanned.clips, settings);
    QVERIFY2(synced_.problems.isEmpty(), qPrintable(synced_.problems.join('\n')));
    clips_ = withPlacedStarts(scanned.clips, synced_.placed);
    for (const SoundPair& pair : synced_.pairs) {
        const QString camera = QFileInfo(pair.camera).fileName();
        if (pair.measuredOffset())
            expected_.offsets[camera].insert(pair.sound, *pair.measuredOffset());
        if (!pair.trusted())
            expected_.unconfirmed << camera;
    }
    // What the pairing found, that the timelines must carry.
    QCOMPARE(expected_.offsets.value("A001 ä.mov").size(), 2);
    QCOMPARE(expected_.offsets.value("B001.mov").size(), 1);
    QCOMPARE(expected_.offsets.value("PHONE.mov").size(), 1);
    QVERIFY(expected_.unconfirmed.contains("S001.mov"));
    QVERIFY(!expected_.offsets.contains("U001.mov"));
}

QByteArray TestTimeline::written(TimelineFormat format)
{
    const auto timeline = buildTimeline(clips_, synced_.pairs, settingsAt("25", QStringLiteral("Drehtag 1")));
    if (!timeline) {
        QTest::qFail(qPrintable(timeline.error()), __FILE__, __LINE__);
        return QByteArray();
    }
    return writeTimeline(timeline.value(), format);
}

void TestTimeline::everyRecordingSoundsAtItsOffset_data()
{
    QTest::addColumn<int>("format");
    QTest::newRow("FCPXML: to the sample") << int(TimelineFormat::Fcpxml);
    QTest::newRow("FCP7 XML: to the nearest frame") << int(TimelineFormat::Xmeml);
    QTest::newRow("OpenTimelineIO: to the sample") << int(TimelineFormat::Otio);
}

void TestTimeline::everyRecordingSoundsAtItsOffset()
{
    QFETCH(int, format);
    const QByteArray bytes = written(TimelineFormat(format));
    // camera -> recording path -> the recording's sample at the camera's first frame, as read
    QMap<QString, QMap<QString, double>> found;
    QStringList markedUnconfirmed;
    QStringList cameras; // in the order they are laid out
    QSet<QString> urls;
    // The largest error allowed: half a sample, or half a frame of 25 in samples.
    double tolerance = 0.5;

    if (format == int(TimelineFormat::Fcpxml)) {
        const auto doc = parseXml(bytes);
        QVERIFY(doc);
        const Node* fcpxml = doc->first("fcpxml");
        QVERIFY(fcpxml && fcpxml->attributes.value("version") == "1.10");
        QMap<QString, const Node*> assets;
        for (const Node* asset : fcpxml->first("resources")->all("asset")) {
            assets.insert(asset->attributes.value("id"), asset);
            urls << asset->first("media-rep")->attributes.value("src");
        }
        const Node* event = fcpxml->first("event");
        for (const Node* sync : event->all("sync-clip")) {
            const Node* picture = sync->first("asset-clip");
            const QString camera = picture->attributes.value("name");
            const double cameraAt = fcpSeconds(picture->attributes.value("start"));
            for (const Node* sound : picture->all("asset-clip")) {
                const Node* asset = assets.value(sound->attributes.value("ref"));
                const QString path = pathOf(asset->first("media-rep")->attributes.value("src"));
                // The recording's media time at the camera's first frame, from its own start.
                const double at = fcpSeconds(sound->attributes.value("start"))
                    - (fcpSeconds(sound->attributes.value("offset")) - cameraAt) - fcpSeconds(asset->attributes.value("start"));
                found[camera].insert(path, at * asset->attributes.value("audioRate").toDouble());
                for (const Node* marker : sound->all("marker")) {
                    if (marker->attributes.value("value") == "unconfirmed")
                        markedUnconfirmed << camera;
                }
            }
        }
        QCOMPARE(event->all("asset-clip").size(), 1); // U001 alone
        // The project lays them end to end.
        const Node* spine = event->first("project")->first("sequence")->first("spine");
        double end = 0;
        for (const auto& item : spine->children) {
            QCOMPARE(fcpSeconds(item->attributes.value("offset")), end);
            end += fcpSeconds(item->attributes.value("duration"));
            const Node* picture = item->name == "sync-clip" ? item->first("asset-clip") : item.get();
            cameras << picture->attributes.value("name");
        }
    } else if (format == int(TimelineFormat::Xmeml)) {
        tolerance = 0.5 * 48000 / 25 + 1;
        const auto doc = parseXml(bytes);
        QVERIFY(doc);
        const Node* xmeml = doc->first("xmeml");
        QVERIFY(xmeml && xmeml->attributes.value("version") == "5");
        const Node* media = xmeml->first("sequence")->first("media");
        QMap<QString, const Node*> items;
        QMap<QString, const Node*> files;
        QVector<const Node*> all;
        media->collect("clipitem", all);
        for (const Node* item : all) {
            items.insert(item->attributes.value("id"), item);
            const Node* file = item->first("file");
            if (file->first("pathurl")) {
                // Each file is written whole once, then named by its id.
                QVERIFY(!files.contains(file->attributes.value("id")));
                files.insert(file->attributes.value("id"), file);
                urls << file->textOf("pathurl");
            }
        }
        for (const Node* picture : media->first("video")->first("track")->all("clipitem")) {
            const QString camera = picture->textOf("name");
            cameras << camera;
            const qint64 cameraStart = picture->textOf("start").toLongLong();
            const QString cameraFile = picture->first("file")->attributes.value("id");
            for (const Node* link : picture->all("link")) {
                const Node* sound = items.value(link->textOf("linkclipref"));
                const Node* file = files.value(sound->first("file")->attributes.value("id"));
                if (sound == picture || sound->first("file")->attributes.value("id") == cameraFile)
                    continue;
                // Every item of the group links back to the picture.
                bool back = false;
                for (const Node* l : sound->all("link"))
                    back |= l->textOf("linkclipref") == picture->attributes.value("id");
                QVERIFY(back);
                const double frames = sound->textOf("in").toDouble() - (sound->textOf("start").toDouble() - cameraStart);
                const double samrate
                    = file->first("media")->first("audio")->first("samplecharacteristics")->textOf("samplerate").toDouble();
                found[camera].insert(pathOf(file->textOf("pathurl")), frames * samrate / 25);
                if (sound->first("marker") && sound->first("marker")->textOf("name") == "unconfirmed")
                    markedUnconfirmed << camera;
            }
        }
    } else {
        const auto doc = nlohmann::json::parse(bytes.toStdString());
        QCOMPARE(QString::fromStdString(doc["OTIO_SCHEMA"].get<std::string>()), QStringLiteral("Timeline.1"));
        const auto& tracks = doc["tracks"]["children"];
        QCOMPARE(QString::fromStdString(tracks[0]["kind"].get<std::string>()), QStringLiteral("Video"));
        // Each camera clip's place on the video track, in seconds.
        QVector<std::pair<double, double>> spans;
        double at = 0;
        for (const auto& clip : tracks[0]["children"]) {
            cameras << QString::fromStdString(clip["name"].get<std::string>());
            const double length = otioSeconds(clip["source_range"]["duration"]);
            spans.push_back({at, at + length});
            urls << QString::fromStdString(clip["media_reference"]["target_url"].get<std::string>());
            at += length;
        }
        for (size_t t = 1; t < tracks.size(); ++t) {
            QCOMPARE(QString::fromStdString(tracks[t]["kind"].get<std::string>()), QStringLiteral("Audio"));
            double position = 0;
            for (const auto& child : tracks[t]["children"]) {
                const double length = otioSeconds(child["source_range"]["duration"]);
                if (child["OTIO_SCHEMA"] == "Clip.1") {
                    int k = 0;
                    while (k < spans.size() && spans[k].second <= position + 1e-9)
                        ++k;
                    QVERIFY(k < spans.size());
                    const auto& source = child["source_range"]["start_time"];
                    const double rate = source["rate"].get<double>();
                    const double media = source["value"].get<double>() - (position - spans[k].first) * rate
                        - child["media_reference"]["available_range"]["start_time"]["value"].get<double>();
                    const QString url = QString::fromStdString(child["media_reference"]["target_url"].get<std::string>());
                    urls << url;
                    found[cameras[k]].insert(pathOf(url), media);
                    for (const auto& marker : child["markers"]) {
                        if (marker["name"] == "unconfirmed")
                            markedUnconfirmed << cameras[k];
                    }
                }
                position += length;
            }
            // Each audio track as long as the pictures, gaps and all.
            QVERIFY2(std::fabs(position - at) < 1e-9, qPrintable(QString::number(position - at)));
        }
    }

    // Every camera clip with a start, in order of their starts; U001 stands alone.
    QCOMPARE(cameras, QStringList({"A001 ä.mov", "C001.mov", "S001.mov", "B001.mov", "PHONE.mov", "U001.mov"}));
    QVERIFY(!found.contains("U001.mov"));
    for (auto camera = expected_.offsets.cbegin(); camera != expected_.offsets.cend(); ++camera) {
        QCOMPARE(found.value(camera.key()).keys(), camera.value().keys());
        for (auto sound = camera.value().cbegin(); sound != camera.value().cend(); ++sound) {
            const double read = found.value(camera.key()).value(sound.key());
            QVERIFY2(std::fabs(read - double(sound.value())) <= tolerance,
                     qPrintable(QStringLiteral("%1 %2: %3 for %4").arg(camera.key(), sound.key()).arg(read).arg(sound.value())));
        }
    }
    markedUnconfirmed.removeDuplicates();
    QCOMPARE(markedUnconfirmed, QStringList({"S001.mov"}));
    // Paths with spaces and letters beyond ASCII travel as percent-encoded URLs.
    for (const QString& url : urls) {
        QVERIFY2(url.startsWith(format == int(TimelineFormat::Xmeml) ? "file://localhost/" : "file:///"), qPrintable(url));
        QVERIFY2(!url.contains(' ') && url == QString::fromLatin1(url.toLatin1()) && url.contains("%C3%9F"), qPrintable(url));
        QVERIFY2(QFileInfo::exists(pathOf(url)), qPrintable(url));
    }
}

void TestTimeline::oneRateOrNone()
{
    // Each clip at its own rate, and they differ: refused as an ALE is; each front end says how
    // to choose one rate.
    const auto mixed = buildTimeline(clips_, synced_.pairs, settingsAt("0", "day"));
    QVERIFY(!mixed);
    QCOMPARE(mixed.errorKind(), FailureKind::MixedRates);
    QCOMPARE(withRateAdvice(mixed.failure(), "Choose one."),
             QStringLiteral("A timeline holds one frame rate, and these clips run at 25 and 29.97d.\nChoose one."));
    // A list of recordings alone has nothing to lay on a timeline.
    QVector<ClipItem> recordings;
    for (const ClipItem& clip : clips_) {
        if (clip.isWav())
            recordings << clip;
    }
    const auto none = buildTimeline(recordings, {}, settingsAt("25", "day"));
    QVERIFY(!none);
    QCOMPARE(none.error(), QStringLiteral("There are no camera clips to lay on a timeline."));
    // Every FCP7 XML track says whether it is enabled and locked, as strict importers require.
    const QString xmeml = QString::fromUtf8(written(TimelineFormat::Xmeml));
    QVERIFY(xmeml.count("<track>") > 0);
    QCOMPARE(xmeml.count(QRegularExpression("<enabled>TRUE</enabled>\\s*<locked>FALSE</locked>\\s*</track>")),
             xmeml.count("<track>"));
    // No clip's out point lies past its media (a length rounded up would end it there).
    static const QRegularExpression item(
        QStringLiteral("<clipitem id=\"[^\"]*\">\\s*<name>[^<]*</name>\\s*<enabled>TRUE</enabled>\\s*<duration>(\\d+)</duration>"
                       ".*?<out>(\\d+)</out>"),
        QRegularExpression::DotMatchesEverythingOption);
    int items = 0;
    for (auto it = item.globalMatch(xmeml); it.hasNext(); ++items) {
        const auto match = it.next();
        QVERIFY2(match.captured(2).toLongLong() <= match.captured(1).toLongLong(), qPrintable(match.captured(0).left(200)));
    }
    QCOMPARE(items, xmeml.count("<clipitem "));
    // A camera clip without a start cannot be placed: left out, and named.
    ClipItem phone = clips_.first();
    for (const ClipItem& clip : clips_) {
        if (clip.fn == "PHONE.mov")
            phone = clip;
    }
    phone.tc = StartTime::ofLabel("00:00:00:00", FrameRate::fromSetting("25"));
    phone.tcsource = StartSource::None;
    const auto alone = buildTimeline({phone}, {}, settingsAt("25", "day"));
    QVERIFY(alone);
    QVERIFY(alone->cameras.isEmpty());
    QCOMPARE(leftOutNotice(alone.value()).value_or(QString()),
             QStringLiteral("These camera clips have no start and are left out of the timeline:\n\nPHONE.mov"));
}

QTEST_GUILESS_MAIN(TestTimeline)
#include "tst_timeline.moc"
