#include "cliplist/clipexport.h"
#include "cliplist/scanrun.h"
#include "scanwait.h"
#include "sync/pairedsound.h"
#include "sync/soundsync.h"
#include "syncshoot.h"
#include "timecode/timecode.h"
#include "timeline/timelineformat.h"

#include "clips/wavreader.h"
#include "render/conformrun.h"

#include <nlohmann/json.hpp>
#include <sndfile.h>

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QXmlStreamReader>
#include <QtTest>

#include <cmath>
#include <map>
#include <memory>

namespace {

// A timeline's settings at a rate, both channels ticked, named, its takes as multicam clips or not.
TimelineSettings settingsAt(const QString& rate, const QString& name, bool takes = true)
{
    TimelineSettings settings;
    settings.listRate = FrameRate::fromSetting(rate);
    settings.patchlist = {true, true};
    settings.name = name;
    settings.takes = takes;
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

// What a reader found in a timeline file.
struct Read {
    QStringList cameras; // in the order they are laid out, a take's in the order of its angles
    QMap<QString, QMap<QString, double>> found; // camera -> recording path -> its sample at the camera's first frame
    QStringList markedUnconfirmed;
    QSet<QString> urls;
    QMap<QString, QStringList> takes; // a multicam clip's name -> its angles
    QMap<QString, QString> soundOf; // a multicam clip's name -> the angle its sound comes from
    QStringList channelNames; // what each recording's named channel is called on it
};

// Every recording angle of a multicam clip against every camera angle: where each starts on the
// clip's clock and the media time of its start, in seconds, and the file's own start.
struct Angle {
    QString name;
    QString path;
    bool camera = false;
    double at = 0;
    double from = 0;
    double fileStart = 0;
    double samrate = 0;
};

void crossAngles(const QVector<Angle>& angles, Read& read)
{
    for (const Angle& picture : angles) {
        if (!picture.camera)
            continue;
        // The camera's first frame on the clip's clock.
        const double first = picture.at - (picture.from - picture.fileStart);
        for (const Angle& sound : angles) {
            if (!sound.camera)
                read.found[picture.name].insert(sound.path, (sound.from + (first - sound.at) - sound.fileStart) * sound.samrate);
        }
    }
}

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
    void namedChannelsReachTheLists();
    void driftingSoundIsConformed();

private:
    QTemporaryDir dir_;
    QString root_;
    QVector<ClipItem> clips_;
    SyncResult synced_;
    Expected expected_;
    QByteArray written(TimelineFormat format, bool takes = true);
};

void TestTimeline::initTestCase()
{
    // A day in a folder whose name has spaces and letters beyond ASCII. Take 1 on two recorders
    // (the second rolled two seconds later) and one camera at 25; take 2 (scene 12A, take 3, its
    // channels named in iXML) heard by a camera at 29.97 drop-frame, one at 23.976 whose timecode
    // is half a second early, a phone without timecode and a silent camera (never confirmed);
    // and a camera that rolled with no recorder.
    root_ = dir_.filePath("Drehtag 1 – Straße");
    using namespace syncshoot;
    const auto t1 = speech(40, 1);
    const auto t2 = speech(30, 2);
    const qint64 take1 = 10 * kHour;
    const qint64 take2 = 10 * kHour + 300 * kRate;
    QVERIFY(recording(root_ + "/sound/T1.WAV", t1, take1, "2026-03-04"));
    QVERIFY(recording(root_ + "/sound B/T1.WAV", std::vector<float>(t1.begin() + 2 * kRate, t1.end()), take1 + 2 * kRate,
                      "2026-03-04"));
    QVERIFY(recording(root_ + "/sound/T2.WAV", t2, take2, "2026-03-04", "sSCENE=12A\r\nsTAKE=3\r\nsSPEED=025.000-ND\r\n",
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BWFXML><IXML_VERSION>1.61</IXML_VERSION><TRACK_LIST>"
                      "<TRACK_COUNT>2</TRACK_COUNT><TRACK><CHANNEL_INDEX>1</CHANNEL_INDEX><INTERLEAVE_INDEX>1</INTERLEAVE_INDEX>"
                      "<NAME>Boom</NAME></TRACK><TRACK><CHANNEL_INDEX>2</CHANNEL_INDEX><INTERLEAVE_INDEX>2</INTERLEAVE_INDEX>"
                      "<NAME>Lav Anna</NAME></TRACK></TRACK_LIST></BWFXML>\n"));
    const auto label = [](const char* rate, qint64 samples) {
        return Timecode::frameInProgress(FrameRate::fromText(rate).value(), samples, kRate)->text();
    };
    QVERIFY(camera(root_ + "/camera/A001 ä.mov", scratch(t1, 5, 10, 11), label("25", take1 + 5 * kRate), "2026-03-04"));
    QVERIFY(camera(root_ + "/camera/C001.mov", scratch(t2, 3, 10, 13), label("29.97d", take2 + 3 * kRate), "2026-03-04",
                   "30000/1001"));
    QVERIFY(camera(root_ + "/camera/B001.mov", scratch(t2, 8.5, 10, 12), label("23.976", take2 + 8 * kRate), "2026-03-04",
                   "24000/1001"));
    QVERIFY(camera(root_ + "/camera/PHONE.mov", scratch(t2, 15.02, 8, 14), "", "2026-03-04"));
    QVERIFY(camera(root_ + "/camera/S001.mov", std::vector<float>(size_t(5 * kRate), 0.0f), label("25", take2 + 20 * kRate),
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
    QCOMPARE(expected_.offsets.value("C001.mov").size(), 1);
    QCOMPARE(expected_.offsets.value("PHONE.mov").size(), 1);
    QVERIFY(expected_.unconfirmed.contains("S001.mov"));
    QVERIFY(!expected_.offsets.contains("U001.mov"));
}

QByteArray TestTimeline::written(TimelineFormat format, bool takes)
{
    const auto timeline = buildTimeline(clips_, synced_.pairs, settingsAt("25", QStringLiteral("Drehtag 1"), takes));
    if (!timeline) {
        QTest::qFail(qPrintable(timeline.error()), __FILE__, __LINE__);
        return QByteArray();
    }
    return writeTimeline(timeline.value(), format);
}

namespace {

void readFcpxml(const QByteArray& bytes, Read& read)
{
    const auto doc = parseXml(bytes);
    const Node* fcpxml = doc ? doc->first("fcpxml") : nullptr;
    if (!fcpxml || fcpxml->attributes.value("version") != "1.10")
        return;
    QMap<QString, const Node*> assets, media;
    for (const Node* asset : fcpxml->first("resources")->all("asset")) {
        assets.insert(asset->attributes.value("id"), asset);
        read.urls << asset->first("media-rep")->attributes.value("src");
    }
    for (const Node* one : fcpxml->first("resources")->all("media"))
        media.insert(one->attributes.value("id"), one);
    const auto rolesOf = [&read](const Node* clip) {
        for (const Node* source : clip->all("audio-channel-source")) {
            const QString role = source->attributes.value("role");
            if (role.startsWith("dialogue."))
                read.channelNames << clip->attributes.value("name") + ":" + role;
        }
    };
    const auto readSync = [&](const Node* sync) {
        const Node* picture = sync->first("asset-clip");
        const QString camera = picture->attributes.value("name");
        read.cameras << camera;
        const double cameraAt = fcpSeconds(picture->attributes.value("start"));
        for (const Node* sound : picture->all("asset-clip")) {
            const Node* asset = assets.value(sound->attributes.value("ref"));
            const QString path = pathOf(asset->first("media-rep")->attributes.value("src"));
            // The recording's media time at the camera's first frame, from its own start.
            const double at = fcpSeconds(sound->attributes.value("start"))
                - (fcpSeconds(sound->attributes.value("offset")) - cameraAt) - fcpSeconds(asset->attributes.value("start"));
            read.found[camera].insert(path, at * asset->attributes.value("audioRate").toDouble());
            for (const Node* marker : sound->all("marker")) {
                if (marker->attributes.value("value") == "unconfirmed")
                    read.markedUnconfirmed << camera;
            }
            rolesOf(sound);
        }
    };
    const auto readMulticam = [&](const Node* clip) {
        const QString name = clip->attributes.value("name");
        const Node* multicam = media.value(clip->attributes.value("ref"))->first("multicam");
        QVector<Angle> angles;
        QMap<QString, QString> angleNames;
        for (const Node* angle : multicam->all("mc-angle")) {
            angleNames.insert(angle->attributes.value("angleID"), angle->attributes.value("name"));
            const Node* gap = angle->first("gap");
            const Node* item = angle->first("asset-clip");
            const Node* asset = assets.value(item->attributes.value("ref"));
            Angle one{item->attributes.value("name"),
                      pathOf(asset->first("media-rep")->attributes.value("src")),
                      asset->attributes.contains("hasVideo"),
                      fcpSeconds(item->attributes.value("offset")),
                      fcpSeconds(item->attributes.value("start")),
                      fcpSeconds(asset->attributes.value("start")),
                      asset->attributes.value("audioRate").toDouble()};
            // Each angle starts where the gap before it ends.
            const double gapEnd = gap
                ? fcpSeconds(gap->attributes.value("offset")) + fcpSeconds(gap->attributes.value("duration"))
                : fcpSeconds(multicam->attributes.value("tcStart"));
            QVERIFY2(std::fabs(gapEnd - one.at) < 1e-9, qPrintable(one.name));
            angles << one;
            if (one.camera) {
                read.cameras << one.name;
                read.takes[name] << one.name;
                for (const Node* marker : item->all("marker")) {
                    if (marker->attributes.value("value") == "unconfirmed")
                        read.markedUnconfirmed << one.name;
                }
            } else {
                read.takes[name] << one.name;
                rolesOf(item);
            }
        }
        for (const Node* source : clip->all("mc-source")) {
            if (source->attributes.value("srcEnable") == "audio")
                read.soundOf.insert(name, angleNames.value(source->attributes.value("angleID")));
        }
        crossAngles(angles, read);
    };
    const Node* event = fcpxml->first("event");
    // The project lays them end to end: a synced clip a camera, a multicam clip a take.
    const Node* spine = event->first("project")->first("sequence")->first("spine");
    double end = 0;
    for (const auto& item : spine->children) {
        QCOMPARE(fcpSeconds(item->attributes.value("offset")), end);
        end += fcpSeconds(item->attributes.value("duration"));
        if (item->name == "sync-clip")
            readSync(item.get());
        else if (item->name == "mc-clip")
            readMulticam(item.get());
        else
            read.cameras << item->attributes.value("name");
    }
    // The event holds every camera clip synced on its own, and each take's multicam clip.
    QCOMPARE(event->all("asset-clip").size(), 1); // U001 alone
    QCOMPARE(event->all("sync-clip").size(), 5);
    QCOMPARE(event->all("mc-clip").size(), spine->all("mc-clip").size());
    return;
}

void readXmeml(const QByteArray& bytes, Read& read)
{
    const auto doc = parseXml(bytes);
    const Node* xmeml = doc ? doc->first("xmeml") : nullptr;
    if (!xmeml || xmeml->attributes.value("version") != "5")
        return;
    const Node* media = xmeml->first("sequence")->first("media");
    QMap<QString, const Node*> items, files, multiclips;
    QVector<const Node*> all, definitions;
    media->collect("clipitem", all);
    for (const Node* item : all) {
        items.insert(item->attributes.value("id"), item);
        const Node* file = item->first("file");
        // Every clip item names its file, or is a multiclip's: readers that know no multiclips
        // (OpenShot's) stop at one with neither.
        QVERIFY(file || item->first("multiclip"));
        if (file && file->first("pathurl")) {
            // Each file is written whole once, then named by its id.
            QVERIFY(!files.contains(file->attributes.value("id")));
            files.insert(file->attributes.value("id"), file);
            read.urls << file->textOf("pathurl");
        }
        if (file && !item->textOf("name").endsWith(".mov") && !item->textOf("name").endsWith(".WAV"))
            read.channelNames << item->textOf("name");
    }
    media->collect("multiclip", definitions);
    for (const Node* multiclip : definitions) {
        if (multiclip->first("name"))
            multiclips.insert(multiclip->attributes.value("id"), multiclip);
    }
    const auto samrateOf = [&files](const Node* item) {
        const Node* file = files.value(item->first("file")->attributes.value("id"));
        return std::make_pair(
            file,
            file->first("media")->first("audio")
                ? file->first("media")->first("audio")->first("samplecharacteristics")->textOf("samplerate").toDouble()
                : 0.0);
    };
    for (const Node* picture : media->first("video")->first("track")->all("clipitem")) {
        if (const Node* reference = picture->first("multiclip")) {
            const Node* multiclip = multiclips.value(reference->attributes.value("id"));
            QVERIFY(multiclip);
            const QString name = multiclip->textOf("name");
            QCOMPARE(picture->textOf("name"), name);
            QVector<Angle> angles;
            for (const Node* angle : multiclip->all("angle")) {
                const Node* clip = angle->first("clip");
                const Node* video = clip->first("media")->first("video");
                const Node* item = (video ? video : clip->first("media")->first("audio"))->first("track")->first("clipitem");
                const auto [file, samrate] = samrateOf(item);
                // Frames of the sequence's 25 from the angle clip's start.
                angles << Angle{angle->textOf("name"),
                                pathOf(file->textOf("pathurl")),
                                video != nullptr,
                                item->textOf("start").toDouble() / 25,
                                item->textOf("in").toDouble() / 25,
                                0,
                                samrate};
                read.takes[name] << angle->textOf("name");
                if (video)
                    read.cameras << angle->textOf("name");
                if (video && item->first("marker") && item->first("marker")->textOf("name") == "unconfirmed")
                    read.markedUnconfirmed << angle->textOf("name");
                if (angle->textOf("activeaudioangle") == "TRUE")
                    read.soundOf.insert(name, angle->textOf("name"));
                QCOMPARE(clip->textOf("in"), QStringLiteral("0"));
                QCOMPARE(clip->textOf("out"), clip->textOf("duration"));
            }
            crossAngles(angles, read);
            // The sequence plays the active audio angle's file where the angle has it.
            for (const Node* link : picture->all("link")) {
                const Node* sound = items.value(link->textOf("linkclipref"));
                if (sound == picture)
                    continue;
                QVERIFY(sound->first("file"));
                const Angle& heard = *std::find_if(angles.begin(), angles.end(),
                                                   [&](const Angle& a) { return a.name == read.soundOf.value(name); });
                QCOMPARE(pathOf(samrateOf(sound).first->textOf("pathurl")), heard.path);
                QCOMPARE((sound->textOf("start").toDouble() - picture->textOf("start").toDouble()) / 25, heard.at);
            }
            continue;
        }
        const QString camera = picture->textOf("name");
        read.cameras << camera;
        const qint64 cameraStart = picture->textOf("start").toLongLong();
        const QString cameraFile = picture->first("file")->attributes.value("id");
        for (const Node* link : picture->all("link")) {
            const Node* sound = items.value(link->textOf("linkclipref"));
            if (sound == picture || sound->first("file")->attributes.value("id") == cameraFile)
                continue;
            // Every item of the group links back to the picture.
            bool back = false;
            for (const Node* l : sound->all("link"))
                back |= l->textOf("linkclipref") == picture->attributes.value("id");
            QVERIFY(back);
            const double frames = sound->textOf("in").toDouble() - (sound->textOf("start").toDouble() - cameraStart);
            const auto [file, samrate] = samrateOf(sound);
            read.found[camera].insert(pathOf(file->textOf("pathurl")), frames * samrate / 25);
            if (sound->first("marker") && sound->first("marker")->textOf("name") == "unconfirmed")
                read.markedUnconfirmed << camera;
        }
    }
    return;
}

// A track's children laid end to end, a stack as long as its longest track, in seconds.
double otioLength(const nlohmann::json& item)
{
    if (item["OTIO_SCHEMA"] == "Stack.1") {
        double longest = 0;
        for (const auto& track : item["children"]) {
            double length = 0;
            for (const auto& child : track["children"])
                length += otioLength(child);
            longest = std::max(longest, length);
        }
        return longest;
    }
    return otioSeconds(item["source_range"]["duration"]);
}

void readOtio(const QByteArray& bytes, Read& read)
{
    const auto doc = nlohmann::json::parse(bytes.toStdString());
    if (doc["OTIO_SCHEMA"] != "Timeline.1")
        return;
    const auto& tracks = doc["tracks"]["children"];
    QCOMPARE(QString::fromStdString(tracks[0]["kind"].get<std::string>()), QStringLiteral("Video"));
    const auto text = [](const nlohmann::json& value) { return QString::fromStdString(value.get<std::string>()); };
    const auto urlOf = [&](const nlohmann::json& clip) { return text(clip["media_reference"]["target_url"]); };
    // Each camera clip's place on the video track, in seconds.
    QVector<std::pair<double, double>> spans;
    QStringList laid;
    double at = 0;
    for (const auto& item : tracks[0]["children"]) {
        const double length = otioLength(item);
        if (item["OTIO_SCHEMA"] == "Stack.1") {
            // A take: a track an angle, each as long as the take.
            const QString name = text(item["name"]);
            QCOMPARE(text(item["metadata"]["tollamere"]["take"]), name);
            read.soundOf.insert(name, text(item["metadata"]["tollamere"]["audio"]));
            QVector<Angle> angles;
            for (const auto& track : item["children"]) {
                double position = 0;
                for (const auto& child : track["children"]) {
                    if (child["OTIO_SCHEMA"] == "Clip.1") {
                        const auto& source = child["source_range"]["start_time"];
                        const double rate = source["rate"].get<double>();
                        const bool camera = track["kind"] == "Video";
                        angles << Angle{text(child["name"]),
                                        pathOf(urlOf(child)),
                                        camera,
                                        position,
                                        source["value"].get<double>() / rate,
                                        child["media_reference"]["available_range"]["start_time"]["value"].get<double>() / rate,
                                        rate};
                        read.urls << urlOf(child);
                        read.takes[name] << text(child["name"]);
                        if (camera)
                            read.cameras << text(child["name"]);
                        else if (track["name"] != child["name"])
                            read.channelNames << text(track["name"]);
                        for (const auto& marker : child["markers"]) {
                            if (marker["name"] == "unconfirmed" && camera)
                                read.markedUnconfirmed << text(child["name"]);
                        }
                    }
                    position += otioLength(child);
                }
                QVERIFY2(std::fabs(position - length) < 1e-9, qPrintable(text(track["name"])));
            }
            crossAngles(angles, read);
        } else {
            read.cameras << text(item["name"]);
            read.urls << urlOf(item);
        }
        laid << text(item["name"]);
        spans.push_back({at, at + length});
        at += length;
    }
    // The camera clips' own sound on a track of its own, each under its picture; then a track a
    // recorder.
    QCOMPARE(text(tracks[1]["name"]), QStringLiteral("Camera sound"));
    for (size_t t = 1; t < tracks.size(); ++t) {
        QCOMPARE(text(tracks[t]["kind"]), QStringLiteral("Audio"));
        double position = 0;
        bool afterGap = false;
        for (const auto& child : tracks[t]["children"]) {
            const double length = otioLength(child);
            // Silences side by side are one gap.
            QVERIFY(!(afterGap && child["OTIO_SCHEMA"] == "Gap.1"));
            afterGap = child["OTIO_SCHEMA"] == "Gap.1";
            if (child["OTIO_SCHEMA"] == "Clip.1") {
                int k = 0;
                while (k < spans.size() && spans[k].second <= position + 1e-9)
                    ++k;
                QVERIFY(k < spans.size());
                if (t == 1) {
                    QCOMPARE(text(child["name"]), laid[k]);
                    QVERIFY(std::fabs(position - spans[k].first) < 1e-9);
                    position += length;
                    continue;
                }
                const auto& source = child["source_range"]["start_time"];
                const double rate = source["rate"].get<double>();
                const double media = source["value"].get<double>() - (position - spans[k].first) * rate
                    - child["media_reference"]["available_range"]["start_time"]["value"].get<double>();
                read.urls << urlOf(child);
                read.found[laid[k]].insert(pathOf(urlOf(child)), media);
                for (const auto& marker : child["markers"]) {
                    if (marker["name"] == "unconfirmed")
                        read.markedUnconfirmed << laid[k];
                }
            }
            position += length;
        }
        // Each audio track as long as the pictures, gaps and all.
        QVERIFY2(std::fabs(position - at) < 1e-9, qPrintable(QString::number(position - at)));
    }
    return;
}

} // namespace

void TestTimeline::everyRecordingSoundsAtItsOffset_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("takes");
    QTest::newRow("FCPXML: to the sample") << int(TimelineFormat::Fcpxml) << false;
    QTest::newRow("FCP7 XML: to the nearest frame") << int(TimelineFormat::Xmeml) << false;
    QTest::newRow("OpenTimelineIO: to the sample") << int(TimelineFormat::Otio) << false;
    QTest::newRow("FCPXML multicam: to the sample") << int(TimelineFormat::Fcpxml) << true;
    QTest::newRow("FCP7 XML multiclip: to the nearest frame") << int(TimelineFormat::Xmeml) << true;
    QTest::newRow("OpenTimelineIO stacks: to the sample") << int(TimelineFormat::Otio) << true;
}

void TestTimeline::everyRecordingSoundsAtItsOffset()
{
    QFETCH(int, format);
    QFETCH(bool, takes);
    const QByteArray bytes = written(TimelineFormat(format), takes);
    Read read;
    if (format == int(TimelineFormat::Fcpxml))
        readFcpxml(bytes, read);
    else if (format == int(TimelineFormat::Xmeml))
        readXmeml(bytes, read);
    else
        readOtio(bytes, read);
    if (QTest::currentTestFailed())
        return;
    // The largest error allowed: half a sample, or half a frame of 25 in samples. In a multiclip a
    // camera and the recording each sit on the nearest frame.
    const double tolerance = format != int(TimelineFormat::Xmeml) ? 0.5 : (takes ? 1.0 : 0.5) * 48000 / 25 + 1;

    // Every camera clip with a start, in order of their starts; U001 stands alone.
    QCOMPARE(read.cameras, QStringList({"A001 ä.mov", "C001.mov", "B001.mov", "PHONE.mov", "S001.mov", "U001.mov"}));
    QVERIFY(!read.found.contains("U001.mov"));
    for (auto camera = expected_.offsets.cbegin(); camera != expected_.offsets.cend(); ++camera) {
        QCOMPARE(read.found.value(camera.key()).keys(), camera.value().keys());
        for (auto sound = camera.value().cbegin(); sound != camera.value().cend(); ++sound) {
            const double found = read.found.value(camera.key()).value(sound.key());
            QVERIFY2(std::fabs(found - double(sound.value())) <= tolerance,
                     qPrintable(QStringLiteral("%1 %2: %3 for %4").arg(camera.key(), sound.key()).arg(found).arg(sound.value())));
        }
    }
    QStringList marked = read.markedUnconfirmed;
    marked.removeDuplicates();
    QCOMPARE(marked, QStringList({"S001.mov"}));
    // One multicam clip for the take of four cameras, named by the recording's scene and take, its
    // sound the recording; the take of one camera and two recorders stays a synced clip.
    if (takes) {
        QCOMPARE(read.takes.keys(), QStringList({"12A-3"}));
        QCOMPARE(read.takes.value("12A-3"), QStringList({"C001.mov", "B001.mov", "PHONE.mov", "S001.mov", "T2.WAV"}));
        QCOMPARE(read.soundOf.value("12A-3"), QStringLiteral("T2.WAV"));
    } else {
        QVERIFY(read.takes.isEmpty());
    }
    // The recorder's channel names reach the editor: as roles, clip names or track names.
    QStringList named = read.channelNames;
    named.removeDuplicates();
    const QStringList expectedNames = format == int(TimelineFormat::Fcpxml)
        ? QStringList({"T2.WAV:dialogue.Boom", "T2.WAV:dialogue.Lav Anna"})
        : format == int(TimelineFormat::Xmeml) ? QStringList({"T2.WAV (Boom)", "T2.WAV (Lav Anna)"})
        : takes                                ? QStringList({"T2.WAV (Boom, Lav Anna)"})
                                               : QStringList();
    QCOMPARE(named, expectedNames);
    // Paths with spaces and letters beyond ASCII travel as percent-encoded URLs.
    for (const QString& url : read.urls) {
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

void TestTimeline::namedChannelsReachTheLists()
{
    // CSV and ALE name the ticked channels of each camera clip's recording where its recorder
    // named them, in a column of their own.
    const FrameRate rate = FrameRate::fromSetting("25");
    const auto csv = exportClipList(clips_, rate, ExportFormat::Csv, synced_.pairs);
    QVERIFY(csv);
    const QString csvText = QString::fromUtf8(csv.value());
    QVERIFY2(csvText.startsWith(QStringLiteral("Name,")) && csvText.section("\r\n", 0, 0).endsWith(",Sound Sync,Sound Tracks"),
             qPrintable(csvText.section("\r\n", 0, 0)));
    QVERIFY2(csvText.contains(QRegularExpression("\nC001\\.mov,[^\r]*,\"Boom, Lav Anna\"\r\n")), qPrintable(csvText));
    const auto ale = exportClipList(clips_, rate, ExportFormat::Ale, synced_.pairs);
    QVERIFY(ale);
    QVERIFY(QString::fromUtf8(ale.value()).contains("\tSound Tracks\r\n"));
    QVERIFY(QString::fromUtf8(ale.value()).contains("\tBoom, Lav Anna\r\n"));
    // A list whose recorders named nothing keeps its columns.
    QVector<SoundPair> unnamed = synced_.pairs;
    for (SoundPair& pair : unnamed)
        pair.soundTracks.clear();
    QVERIFY(!QString::fromUtf8(exportClipList(clips_, rate, ExportFormat::Csv, unnamed).value()).contains("Sound Tracks"));
}

namespace {

// A file's first channel, read by libsndfile.
std::vector<float> firstChannel(const QString& path, int* samrate)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.toLocal8Bit().constData(), SFM_READ, &info);
    if (!file)
        return {};
    std::vector<float> all(size_t(info.frames * info.channels));
    sf_readf_float(file, all.data(), info.frames);
    sf_close(file);
    std::vector<float> first(size_t(info.frames));
    for (size_t i = 0; i < first.size(); ++i)
        first[i] = all[i * size_t(info.channels)];
    *samrate = info.samplerate;
    return first;
}

// The lag (in samples, within `reach`) at which `b` from `at` best matches `a` from `at` over a
// second: how far b runs behind a there.
int lagAt(const std::vector<float>& a, const std::vector<float>& b, size_t at, int reach)
{
    int best = 0;
    double bestScore = -1e300;
    const size_t window = 48000;
    for (int lag = -reach; lag <= reach; ++lag) {
        double score = 0;
        for (size_t i = 0; i < window; ++i) {
            const long long j = (long long)(at + i) + lag;
            if (at + i < a.size() && j >= 0 && size_t(j) < b.size())
                score += double(a[at + i]) * double(b[size_t(j)]);
        }
        if (score > bestScore) {
            bestScore = score;
            best = lag;
        }
    }
    return best;
}

} // namespace

void TestTimeline::driftingSoundIsConformed()
{
    // A two-minute camera clip whose clock runs 200 ppm slow against the recorder's: by its end
    // the recording is 24 ms (more than half a frame) ahead of the picture.
    using namespace syncshoot;
    QTemporaryDir day;
    const qint64 start = 11 * kHour;
    std::vector<float> cameraSound;
    QVERIFY(makeDrift(day.path(), &cameraSound));
    ScanSettings scan;
    scan.ffprobe = QStandardPaths::findExecutable("ffprobe");
    scan.listRate = FrameRate::fromSetting("25");
    const ScanResult scanned = scanToEnd({day.path()}, scan);
    SyncSettings settings;
    settings.ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    settings.patchlist[0] = settings.patchlist[1] = true;
    const SyncResult synced = syncShoot(scanned.clips, settings);
    QCOMPARE(synced.pairs.size(), 1);
    QVERIFY2(synced.pairs[0].speedPpm && std::fabs(*synced.pairs[0].speedPpm - 200) < 5,
             qPrintable(QString::number(synced.pairs[0].speedPpm.value_or(0))));

    // Without a folder the drift stays a speed for the editor to apply.
    TimelineSettings asked = settingsAt("25", "drift");
    const auto plain = buildTimeline(scanned.clips, synced.pairs, asked);
    QVERIFY(plain && plain->conformCopies.isEmpty());
    QVERIFY(writeTimeline(plain.value(), TimelineFormat::Otio).contains("LinearTimeWarp"));

    asked.conformFolder = day.filePath("conformed");
    const auto timeline = buildTimeline(scanned.clips, synced.pairs, asked);
    QVERIFY(timeline);
    QCOMPARE(timeline->conformCopies.size(), 1);
    const ConformSpan& copy = timeline->conformCopies.first();
    QCOMPARE(QFileInfo(copy.output).fileName(), QStringLiteral("D1_DRIFT.wav"));
    ConformRun run;
    std::optional<RunOutcome> outcome;
    connect(&run, &ConformRun::finished, this, [&outcome](const RunOutcome& ended) { outcome = ended; });
    run.start(timeline->conformCopies, settings.ffmpeg);
    QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 60000);
    QVERIFY2(outcome->isFinished(), qPrintable(outcome->reason()));

    // The copy, read by libsndfile, is in step with the camera's sound at its first and its last
    // second alike (the microphone's half millisecond at both): within a millisecond at the end.
    int samrate = 0;
    const auto conformed = firstChannel(copy.output, &samrate);
    QCOMPARE(samrate, kRate);
    QVERIFY2(std::fabs(double(conformed.size()) - 120.0 * kRate) < 2, qPrintable(QString::number(conformed.size())));
    const int first = lagAt(conformed, cameraSound, 0, 200);
    const int last = lagAt(conformed, cameraSound, size_t(118.5 * kRate), 1600);
    QVERIFY2(std::abs(first - 24) <= 3, qPrintable(QString::number(first)));
    QVERIFY2(std::abs(last - first) <= 48, qPrintable(QStringLiteral("%1 then %2").arg(first).arg(last)));
    // The recording itself runs 24 ms ahead by then: what the copy mends.
    int ownRate = 0;
    const auto original = firstChannel(day.filePath("sound/D1.WAV"), &ownRate);
    const std::vector<float> heardPart(original.begin() + 10 * kRate, original.end());
    QVERIFY(std::abs(lagAt(heardPart, cameraSound, size_t(118.5 * kRate), 1600) - first) > 900);

    // A broadcast-wave file starting at the camera's first frame, its iXML kept and moved with it.
    const auto header = parseWav(copy.output);
    QVERIFY2(header, qPrintable(header.error()));
    QCOMPARE(header->tc, start + 10 * kRate);
    QCOMPARE(header->tcsource, StartSource::Bext);
    QCOMPARE(header->recorder.tracknames.value(0).name, QStringLiteral("Boom"));
    QVERIFY(header->ixml.contains("<TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO>" + QByteArray::number(start + 10 * kRate) + "<"));
    QCOMPARE(header->scene.value_or(QString()), QStringLiteral("7"));

    // Every format links the copy, at the camera's first frame, with no speed left to apply.
    const QString url = QUrl::fromLocalFile(copy.output).toString(QUrl::FullyEncoded);
    for (const TimelineFormat format : {TimelineFormat::Fcpxml, TimelineFormat::Xmeml, TimelineFormat::Otio}) {
        const QString written = QString::fromUtf8(writeTimeline(timeline.value(), format));
        QVERIFY2(written.contains(QStringLiteral("/conformed/D1_DRIFT.wav")), qPrintable(written.left(400)));
        QVERIFY(!written.contains("/sound/D1.WAV"));
        QVERIFY(!written.contains("LinearTimeWarp"));
    }
    QVERIFY(url.endsWith("D1_DRIFT.wav"));
    // A copy is written again over its own earlier one, never over a file of the user's.
    QFile mine(day.filePath("conformed/D1_DRIFT.wav"));
    QVERIFY(writeConformedCopy(settings.ffmpeg, copy, {}));
    QVERIFY(mine.remove());
    QVERIFY(wav::write(mine.fileName(), wav::file(wav::fmt(1, 48000, 16) + wav::data(QByteArray(96, '\0')))));
    const auto refused = writeConformedCopy(settings.ffmpeg, copy, {});
    QVERIFY(!refused);
    QCOMPARE(refused.errorKind(), FailureKind::Refused);
    QCOMPARE(QFileInfo(mine.fileName()).size(), qint64(44 + 96));
}

QTEST_GUILESS_MAIN(TestTimeline)
#include "tst_timeline.moc"
