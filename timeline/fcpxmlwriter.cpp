#include "timeline/fcpxmlwriter.h"

#include "timeline/mediaurl.h"

#include <QHash>
#include <QXmlStreamWriter>

#include <algorithm>

namespace {

QString tcFormat(const FrameRate& rate) { return rate.isDropFrame() ? QStringLiteral("DF") : QStringLiteral("NDF"); }

QString channelList(const QVector<int>& channels)
{
    QStringList names;
    for (int channel : channels)
        names << QString::number(channel);
    return names.join(QStringLiteral(", "));
}

class Writer {
public:
    explicit Writer(const Timeline& timeline) : timeline_(timeline), xml_(&bytes_) {}

    QByteArray write()
    {
        xml_.setAutoFormatting(true);
        xml_.setAutoFormattingIndent(4);
        xml_.writeStartDocument();
        xml_.writeDTD(QStringLiteral("<!DOCTYPE fcpxml>"));
        xml_.writeStartElement(QStringLiteral("fcpxml"));
        xml_.writeAttribute(QStringLiteral("version"), QStringLiteral("1.10"));
        resources();
        xml_.writeStartElement(QStringLiteral("event"));
        xml_.writeAttribute(QStringLiteral("name"), timeline_.name);
        for (const TimelineCamera& camera : timeline_.cameras)
            clip(camera, std::nullopt);
        for (int k = 0; k < timeline_.takes.size(); ++k) {
            if (timeline_.takes[k].multicam())
                multicamClip(k, std::nullopt);
        }
        project();
        xml_.writeEndElement();
        xml_.writeEndElement();
        xml_.writeEndDocument();
        return bytes_;
    }

private:
    void resources()
    {
        xml_.writeStartElement(QStringLiteral("resources"));
        format(timeline_.rate, timeline_.cameras.isEmpty() ? nullptr : &timeline_.cameras.first());
        for (const TimelineCamera& camera : timeline_.cameras)
            format(camera.rate, &camera);
        for (const TimelineCamera& camera : timeline_.cameras) {
            asset(camera.path, camera.name, camera.start(), camera.length(), formats_.value(camera.rate.text()), camera.channels,
                  camera.audioRate);
            for (const TimelineSound& sound : camera.sounds)
                asset(sound.path, sound.name, sound.start(), sound.length(), QString(), sound.channels, sound.samrate);
        }
        for (int k = 0; k < timeline_.takes.size(); ++k) {
            if (timeline_.takes[k].multicam())
                multicam(k);
        }
        xml_.writeEndElement();
    }

    // Where a take's multicam clip starts: its first sound or picture, on a frame of the angle
    // its picture comes from, so that every angle starts at or after it.
    RationalTime multicamStart(const TimelineTake& take) const
    {
        const RationalTime frame = frameDuration(timeline_.cameras[take.angles.first().camera].rate);
        return frame * take.start.wholeCount(frame);
    }

    QString angleId(int take, int angle) const { return QStringLiteral("take%1-angle%2").arg(take + 1).arg(angle + 1); }

