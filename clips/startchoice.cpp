#include "clips/startchoice.h"

#include "clips/clipstart.h"
#include "clips/goptimecode.h"
#include "clips/mxftimecode.h"
#include "timecode/framerate.h"
#include "timecode/timecode.h"

#include <QStringList>

#include <cmath>

namespace {

// Labels that count the same frame, whichever separator marks drop-frame.
bool sameLabel(const QString& a, const QString& b)
{
    return QString(a).replace(QLatin1Char(';'), QLatin1Char(':')) == QString(b).replace(QLatin1Char(';'), QLatin1Char(':'));
}

void take(ClipItem& clip, const QString& label, StartSource source)
{
    const auto rate = ownRate(clip);
    if (rate)
        clip.fps = rate->forLabel(label).text();
    clip.tc = StartTime::ofLabel(label, rate);
    clip.tcsource = source;
    // The range runs from the start taken, as every container's does.
    const auto start = rate ? Timecode::fromText(rate->forLabel(label), label) : Result<Timecode>(Failure{});
    if (clip.details && start) {
        const double length = clip.details->rangeEnd - clip.details->rangeStart;
        clip.details->rangeStart = std::round(start->secs() * 1000) / 1000;
        clip.details->rangeEnd = std::round((clip.details->rangeStart + length) * 1000) / 1000;
    }
}

void note(ClipItem& clip, const QString& text)
{
    // Without details the note is dropped; the choice of start stands.
    if (clip.details)
        clip.details->timecodeChoice << text;
}

} // namespace

void chooseStart(ClipItem& clip, const ProbeInfo& probe)
{
    StartPlaces places = probe.starts;
    std::optional<QString> material;
    if (probe.formatName == QLatin1String("mxf")) {
        const MxfTimecodes mxf = mxfTimecodesOfFile(clip.fullpath);
        // An audio-only file (Avid OP-Atom) names no rate but its timecode's.
        if (!ownRate(clip) && mxf.rate) {
            clip.fps = mxf.rate->text();
            if (clip.tc.isLabel())
                clip.tc = StartTime::ofLabel(clip.tc.label(), mxf.rate);
        }
        // The same label counted the same way adds nothing to what the clip has.
        if (!clip.hasStart() || (mxf.source && !sameLabel(*mxf.source, clip.tc.label())))
            places.set(StartPlace::MxfSourcePackage, mxf.source);
        material = mxf.material;
    }

    static const QStringList kMpegExtensions
        = {QStringLiteral(".m2v"), QStringLiteral(".mpg"),  QStringLiteral(".mpeg"), QStringLiteral(".ts"),
           QStringLiteral(".mts"), QStringLiteral(".m2ts"), QStringLiteral(".m2t")};
    // A picture coded otherwise (H.264 in AVCHD) has no such headers: in its bytes one would be
    // a false match, and looking for it costs a megabyte's read.
    const QString& codec = probe.videoCodec;
    const bool otherCodec = !codec.isEmpty() && codec != QLatin1String("mpeg2video") && codec != QLatin1String("mpeg1video");
    const bool mpeg2 = codec == QLatin1String("mpeg2video") || (kMpegExtensions.contains(clip.ext.toLower()) && !otherCodec);
    // The prober reads it from the demuxed stream; FFprobe's answer leaves the file's bytes.
    const auto gop = !mpeg2 ? std::nullopt : probe.gopTimecode ? probe.gopTimecode : gopTimecodeOfFile(clip.fullpath);
    places.set(StartPlace::GopHeader, gop);

    const auto taken = places.taken();
    if (!taken)
        return;
    if (taken->place == StartPlace::MxfSourcePackage || taken->place == StartPlace::GopHeader)
        take(clip, taken->label, sourceOf(taken->place));
    if (taken->place == StartPlace::MxfSourcePackage && material && !sameLabel(*material, taken->label))
        note(clip, QStringLiteral("MXF file source package taken; its material package starts at %1").arg(*material));
    if (gop && taken->place != StartPlace::GopHeader && !sameLabel(*gop, clip.tc.label()))
        note(clip,
             QStringLiteral("%1 time code taken; its MPEG-2 group-of-pictures header says %2")
                 .arg(probe.formatName == QLatin1String("mxf") ? QStringLiteral("MXF") : QStringLiteral("QuickTime"), *gop));
}
