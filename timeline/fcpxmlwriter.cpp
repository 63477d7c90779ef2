#include "timeline/fcpxmlwriter.h"

#include "timeline/mediaurl.h"

#include <QHash>
#include <QXmlStreamWriter>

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
            cameraClip(camera, position.value_or(camera.start()), length, false);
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
        cameraClip(camera, camera.start(), camera.length(), true);
        xml_.writeEmptyElement(QStringLiteral("sync-source"));
        xml_.writeAttribute(QStringLiteral("sourceID"), QStringLiteral("connected"));
        xml_.writeEndElement();
    }

    void cameraClip(const TimelineCamera& camera, const RationalTime& offset, const RationalTime& length, bool withSounds)
    {
        xml_.writeStartElement(QStringLiteral("asset-clip"));
        xml_.writeAttribute(QStringLiteral("ref"), assets_.value(camera.path));
        xml_.writeAttribute(QStringLiteral("offset"), offset.fcpxml());
        xml_.writeAttribute(QStringLiteral("name"), camera.name);
        xml_.writeAttribute(QStringLiteral("start"), camera.start().fcpxml());
        xml_.writeAttribute(QStringLiteral("duration"), length.fcpxml());
        xml_.writeAttribute(QStringLiteral("format"), formats_.value(camera.rate.text()));
        xml_.writeAttribute(QStringLiteral("tcFormat"), tcFormat(camera.rate));
        if (withSounds) {
            int lane = 0;
            for (const TimelineSound& sound : camera.sounds)
                soundClip(camera, sound, --lane);
        }
        metadata({{QStringLiteral("com.apple.proapps.studio.reel"), camera.reel},
                  {QStringLiteral("com.apple.proapps.studio.scene"), camera.scene},
                  {QStringLiteral("com.apple.proapps.studio.shot"), camera.take}});
        xml_.writeEndElement();
    }

    // A recording connected below the camera's clip: at the camera's time its first sample heard
    // sounds at, from that sample, for as long as it is heard.
    void soundClip(const TimelineCamera& camera, const TimelineSound& sound, int lane)
    {
        const RationalTime from = sound.start() + RationalTime::ofSamples(sound.fromSample, sound.samrate);
        xml_.writeStartElement(QStringLiteral("asset-clip"));
        xml_.writeAttribute(QStringLiteral("ref"), assets_.value(sound.path));
        xml_.writeAttribute(QStringLiteral("lane"), QString::number(lane));
        xml_.writeAttribute(QStringLiteral("offset"),
                            (camera.start() + RationalTime::ofSamples(sound.leadSamples, sound.samrate)).fcpxml());
        xml_.writeAttribute(QStringLiteral("name"), sound.name);
        xml_.writeAttribute(QStringLiteral("start"), from.fcpxml());
        xml_.writeAttribute(QStringLiteral("duration"), RationalTime::ofSamples(sound.usedSamples, sound.samrate).fcpxml());
        xml_.writeAttribute(QStringLiteral("audioRole"), QStringLiteral("dialogue"));
        xml_.writeTextElement(QStringLiteral("note"), sound.note());
        if (!sound.trusted) {
            xml_.writeEmptyElement(QStringLiteral("marker"));
            xml_.writeAttribute(QStringLiteral("start"), from.fcpxml());
            xml_.writeAttribute(QStringLiteral("duration"), RationalTime::ofSamples(1, sound.samrate).fcpxml());
            xml_.writeAttribute(QStringLiteral("value"), QStringLiteral("unconfirmed"));
            xml_.writeAttribute(QStringLiteral("note"), QStringLiteral("placed by timecode; the sound did not confirm it"));
        }
        QVector<int> unused;
        for (int channel = 1; channel <= sound.channels; ++channel) {
            if (!sound.usedChannels.contains(channel))
                unused << channel;
        }
        xml_.writeEmptyElement(QStringLiteral("audio-channel-source"));
        xml_.writeAttribute(QStringLiteral("srcCh"), channelList(sound.usedChannels));
        xml_.writeAttribute(QStringLiteral("role"), QStringLiteral("dialogue"));
        if (!unused.isEmpty()) {
            xml_.writeEmptyElement(QStringLiteral("audio-channel-source"));
            xml_.writeAttribute(QStringLiteral("srcCh"), channelList(unused));
            xml_.writeAttribute(QStringLiteral("enabled"), QStringLiteral("0"));
        }
        metadata({{QStringLiteral("com.apple.proapps.studio.reel"), sound.roll},
                  {QStringLiteral("com.apple.proapps.studio.scene"), sound.scene},
                  {QStringLiteral("com.apple.proapps.studio.shot"), sound.take}});
        xml_.writeEndElement();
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

    void project()
    {
        RationalTime total;
        for (const TimelineCamera& camera : timeline_.cameras)
            total = total + laidLength(camera);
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
        for (const TimelineCamera& camera : timeline_.cameras) {
            clip(camera, position);
            position = position + laidLength(camera);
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
};

} // namespace

QByteArray fcpxmlOf(const Timeline& timeline) { return Writer(timeline).write(); }