    // A take of several cameras: an angle for each camera clip and each recording, each from its
    // place in the take after a gap.
    void multicam(int k)
    {
        const TimelineTake& take = timeline_.takes[k];
        const TimelineCamera& picture = timeline_.cameras[take.angles.first().camera];
        const RationalTime origin = multicamStart(take);
        const QString id = QStringLiteral("r%1").arg(++ids_);
        multicams_.insert(k, id);
        xml_.writeStartElement(QStringLiteral("media"));
        xml_.writeAttribute(QStringLiteral("id"), id);
        xml_.writeAttribute(QStringLiteral("name"), take.name);
        xml_.writeStartElement(QStringLiteral("multicam"));
        xml_.writeAttribute(QStringLiteral("format"), formats_.value(picture.rate.text()));
        xml_.writeAttribute(QStringLiteral("tcStart"), origin.fcpxml());
        xml_.writeAttribute(QStringLiteral("tcFormat"), tcFormat(picture.rate));
        for (int a = 0; a < take.angles.size(); ++a) {
            const TakeAngle& angle = take.angles[a];
            const TimelineCamera& camera = timeline_.cameras[angle.camera];
            xml_.writeStartElement(QStringLiteral("mc-angle"));
            xml_.writeAttribute(QStringLiteral("name"), angle.name);
            xml_.writeAttribute(QStringLiteral("angleID"), angleId(k, a));
            if (origin < angle.at) {
                xml_.writeEmptyElement(QStringLiteral("gap"));
                xml_.writeAttribute(QStringLiteral("name"), QStringLiteral("Gap"));
                xml_.writeAttribute(QStringLiteral("offset"), origin.fcpxml());
                xml_.writeAttribute(QStringLiteral("duration"), (angle.at - origin).fcpxml());
            }
            if (angle.isRecording())
                recordingClip(camera.sounds[angle.sound], angle.at, RationalTime(), angle.length);
            else
                cameraClip(camera, angle.at, camera.length(), Heard::InTake);
            xml_.writeEndElement();
        }
        xml_.writeEndElement();
        xml_.writeEndElement();
    }

    // A take's multicam clip: the first camera's picture, the first recording's sound (the
    // camera's own where no recording heard it).
    void multicamClip(int k, const std::optional<RationalTime>& position)
    {
        const TimelineTake& take = timeline_.takes[k];
        xml_.writeStartElement(QStringLiteral("mc-clip"));
        xml_.writeAttribute(QStringLiteral("ref"), multicams_.value(k));
        if (position)
            xml_.writeAttribute(QStringLiteral("offset"), position->fcpxml());
        xml_.writeAttribute(QStringLiteral("name"), take.name);
        const RationalTime origin = multicamStart(take);
        xml_.writeAttribute(QStringLiteral("start"), origin.fcpxml());
        xml_.writeAttribute(QStringLiteral("duration"), (position ? laidLength(take) : take.end - origin).fcpxml());
        const TakeAngle* sound = take.soundAngle();
        xml_.writeEmptyElement(QStringLiteral("mc-source"));
        xml_.writeAttribute(QStringLiteral("angleID"), angleId(k, 0));
        xml_.writeAttribute(QStringLiteral("srcEnable"), sound ? QStringLiteral("video") : QStringLiteral("all"));
        if (sound) {
            xml_.writeEmptyElement(QStringLiteral("mc-source"));
            xml_.writeAttribute(QStringLiteral("angleID"), angleId(k, int(sound - take.angles.data())));
            xml_.writeAttribute(QStringLiteral("srcEnable"), QStringLiteral("audio"));
        }
        xml_.writeEndElement();
    }

    void format(const FrameRate& rate, const TimelineCamera* sized)
    {
        if (formats_.contains(rate.text()))
            return;
        const QString id = QStringLiteral("r%1").arg(++ids_);
        formats_.insert(rate.text(), id);
        xml_.writeEmptyElement(QStringLiteral("format"));
        xml_.writeAttribute(QStringLiteral("id"), id);
        xml_.writeAttribute(QStringLiteral("frameDuration"), frameDuration(rate).fcpxml());
        xml_.writeAttribute(QStringLiteral("width"), QString::number(sized ? sized->width : 1920));
        xml_.writeAttribute(QStringLiteral("height"), QString::number(sized ? sized->height : 1080));
    }

