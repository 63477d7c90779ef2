#include "timeline/xmemlwriter.h"

#include "timecode/timecode.h"
#include "timeline/mediaurl.h"

#include <QHash>
#include <QXmlStreamWriter>

#include <algorithm>

namespace {

// One clip item of the sequence: where it stands (sequence frames), what part of its file it
// shows, and which of the file's channels (0 for the picture).
struct Item {
    QString id;
    bool video = false;
    int track = 0; // 1-based within its kind
    int index = 0; // 1-based among the items of its track
    const TimelineCamera* camera = nullptr;
    const TimelineSound* sound = nullptr;
    int channel = 0;
    qint64 start = 0;
    qint64 end = 0;
    qint64 in = 0;
};

class Writer {
public:
    explicit Writer(const Timeline& timeline) : timeline_(timeline), frame_(frameDuration(timeline.rate)), xml_(&bytes_)
    {
        layOut();
    }

    QByteArray write()
    {
        xml_.setAutoFormatting(true);
        xml_.setAutoFormattingIndent(1);
        xml_.writeStartDocument();
        xml_.writeDTD(QStringLiteral("<!DOCTYPE xmeml>"));
        xml_.writeStartElement(QStringLiteral("xmeml"));
        xml_.writeAttribute(QStringLiteral("version"), QStringLiteral("5"));
        xml_.writeStartElement(QStringLiteral("sequence"));
        xml_.writeAttribute(QStringLiteral("id"), QStringLiteral("sequence-1"));
        xml_.writeTextElement(QStringLiteral("name"), timeline_.name);
        xml_.writeTextElement(QStringLiteral("duration"), QString::number(length_));
        rate();
        timecode(timeline_.rate, 0, QString());
        xml_.writeStartElement(QStringLiteral("media"));
        xml_.writeStartElement(QStringLiteral("video"));
        xml_.writeStartElement(QStringLiteral("format"));
        xml_.writeStartElement(QStringLiteral("samplecharacteristics"));
        rate();
        const TimelineCamera* first = timeline_.cameras.isEmpty() ? nullptr : &timeline_.cameras.first();
        xml_.writeTextElement(QStringLiteral("width"), QString::number(first ? first->width : 1920));
        xml_.writeTextElement(QStringLiteral("height"), QString::number(first ? first->height : 1080));
        xml_.writeEndElement();
        xml_.writeEndElement();
        tracks(true, 1);
        xml_.writeEndElement();
        xml_.writeStartElement(QStringLiteral("audio"));
        tracks(false, audioTracks_);
        xml_.writeEndElement();
        xml_.writeEndElement();
        xml_.writeEndElement();
        xml_.writeEndElement();
        xml_.writeEndDocument();
        return bytes_;
    }

private:
    qint64 frames(const RationalTime& time) const { return time.count(frame_); }
    qint64 frames(qint64 samples, int samrate) const { return frames(RationalTime::ofSamples(samples, samrate)); }
    // Lengths in whole frames, never rounded up: no clip's out point lies past its media.
    qint64 wholeFrames(const RationalTime& time) const { return time.wholeCount(frame_); }
    qint64 wholeFrames(qint64 samples, int samrate) const { return wholeFrames(RationalTime::ofSamples(samples, samrate)); }

    // Every clip item's place: the camera clips end to end on V1, their channels on A1 and on, and
    // each recording's channels on tracks of their own below the cameras' widest sound.
    void layOut()
    {
        int cameraChannels = 0;
        QVector<int> soundChannels; // the most channels any camera takes from its n-th recording
        for (const TimelineCamera& camera : timeline_.cameras) {
            cameraChannels = std::max(cameraChannels, camera.channels);
            for (int k = 0; k < camera.sounds.size(); ++k) {
                if (soundChannels.size() <= k)
                    soundChannels << 0;
                soundChannels[k] = std::max(soundChannels[k], int(camera.sounds[k].usedChannels.size()));
            }
        }
        audioTracks_ = cameraChannels;
        QVector<int> firstTrack;
        for (int channels : soundChannels) {
            firstTrack << audioTracks_ + 1;
            audioTracks_ += channels;
        }
        QHash<int, int> videoCount, audioCount;
        qint64 position = 0;
        for (const TimelineCamera& camera : timeline_.cameras) {
            const qint64 length = std::max<qint64>(1, wholeFrames(camera.length()));
            QVector<Item> group;
            group << Item{QString(), true, 1, ++videoCount[1], &camera, nullptr, 0, position, position + length, 0};
            for (int c = 1; c <= camera.channels; ++c)
                group << Item{QString(), false, c, ++audioCount[c], &camera, nullptr, c, position, position + length, 0};
            for (int k = 0; k < camera.sounds.size(); ++k) {
                const TimelineSound& sound = camera.sounds[k];
                // The nearest frame: the recording's frame at the camera's first frame.
                const qint64 start = position + frames(sound.leadSamples, sound.samrate);
                const qint64 in = frames(sound.fromSample, sound.samrate);
                const qint64 heard = std::max<qint64>(1, wholeFrames(sound.usedSamples, sound.samrate));
                const qint64 left = std::max<qint64>(1, wholeFrames(sound.length()) - in);
                const qint64 end = std::min({position + length, start + heard, start + left});
                for (int j = 0; j < sound.usedChannels.size(); ++j) {
                    const int track = firstTrack[k] + j;
                    group << Item{QString(), false, track, ++audioCount[track], &camera, &sound, sound.usedChannels[j],
                                  start,     end,   in};
                }
            }
            for (Item& item : group)
                item.id = QStringLiteral("clipitem-%1").arg(++items_);
            groups_ << group;
            position += length;
        }
        length_ = position;
    }

