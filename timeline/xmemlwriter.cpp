#include "timeline/xmemlwriter.h"

#include "timecode/timecode.h"
#include "timeline/mediaurl.h"

#include <QHash>
#include <QSet>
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
    int take = -1; // a multicam take's clip: its index, the camera and sound its active angles
    bool angle = false; // in a multiclip's angle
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
        for (const TimelineTake& take : timeline_.takes) {
            if (const TakeAngle* sound = take.soundAngle(); sound && take.multicam()) {
                const int channels = int(timeline_.cameras[sound->camera].sounds[sound->sound].usedChannels.size());
                if (soundChannels.isEmpty())
                    soundChannels << 0;
                soundChannels[0] = std::max(soundChannels[0], channels);
            }
        }
        audioTracks_ = cameraChannels;
        QVector<int> firstTrack;
        for (int channels : soundChannels) {
            firstTrack << audioTracks_ + 1;
            audioTracks_ += channels;
        }
        qint64 position = 0;
        for (int t = 0; t < timeline_.takes.size(); ++t) {
            const TimelineTake& take = timeline_.takes[t];
            const TimelineCamera& camera = timeline_.cameras[take.angles.first().camera];
            const QVector<Item> group
                = take.multicam() ? multicamItems(t, position, firstTrack.value(0)) : cameraItems(camera, position, firstTrack);
            groups_ << group;
            position = group.first().end;
        }
        length_ = position;
    }

    // A camera clip on V1 at `position`, its own channels on A1 and on, each recording's below.
    QVector<Item> cameraItems(const TimelineCamera& camera, qint64 position, const QVector<int>& firstTrack)
    {
        const qint64 length = std::max<qint64>(1, wholeFrames(camera.length()));
        QVector<Item> group;
        group << Item{QString(), true, 1, ++videoCount_[1], &camera, nullptr, 0, position, position + length, 0};
        for (int c = 1; c <= camera.channels; ++c)
            group << Item{QString(), false, c, ++audioCount_[c], &camera, nullptr, c, position, position + length, 0};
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
                group << Item{QString(), false, track, ++audioCount_[track], &camera, &sound, sound.usedChannels[j],
                              start,     end,   in};
            }
        }
        for (Item& item : group)
            item.id = QStringLiteral("clipitem-%1").arg(++items_);
        return group;
    }

    // A take of several cameras: its multiclip on V1, and the sound of its active audio angle
    // (the recording's ticked channels on the first recording's tracks, else the first camera's on
    // A1 and on) as clips of that file where the angle has it, so that every reader finds a file
    // on every item.
    QVector<Item> multicamItems(int t, qint64 position, int recordingTrack)
    {
        const TimelineTake& take = timeline_.takes[t];
        const qint64 length = takeFrames(take);
        const TakeAngle& heard = take.soundAngle() ? *take.soundAngle() : take.angles.first();
        const TimelineCamera& camera = timeline_.cameras[heard.camera];
        const TimelineSound* recording = heard.isRecording() ? &camera.sounds[heard.sound] : nullptr;
        QVector<Item> group;
        group << Item{QString(), true, 1, ++videoCount_[1], &camera, nullptr, 0, position, position + length, 0, t};
        const qint64 start = position + std::min(length - 1, frames(heard.at - takeOrigin(take)));
        const qint64 end = std::min(position + length, start + std::max<qint64>(1, wholeFrames(heard.length)));
        const QVector<int> channels = recording ? recording->usedChannels : channelsUpTo(camera.channels);
        for (int j = 0; j < channels.size(); ++j) {
            const int track = recording ? recordingTrack + j : j + 1;
            group << Item{QString(), false, track, ++audioCount_[track], &camera, recording, channels[j], start, end, 0};
        }
        for (Item& item : group)
            item.id = QStringLiteral("clipitem-%1").arg(++items_);
        return group;
    }

    static QVector<int> channelsUpTo(int count)
    {
        QVector<int> channels;
        for (int c = 1; c <= count; ++c)
            channels << c;
        return channels;
    }

    // Where a multiclip's angles count their frames from: at or before the take's start, a whole
    // number of frames before its sound, so that the recording the sound comes from sits on a frame.
    RationalTime takeOrigin(const TimelineTake& take) const
    {
        const TakeAngle* sound = take.soundAngle();
        if (!sound)
            return take.start;
        const RationalTime before = sound->at - take.start;
        const qint64 whole = before.wholeCount(frame_);
        return sound->at - frame_ * (frame_ * whole == before ? whole : whole + 1);
    }

    qint64 takeFrames(const TimelineTake& take) const { return std::max<qint64>(1, wholeFrames(take.end - takeOrigin(take))); }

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

    // A multicam take's picture: the multiclip whole where first used, then named by its id.
    void takeItem(const Item& item, const QVector<Item>& group)
    {
        const TimelineTake& take = timeline_.takes[item.take];
        xml_.writeStartElement(QStringLiteral("clipitem"));
        xml_.writeAttribute(QStringLiteral("id"), item.id);
        xml_.writeTextElement(QStringLiteral("name"), take.name);
        xml_.writeTextElement(QStringLiteral("enabled"), QStringLiteral("TRUE"));
        xml_.writeTextElement(QStringLiteral("duration"), QString::number(takeFrames(take)));
        rate();
        xml_.writeTextElement(QStringLiteral("start"), QString::number(item.start));
        xml_.writeTextElement(QStringLiteral("end"), QString::number(item.end));
        xml_.writeTextElement(QStringLiteral("in"), QStringLiteral("0"));
        xml_.writeTextElement(QStringLiteral("out"), QString::number(item.end - item.start));
        multiclip(item.take);
        links(group);
        xml_.writeEndElement();
    }

    // Every angle a clip as long as the take, its file after the frames before it: in points, out
    // points and the clips' timecode all line the angles up as the pairing placed them.
    void multiclip(int t)
    {
        const TimelineTake& take = timeline_.takes[t];
        xml_.writeStartElement(QStringLiteral("multiclip"));
        xml_.writeAttribute(QStringLiteral("id"), QStringLiteral("multiclip-%1").arg(t + 1));
        if (multiclipsWritten_.contains(t)) {
            xml_.writeEndElement();
            return;
        }
        multiclipsWritten_.insert(t);
        xml_.writeTextElement(QStringLiteral("name"), take.name);
        xml_.writeTextElement(QStringLiteral("collapsed"), QStringLiteral("FALSE"));
        xml_.writeTextElement(QStringLiteral("synctype"), QStringLiteral("1"));
        const TakeAngle* sound = take.soundAngle();
        const qint64 length = takeFrames(take);
        const RationalTime origin = takeOrigin(take);
        const qint64 startFrame = origin.count(frame_);
        for (int a = 0; a < take.angles.size(); ++a) {
            const TakeAngle& angle = take.angles[a];
            const TimelineCamera& camera = timeline_.cameras[angle.camera];
            const TimelineSound* recording = angle.isRecording() ? &camera.sounds[angle.sound] : nullptr;
            const qint64 lead = std::min(length - 1, frames(angle.at - origin));
            const qint64 end = std::min(length, lead + std::max<qint64>(1, wholeFrames(angle.length)));
            xml_.writeStartElement(QStringLiteral("angle"));
            xml_.writeTextElement(QStringLiteral("name"), angle.name);
            if (a == 0)
                xml_.writeTextElement(QStringLiteral("activevideoangle"), QStringLiteral("TRUE"));
            if (sound ? &angle == sound : a == 0)
                xml_.writeTextElement(QStringLiteral("activeaudioangle"), QStringLiteral("TRUE"));
            xml_.writeStartElement(QStringLiteral("clip"));
            xml_.writeAttribute(QStringLiteral("id"), QStringLiteral("multiclip-%1-angle-%2").arg(t + 1).arg(a + 1));
            xml_.writeTextElement(QStringLiteral("name"), angle.name);
            xml_.writeTextElement(QStringLiteral("duration"), QString::number(length));
            rate();
            xml_.writeTextElement(QStringLiteral("in"), QStringLiteral("0"));
            xml_.writeTextElement(QStringLiteral("out"), QString::number(length));
            timecode(timeline_.rate, startFrame, QString());
            xml_.writeStartElement(QStringLiteral("media"));
            QVector<Item> inner;
            if (!recording) {
                inner << Item{QString(), true, 1, 1, &camera, nullptr, 0, lead, end, 0};
                for (int c = 1; c <= camera.channels; ++c)
                    inner << Item{QString(), false, c, 1, &camera, nullptr, c, lead, end, 0};
            } else {
                for (int j = 0; j < recording->usedChannels.size(); ++j)
                    inner << Item{QString(), false, j + 1, 1, &camera, recording, recording->usedChannels[j], lead, end, 0};
            }
            for (Item& item : inner) {
                item.id = QStringLiteral("clipitem-%1").arg(++items_);
                item.angle = true;
            }
            for (const bool video : {true, false}) {
                bool open = false;
                for (const Item& item : inner) {
                    if (item.video != video)
                        continue;
                    if (!std::exchange(open, true))
                        xml_.writeStartElement(video ? QStringLiteral("video") : QStringLiteral("audio"));
                    xml_.writeStartElement(QStringLiteral("track"));
                    clipItem(item, {});
                    xml_.writeTextElement(QStringLiteral("enabled"), QStringLiteral("TRUE"));
                    xml_.writeTextElement(QStringLiteral("locked"), QStringLiteral("FALSE"));
                    xml_.writeEndElement();
                }
                if (open)
                    xml_.writeEndElement();
            }
            xml_.writeEndElement();
            xml_.writeEndElement();
            xml_.writeEndElement();
        }
        xml_.writeEndElement();
    }

    // The channel a sound item plays.
    void sourceTrack(const Item& item)
    {
        if (item.video)
            return;
        xml_.writeStartElement(QStringLiteral("sourcetrack"));
        xml_.writeTextElement(QStringLiteral("mediatype"), QStringLiteral("audio"));
        xml_.writeTextElement(QStringLiteral("trackindex"), QString::number(item.channel));
        xml_.writeEndElement();
    }

    void links(const QVector<Item>& group)
    {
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
    }

    void clipItem(const Item& item, const QVector<Item>& group)
    {
        if (item.take >= 0) {
            takeItem(item, group);
            return;
        }
        const bool recording = item.sound != nullptr;
        xml_.writeStartElement(QStringLiteral("clipitem"));
        xml_.writeAttribute(QStringLiteral("id"), item.id);
        xml_.writeTextElement(QStringLiteral("name"), recording ? channelItemName(item) : item.camera->name);
        xml_.writeTextElement(QStringLiteral("enabled"), QStringLiteral("TRUE"));
        xml_.writeTextElement(QStringLiteral("duration"), QString::number(fileFrames(item)));
        rate();
        xml_.writeTextElement(QStringLiteral("start"), QString::number(item.start));
        xml_.writeTextElement(QStringLiteral("end"), QString::number(item.end));
        xml_.writeTextElement(QStringLiteral("in"), QString::number(item.in));
        xml_.writeTextElement(QStringLiteral("out"), QString::number(item.in + item.end - item.start));
        file(item);
        sourceTrack(item);
        links(group);
        xml_.writeStartElement(QStringLiteral("logginginfo"));
        xml_.writeTextElement(QStringLiteral("scene"), recording ? item.sound->scene : item.camera->scene);
        xml_.writeTextElement(QStringLiteral("shottake"), recording ? item.sound->take : item.camera->take);
        xml_.writeTextElement(QStringLiteral("lognote"), recording ? item.sound->note() : QString());
        xml_.writeEndElement();
        const bool untrusted = recording ? !item.sound->trusted
                                         : item.angle && item.video
                && std::any_of(item.camera->sounds.begin(), item.camera->sounds.end(),
                               [](const TimelineSound& sound) { return !sound.trusted; });
        if (untrusted) {
            xml_.writeStartElement(QStringLiteral("marker"));
            xml_.writeTextElement(QStringLiteral("name"), QStringLiteral("unconfirmed"));
            xml_.writeTextElement(QStringLiteral("comment"), QStringLiteral("placed by timecode; the sound did not confirm it"));
            xml_.writeTextElement(QStringLiteral("in"), QString::number(item.in));
            xml_.writeTextElement(QStringLiteral("out"), QStringLiteral("-1"));
            xml_.writeEndElement();
        }
        xml_.writeEndElement();
    }

    // A recording's channel by what the recorder named it: "T1.WAV (Boom)".
    QString channelItemName(const Item& item) const
    {
        const TimelineSound& sound = *item.sound;
        const QString named = sound.channelNames.value(int(sound.usedChannels.indexOf(item.channel)));
        return named.isEmpty() ? sound.name : QStringLiteral("%1 (%2)").arg(sound.name, named);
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
    QHash<int, int> videoCount_, audioCount_; // items on each track so far
    QSet<int> multiclipsWritten_; // by take
    int items_ = 0;
    int audioTracks_ = 0;
    qint64 length_ = 0;
    QHash<QString, QString> files_;
};

} // namespace

QByteArray xmemlOf(const Timeline& timeline) { return Writer(timeline).write(); }