    // Each file once, however many camera clips it is heard in.
    void asset(const QString& path, const QString& name, const RationalTime& start, const RationalTime& length,
               const QString& format, int channels, int samrate)
    {
        if (assets_.contains(path))
            return;
        const QString id = QStringLiteral("r%1").arg(++ids_);
        assets_.insert(path, id);
        xml_.writeStartElement(QStringLiteral("asset"));
        xml_.writeAttribute(QStringLiteral("id"), id);
        xml_.writeAttribute(QStringLiteral("name"), name);
        xml_.writeAttribute(QStringLiteral("start"), start.fcpxml());
        xml_.writeAttribute(QStringLiteral("duration"), length.fcpxml());
        if (!format.isEmpty()) {
            xml_.writeAttribute(QStringLiteral("hasVideo"), QStringLiteral("1"));
            xml_.writeAttribute(QStringLiteral("format"), format);
            xml_.writeAttribute(QStringLiteral("videoSources"), QStringLiteral("1"));
        }
        if (channels > 0) {
            xml_.writeAttribute(QStringLiteral("hasAudio"), QStringLiteral("1"));
            xml_.writeAttribute(QStringLiteral("audioSources"), QStringLiteral("1"));
            xml_.writeAttribute(QStringLiteral("audioChannels"), QString::number(channels));
            xml_.writeAttribute(QStringLiteral("audioRate"), QString::number(samrate));
        }
        xml_.writeEmptyElement(QStringLiteral("media-rep"));
        xml_.writeAttribute(QStringLiteral("kind"), QStringLiteral("original-media"));
        xml_.writeAttribute(QStringLiteral("src"), fileUrl(path));
        xml_.writeEndElement();
    }

    // A camera clip: a sync-clip with its recordings, or its own clip alone. In the project it
    // stands at `position`, its length cut to whole frames of the sequence; in the event whole.
    void clip(const TimelineCamera& camera, const std::optional<RationalTime>& position)
    {
        const RationalTime length = position ? laidLength(camera) : camera.length();
        if (camera.sounds.isEmpty()) {
            cameraClip(camera, position.value_or(camera.start()), length, Heard::Alone);
            return;
        }
        xml_.writeStartElement(QStringLiteral("sync-clip"));
        if (position)
            xml_.writeAttribute(QStringLiteral("offset"), position->fcpxml());
        xml_.writeAttribute(QStringLiteral("name"), camera.name + QStringLiteral(" (synced)"));
        xml_.writeAttribute(QStringLiteral("start"), camera.start().fcpxml());
        xml_.writeAttribute(QStringLiteral("duration"), length.fcpxml());
        xml_.writeAttribute(QStringLiteral("format"), formats_.value(camera.rate.text()));
        xml_.writeAttribute(QStringLiteral("tcFormat"), tcFormat(camera.rate));
        cameraClip(camera, camera.start(), camera.length(), Heard::WithSounds);
        xml_.writeEmptyElement(QStringLiteral("sync-source"));
        xml_.writeAttribute(QStringLiteral("sourceID"), QStringLiteral("connected"));
        xml_.writeEndElement();
    }

    // A camera clip alone, with its recordings connected below it, or as an angle of a take,
    // marked where its recordings never confirmed its place.
    enum class Heard { Alone, WithSounds, InTake };

    void cameraClip(const TimelineCamera& camera, const RationalTime& offset, const RationalTime& length, Heard heard)
    {
        xml_.writeStartElement(QStringLiteral("asset-clip"));
        xml_.writeAttribute(QStringLiteral("ref"), assets_.value(camera.path));
        xml_.writeAttribute(QStringLiteral("offset"), offset.fcpxml());
        xml_.writeAttribute(QStringLiteral("name"), camera.name);
        xml_.writeAttribute(QStringLiteral("start"), camera.start().fcpxml());
        xml_.writeAttribute(QStringLiteral("duration"), length.fcpxml());
        xml_.writeAttribute(QStringLiteral("format"), formats_.value(camera.rate.text()));
        xml_.writeAttribute(QStringLiteral("tcFormat"), tcFormat(camera.rate));
        if (heard == Heard::WithSounds) {
            int lane = 0;
            for (const TimelineSound& sound : camera.sounds)
                soundClip(camera, sound, --lane);
        }
        const bool untrusted
            = std::any_of(camera.sounds.begin(), camera.sounds.end(), [](const TimelineSound& sound) { return !sound.trusted; });
        if (heard == Heard::InTake && untrusted)
            unconfirmedMarker(camera.start(), frameDuration(camera.rate));
        metadata({{QStringLiteral("com.apple.proapps.studio.reel"), camera.reel},
                  {QStringLiteral("com.apple.proapps.studio.scene"), camera.scene},
                  {QStringLiteral("com.apple.proapps.studio.shot"), camera.take}});
        xml_.writeEndElement();
    }