    void rate() { rate(timeline_.rate); }
    void rate(const FrameRate& rate)
    {
        xml_.writeStartElement(QStringLiteral("rate"));
        xml_.writeTextElement(QStringLiteral("timebase"), QString::number(rate.nominal()));
        xml_.writeTextElement(QStringLiteral("ntsc"), rate.isThousandOne() ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
        xml_.writeEndElement();
    }

    void timecode(const FrameRate& rate, qint64 frame, const QString& reel)
    {
        const auto label = Timecode::fromFrames(rate, frame);
        xml_.writeStartElement(QStringLiteral("timecode"));
        this->rate(rate);
        xml_.writeTextElement(QStringLiteral("string"), label ? label->text() : QString());
        xml_.writeTextElement(QStringLiteral("frame"), QString::number(frame));
        xml_.writeTextElement(QStringLiteral("displayformat"), rate.isDropFrame() ? QStringLiteral("DF") : QStringLiteral("NDF"));
        if (!reel.isEmpty()) {
            xml_.writeStartElement(QStringLiteral("reel"));
            xml_.writeTextElement(QStringLiteral("name"), reel);
            xml_.writeEndElement();
        }
        xml_.writeEndElement();
    }

    void tracks(bool video, int count)
    {
        for (int track = 1; track <= count; ++track) {
            xml_.writeStartElement(QStringLiteral("track"));
            for (const QVector<Item>& group : groups_) {
                for (const Item& item : group) {
                    if (item.video == video && item.track == track)
                        clipItem(item, group);
                }
            }
            // Importers that follow the format strictly (OpenShot's) stop at a track without these.
            xml_.writeTextElement(QStringLiteral("enabled"), QStringLiteral("TRUE"));
            xml_.writeTextElement(QStringLiteral("locked"), QStringLiteral("FALSE"));
            xml_.writeEndElement();
        }
    }

    void clipItem(const Item& item, const QVector<Item>& group)
    {
        const bool recording = item.sound != nullptr;
        xml_.writeStartElement(QStringLiteral("clipitem"));
        xml_.writeAttribute(QStringLiteral("id"), item.id);
        xml_.writeTextElement(QStringLiteral("name"), recording ? item.sound->name : item.camera->name);
        xml_.writeTextElement(QStringLiteral("enabled"), QStringLiteral("TRUE"));
        xml_.writeTextElement(QStringLiteral("duration"), QString::number(fileFrames(item)));
        rate();
        xml_.writeTextElement(QStringLiteral("start"), QString::number(item.start));
        xml_.writeTextElement(QStringLiteral("end"), QString::number(item.end));
        xml_.writeTextElement(QStringLiteral("in"), QString::number(item.in));
        xml_.writeTextElement(QStringLiteral("out"), QString::number(item.in + item.end - item.start));
        file(item);
        if (!item.video) {
            xml_.writeStartElement(QStringLiteral("sourcetrack"));
            xml_.writeTextElement(QStringLiteral("mediatype"), QStringLiteral("audio"));
            xml_.writeTextElement(QStringLiteral("trackindex"), QString::number(item.channel));
            xml_.writeEndElement();
        }
        for (const Item& linked : group) {
            xml_.writeStartElement(QStringLiteral("link"));
            xml_.writeTextElement(QStringLiteral("linkclipref"), linked.id);
            xml_.writeTextElement(QStringLiteral("mediatype"), linked.video ? QStringLiteral("video") : QStringLiteral("audio"));
            xml_.writeTextElement(QStringLiteral("trackindex"), QString::number(linked.track));
            xml_.writeTextElement(QStringLiteral("clipindex"), QString::number(linked.index));
            if (!linked.video)
                xml_.writeTextElement(QStringLiteral("groupindex"), QStringLiteral("1"));
            xml_.writeEndElement();
        }
        xml_.writeStartElement(QStringLiteral("logginginfo"));
        xml_.writeTextElement(QStringLiteral("scene"), recording ? item.sound->scene : item.camera->scene);
        xml_.writeTextElement(QStringLiteral("shottake"), recording ? item.sound->take : item.camera->take);
        xml_.writeTextElement(QStringLiteral("lognote"), recording ? item.sound->note() : QString());
        xml_.writeEndElement();
        if (recording && !item.sound->trusted) {
            xml_.writeStartElement(QStringLiteral("marker"));
            xml_.writeTextElement(QStringLiteral("name"), QStringLiteral("unconfirmed"));
            xml_.writeTextElement(QStringLiteral("comment"), QStringLiteral("placed by timecode; the sound did not confirm it"));
            xml_.writeTextElement(QStringLiteral("in"), QString::number(item.in));
            xml_.writeTextElement(QStringLiteral("out"), QStringLiteral("-1"));
            xml_.writeEndElement();
        }
        xml_.writeEndElement();
    }

    qint64 fileFrames(const Item& item) const
    {
        return item.sound ? wholeFrames(item.sound->length()) : std::max<qint64>(1, wholeFrames(item.camera->length()));
    }

    // A file is written whole where it is first used, then named by its id.
    void file(const Item& item)
    {
        const bool recording = item.sound != nullptr;
        const QString path = recording ? item.sound->path : item.camera->path;
        xml_.writeStartElement(QStringLiteral("file"));
        const bool known = files_.contains(path);
        if (!known)
            files_.insert(path, QStringLiteral("file-%1").arg(files_.size() + 1));
        xml_.writeAttribute(QStringLiteral("id"), files_.value(path));
        if (known) {
            xml_.writeEndElement();
            return;
        }
        xml_.writeTextElement(QStringLiteral("name"), recording ? item.sound->name : item.camera->name);
        xml_.writeTextElement(QStringLiteral("pathurl"), localhostUrl(path));
        // A camera file counts its own frames; a recording, which has none, the sequence's, from
        // the frame in progress at its first sample.
        if (recording) {
            rate();
            xml_.writeTextElement(QStringLiteral("duration"), QString::number(fileFrames(item)));
            timecode(timeline_.rate, item.sound->start().wholeCount(frame_), item.sound->roll);
        } else {
            rate(item.camera->rate);
            xml_.writeTextElement(QStringLiteral("duration"), QString::number(item.camera->lengthFrames));
            timecode(item.camera->rate, item.camera->startFrames, item.camera->reel);
        }
        xml_.writeStartElement(QStringLiteral("media"));
        if (!recording) {
            xml_.writeStartElement(QStringLiteral("video"));
            xml_.writeStartElement(QStringLiteral("samplecharacteristics"));
            rate(item.camera->rate);
            xml_.writeTextElement(QStringLiteral("width"), QString::number(item.camera->width));
            xml_.writeTextElement(QStringLiteral("height"), QString::number(item.camera->height));
            xml_.writeEndElement();
            xml_.writeEndElement();
        }
        const int channels = recording ? item.sound->channels : item.camera->channels;
        if (channels > 0) {
            xml_.writeStartElement(QStringLiteral("audio"));
            xml_.writeStartElement(QStringLiteral("samplecharacteristics"));
            xml_.writeTextElement(QStringLiteral("depth"), QStringLiteral("24"));
            xml_.writeTextElement(QStringLiteral("samplerate"),
                                  QString::number(recording ? item.sound->samrate : item.camera->audioRate));
            xml_.writeEndElement();
            xml_.writeTextElement(QStringLiteral("channelcount"), QString::number(channels));
            xml_.writeEndElement();
        }
        xml_.writeEndElement();
        xml_.writeEndElement();
    }

    const Timeline& timeline_;
    RationalTime frame_;
    QByteArray bytes_;
    QXmlStreamWriter xml_;
    QVector<QVector<Item>> groups_;
    int items_ = 0;
    int audioTracks_ = 0;
    qint64 length_ = 0;
    QHash<QString, QString> files_;
};

} // namespace

QByteArray xmemlOf(const Timeline& timeline) { return Writer(timeline).write(); }