    // A recording connected below the camera's clip: at the camera's time its first sample heard
    // sounds at, from that sample, for as long as it is heard.
    void soundClip(const TimelineCamera& camera, const TimelineSound& sound, int lane)
    {
        recordingClip(sound, camera.start() + RationalTime::ofSamples(sound.leadSamples, sound.samrate),
                      RationalTime::ofSamples(sound.fromSample, sound.samrate),
                      RationalTime::ofSamples(sound.usedSamples, sound.samrate), lane);
    }

    // A recording from `into` its start for `length`, at `offset` of its parent's time.
    void recordingClip(const TimelineSound& sound, const RationalTime& offset, const RationalTime& into,
                       const RationalTime& length, std::optional<int> lane = std::nullopt)
    {
        const RationalTime from = sound.start() + into;
        xml_.writeStartElement(QStringLiteral("asset-clip"));
        xml_.writeAttribute(QStringLiteral("ref"), assets_.value(sound.path));
        if (lane)
            xml_.writeAttribute(QStringLiteral("lane"), QString::number(*lane));
        xml_.writeAttribute(QStringLiteral("offset"), offset.fcpxml());
        xml_.writeAttribute(QStringLiteral("name"), sound.name);
        xml_.writeAttribute(QStringLiteral("start"), from.fcpxml());
        xml_.writeAttribute(QStringLiteral("duration"), length.fcpxml());
        xml_.writeAttribute(QStringLiteral("audioRole"), QStringLiteral("dialogue"));
        xml_.writeTextElement(QStringLiteral("note"), sound.note());
        if (!sound.trusted)
            unconfirmedMarker(from, RationalTime::ofSamples(1, sound.samrate));
        channelSources(sound);
        metadata({{QStringLiteral("com.apple.proapps.studio.reel"), sound.roll},
                  {QStringLiteral("com.apple.proapps.studio.scene"), sound.scene},
                  {QStringLiteral("com.apple.proapps.studio.shot"), sound.take}});
        xml_.writeEndElement();
    }

    void unconfirmedMarker(const RationalTime& start, const RationalTime& duration)
    {
        xml_.writeEmptyElement(QStringLiteral("marker"));
        xml_.writeAttribute(QStringLiteral("start"), start.fcpxml());
        xml_.writeAttribute(QStringLiteral("duration"), duration.fcpxml());
        xml_.writeAttribute(QStringLiteral("value"), QStringLiteral("unconfirmed"));
        xml_.writeAttribute(QStringLiteral("note"), QStringLiteral("placed by timecode; the sound did not confirm it"));
    }

    // The ticked channels as dialogue, each the recorder named under a role of its name
    // ("dialogue.Boom"), the others together; the channels not ticked off.
    void channelSources(const TimelineSound& sound)
    {
        QVector<int> unnamed;
        for (int j = 0; j < sound.usedChannels.size(); ++j) {
            const QString name = sound.channelNames.value(j);
            if (name.isEmpty()) {
                unnamed << sound.usedChannels[j];
                continue;
            }
            xml_.writeEmptyElement(QStringLiteral("audio-channel-source"));
            xml_.writeAttribute(QStringLiteral("srcCh"), QString::number(sound.usedChannels[j]));
            xml_.writeAttribute(QStringLiteral("role"), QStringLiteral("dialogue.") + name);
        }
        if (!unnamed.isEmpty()) {
            xml_.writeEmptyElement(QStringLiteral("audio-channel-source"));
            xml_.writeAttribute(QStringLiteral("srcCh"), channelList(unnamed));
            xml_.writeAttribute(QStringLiteral("role"), QStringLiteral("dialogue"));
        }
        QVector<int> unused;
        for (int channel = 1; channel <= sound.channels; ++channel) {
            if (!sound.usedChannels.contains(channel))
                unused << channel;
        }
        if (!unused.isEmpty()) {
            xml_.writeEmptyElement(QStringLiteral("audio-channel-source"));
            xml_.writeAttribute(QStringLiteral("srcCh"), channelList(unused));
            xml_.writeAttribute(QStringLiteral("enabled"), QStringLiteral("0"));
        }
    }

    void metadata(const QVector<QPair<QString, QString>>& entries)
    {
        bool open = false;
        for (const auto& [key, value] : entries) {
            if (value.isEmpty())
                continue;
            if (!std::exchange(open, true))
                xml_.writeStartElement(QStringLiteral("metadata"));
            xml_.writeEmptyElement(QStringLiteral("md"));
            xml_.writeAttribute(QStringLiteral("key"), key);
            xml_.writeAttribute(QStringLiteral("value"), value);
        }
        if (open)
            xml_.writeEndElement();
    }

    // A clip's length in whole frames of the sequence (at least one), so each starts on one.
    RationalTime laidLength(const TimelineCamera& camera) const
    {
        const RationalTime frame = frameDuration(timeline_.rate);
        return frame * std::max<qint64>(1, camera.length().wholeCount(frame));
    }

    // A multicam clip's length in whole frames of the sequence, from its start to its last angle's end.
    RationalTime laidLength(const TimelineTake& take) const
    {
        const RationalTime frame = frameDuration(timeline_.rate);
        return frame * std::max<qint64>(1, (take.end - multicamStart(take)).wholeCount(frame));
    }

    RationalTime laidLength(int take) const
    {
        const TimelineTake& laid = timeline_.takes[take];
        return laid.multicam() ? laidLength(laid) : laidLength(timeline_.cameras[laid.angles.first().camera]);
    }

    void project()
    {
        RationalTime total;
        for (int k = 0; k < timeline_.takes.size(); ++k)
            total = total + laidLength(k);
        xml_.writeStartElement(QStringLiteral("project"));
        xml_.writeAttribute(QStringLiteral("name"), timeline_.name);
        xml_.writeStartElement(QStringLiteral("sequence"));
        xml_.writeAttribute(QStringLiteral("format"), formats_.value(timeline_.rate.text()));
        xml_.writeAttribute(QStringLiteral("duration"), total.fcpxml());
        xml_.writeAttribute(QStringLiteral("tcStart"), QStringLiteral("0s"));
        xml_.writeAttribute(QStringLiteral("tcFormat"), tcFormat(timeline_.rate));
        xml_.writeAttribute(QStringLiteral("audioLayout"), QStringLiteral("stereo"));
        xml_.writeAttribute(QStringLiteral("audioRate"), QStringLiteral("48k"));
        xml_.writeStartElement(QStringLiteral("spine"));
        RationalTime position;
        for (int k = 0; k < timeline_.takes.size(); ++k) {
            if (timeline_.takes[k].multicam())
                multicamClip(k, position);
            else
                clip(timeline_.cameras[timeline_.takes[k].angles.first().camera], position);
            position = position + laidLength(k);
        }
        xml_.writeEndElement();
        xml_.writeEndElement();
        xml_.writeEndElement();
    }

    const Timeline& timeline_;
    QByteArray bytes_;
    QXmlStreamWriter xml_;
    int ids_ = 0;
    QHash<QString, QString> formats_; // by rate text
    QHash<QString, QString> assets_; // by path
    QHash<int, QString> multicams_; // by take
};

} // namespace

QByteArray fcpxmlOf(const Timeline& timeline) { return Writer(timeline).write(); }
