#include "render/ffmpegcommand.h"

#include "base/numbertext.h"
#include "clips/clipstart.h"
#include "clips/renderedtags.h"
#include "clips/wavreader.h"
#include "render/conformcopy.h"
#include "timecode/framerate.h"
#include "timecode/timecode.h"

#include <QCoreApplication>
#include <QDir>

#include <cmath>

RenderSettings renderSettingsFrom(const Prefs& prefs, Platform platform)
{
    RenderSettings s;
    s.listRate = FrameRate::fromSetting(prefs.get(setting::colorsystem));
    s.gain = prefs.get(setting::gain);
    s.gainVol = prefs.get(setting::gainVol);
    s.burnIn = prefs.get(setting::burnIn);
    s.fontsize = prefs.get(setting::fontsize);
    s.videoOut = prefs.get(setting::videoOut);
    s.videoRes = prefs.get(setting::videoRes);
    s.gop = prefs.get(setting::gop);
    s.bgfile = prefs.get(setting::bgfile);
    s.acodec = prefs.get(setting::acodec);
    s.retainSub = prefs.get(setting::retainSub);
    s.lastloc = prefs.get(setting::lastloc);
    s.lastinputloc = prefs.get(setting::lastinputloc);
    s.testmodus = prefs.get(setting::testmodus);
    s.patchlist = prefs.patchlist();
    s.reversedpatch = prefs.get(setting::reversedpatch);
    s.pairedSound = prefs.get(setting::pairedSound);
    s.ffmpeg = prefs.get(setting::FFmpeg);
    s.ffprobe = prefs.get(setting::FFprobe);
    s.platform = platform;
    return s;
}

std::optional<OutputRate> outputRateFor(const FrameRate& sourceRate)
{
    const auto out = sourceRate.outputRate();
    if (!out)
        return std::nullopt;
    static const struct {
        double value;
        const char* ffmpegRate;
    } kOutputs[] = {
        {23.976, "24000/1001"}, {24, "24"}, {25, "25"}, {29.97, "30000/1001"}, {30, "30"},
    };
    for (const auto& row : kOutputs) {
        if (qFuzzyCompare(row.value, out->value()))
            return OutputRate{*out, QLatin1String(row.ffmpegRate)};
    }
    return std::nullopt;
}

QStringList RenderCommand::argsWritingTo(const QString& file) const
{
    QStringList written = args;
    const int at = int(written.lastIndexOf(outputPath));
    if (at >= 0)
        written[at] = file;
    return written;
}

const PairedSound* pairedSoundOf(const ClipItem& clip, const RenderSettings& settings)
{
    // A movie keeps the camera's own sound.
    if (!settings.pairedSound || settings.videoOut || settings.burnIn || clip.isWav())
        return nullptr;
    const auto found = settings.pairedSounds.constFind(clip.fullpath);
    return found == settings.pairedSounds.constEnd() ? nullptr : &found.value();
}

QVector<ClipItem> soundSources(const QVector<ClipItem>& clips, const RenderSettings& settings)
{
    QVector<ClipItem> sources;
    for (const ClipItem& clip : clips) {
        const PairedSound* paired = pairedSoundOf(clip, settings);
        if (!paired) {
            sources << clip;
            continue;
        }
        ClipItem source = paired->sound;
        source.fn = clip.fn;
        source.display = clip.display;
        sources << source;
    }
    return sources;
}

std::optional<QString> pairedSoundGap(const ClipItem& clip, const RenderSettings& settings)
{
    const PairedSound* paired = pairedSoundOf(clip, settings);
    if (!paired)
        return std::nullopt;
    // The recording as it is now: one cut short since the scan covers less.
    const auto now = parseWav(paired->sound.fullpath);
    const double length = now ? now->lengthSeconds : 0;
    const double offset = double(paired->offsetSamples) / paired->sound.samrate.value_or(48000);
    constexpr double kSlack = 0.05;
    // Both ends where the clip runs past both.
    QStringList gaps;
    if (offset < -kSlack)
        gaps << QStringLiteral("starts %1 s after the clip").arg(QString::number(-offset, 'f', 1));
    if (offset + clip.lengthSeconds > length + kSlack)
        gaps << QStringLiteral("ends %1 s before the clip").arg(QString::number(offset + clip.lengthSeconds - length, 'f', 1));
    if (gaps.isEmpty())
        return std::nullopt;
    return QStringLiteral("its recording ") + gaps.join(QStringLiteral(" and "));
}

QString makeGoplenght(int percentage) { return QString::number(101 - percentage); }

QString outputPathFor(const ClipItem& clip, const RenderSettings& settings)
{
    const Platform platform = settings.platform;
    QString relative = clip.fn;
    if (settings.retainSub && !settings.lastinputloc.isEmpty()) {
        const QString below
            = QDir(slashPath(platform, settings.lastinputloc)).relativeFilePath(slashPath(platform, clip.fullpath));
        // A clip from outside the source folder goes straight into the output folder, never
        // above or beside it.
        if (!below.startsWith(QLatin1String("..")) && !QDir::isAbsolutePath(below))
            relative = below;
    }
    QString path = QDir::cleanPath(slashPath(platform, settings.lastloc) + QLatin1Char('/') + slashPath(platform, relative));
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot > slash)
        path.truncate(dot);
    if (settings.videoOut || settings.burnIn)
        path += QLatin1String(".mov");
    else
        path += settings.acodec == QLatin1String("AAC") ? QLatin1String(".aac") : QLatin1String(".mp3");
    return nativePath(settings.platform, path);
}

namespace {

QString escaped(QString tc)
{
    return tc.replace(QLatin1Char(':'), QLatin1String("\\:")).replace(QLatin1Char(';'), QLatin1String("\\;"));
}

// A text as one value inside a filter graph: escaped for the option parser (":" separates
// options), then for the graph parser ("[", "]", "," and ";" separate filters), so that a Windows
// drive letter, a quote or a bracket in a path stays part of it.
QString filterValue(const QString& text)
{
    QString option;
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('\'') || c == QLatin1Char(':'))
            option += QLatin1Char('\\');
        option += c;
    }
    QString graph;
    for (const QChar c : option) {
        if (QStringLiteral("\\'[],;").contains(c))
            graph += QLatin1Char('\\');
        graph += c;
    }
    return graph;
}

// The extra inputs as the debug log shows a list: ['-i', 'a.wav'], backslashes doubled.
QString listText(const QStringList& items)
{
    QStringList quoted;
    for (QString item : items)
        quoted << QLatin1Char('\'') + item.replace(QLatin1Char('\\'), QLatin1String("\\\\")) + QLatin1Char('\'');
    return QLatin1Char('[') + quoted.join(QLatin1String(", ")) + QLatin1Char(']');
}

} // namespace

namespace {

// The clocks of a render: the output's rate and the start at it, and whether the picture must be
// brought to the output rate first.
struct RenderClock {
    OutputRate out;
    QString start;
    bool retimed = false;
};

Result<RenderClock> renderClock(const ClipItem& clip, const RenderSettings& settings)
{
    const std::optional<FrameRate> listRate
        = settings.listRate.isSameAsSource() ? ownRate(clip) : std::optional<FrameRate>(settings.listRate);
    if (!listRate)
        return Failure{FailureKind::Unsupported, QStringLiteral("its frame rate is not known; choose one in the Setup menu")};
    const auto out = outputRateFor(*listRate);
    if (!out)
        return Failure{FailureKind::Unsupported, QStringLiteral("its rate \"%1\" has no output rate").arg(listRate->text())};
    // The start on the list's clock, then the output frame showing at that instant.
    const auto listStart = clipStart(clip, *listRate);
    if (!listStart)
        return Failure{listStart.errorKind(),
                       QStringLiteral("its start \"%1\" cannot be read: %2").arg(clip.tc.text(), listStart.error())};
    const auto outStart = listStart->atRate(out->rate);
    if (!outStart)
        return outStart.failure();
    // A picture at another rate than the output's is brought to the output rate before the
    // timecode is drawn, so that the burnt-in and the container timecode run in real time.
    const auto pictureRate = ownRate(clip);
    const bool retimed = pictureRate && !qFuzzyCompare(pictureRate->value(), out->rate.value());
    return RenderClock{*out, outStart->text(), retimed};
}

// A clip with its files named as FFmpeg takes them: absolute, so "-x.wav" is no option and
// "pipe:1.wav" no protocol.
ClipItem forFFmpeg(const ClipItem& clip, Platform platform)
{
    ClipItem named = clip;
    named.fullpath = programPath(platform, clip.fullpath);
    for (ClipItem& child : named.children)
        child.fullpath = programPath(platform, child.fullpath);
    return named;
}

// Where a render's sound comes from: the clip, or for a camera clip's transcription its paired
// recording's ticked channels, from the sample that sounds at the camera's first frame.
struct RenderSound {
    const PairedSound* paired = nullptr;
    ChannelPatch patch;
    QVector<bool> usedPatch; // the boxes it is mixed from
    double pairedOffset = 0; // seconds into the recording; negative: silence first
    double clipSeconds = 0; // the camera clip's length, over which a paired recording may drift
};

RenderSound renderSound(const ClipItem& clip, const RenderSettings& settings)
{
    RenderSound sound;
    sound.paired = pairedSoundOf(clip, settings);
    const ClipItem source = forFFmpeg(sound.paired ? sound.paired->sound : clip, settings.platform);
    const bool fromAvailable
        = settings.shortChannels == RenderSettings::ShortChannels::Available && lacksPatch(source, settings.patchlist);
    sound.usedPatch = fromAvailable ? availablePatch(source, settings.patchlist) : settings.patchlist;
    sound.patch = channelPatch(source, sound.usedPatch, settings.reversedpatch);
    if (sound.paired)
        sound.pairedOffset = double(sound.paired->offsetSamples) / sound.paired->sound.samrate.value_or(48000);
    sound.clipSeconds = clip.lengthSeconds;
    return sound;
}

// The filter graph: the sound's mix (with silence before a recording that starts late, and the
// gain), and the picture's rate, size and burnt-in timecode.
QString filterGraph(const RenderSound& sound, const RenderSettings& settings, const RenderClock& clock, const QString& fontPath,
                    const QString& bgInput)
{
    const ChannelPatch& patch = sound.patch;
    const bool overSource = settings.videoOut && patch.hasVideo;
    const QString drawtext = QStringLiteral("drawtext=timecode='") + escaped(clock.start) + QStringLiteral("':")
        + QStringLiteral("fontfile=") + filterValue(QString(fontPath).replace(QLatin1Char('\\'), QLatin1Char('/')))
        + QLatin1Char(':') + QStringLiteral("r=") + clock.out.ffmpegRate + QLatin1Char(':')
        + (overSource ? QStringLiteral("x=(w-tw) - (w * 0.02): y=h-(2*lh):")
                      : QStringLiteral("x=(w-tw)/2:y=(main_h/2-text_h/2):"))
        + QStringLiteral("fontsize=") + QString::number(settings.fontsize) + QStringLiteral(":fontcolor=white");

    QString graph = patch.patchstring;
    if (sound.paired) {
        // A recording whose clock runs off the camera's is played at the camera's; silence
        // before a recording that starts late and after one that ends early keeps the clip's
        // length.
        const int samrate = sound.paired->sound.samrate.value_or(48000);
        if (speedMatters(sound.paired->speedPpm, sound.clipSeconds, 1 / clock.out.rate.value()))
            graph += QLatin1Char(',') + clockConformFilter(samrate, sound.paired->speedPpm);
        if (sound.pairedOffset < 0)
            graph += QStringLiteral(",adelay=%1:all=1").arg(qRound64(-sound.pairedOffset * 1000));
        graph += QStringLiteral(",apad");
    }
    if (settings.gain)
        graph += QStringLiteral(",volume=") + QString::number(settings.gainVol) + QStringLiteral("dB");
    const bool scaled = settings.videoRes.contains(QLatin1Char('x'));
    const QString toOutputRate = clock.retimed ? QStringLiteral("fps=") + clock.out.ffmpegRate + QLatin1Char(',') : QString();
    if (settings.burnIn) {
        if (overSource)
            graph += QLatin1Char(';') + patch.videoLabel + toOutputRate
                + (scaled ? QStringLiteral("scale=") + settings.videoRes + QLatin1Char(',') : QString()) + drawtext;
        else if (patch.hasVideo)
            graph += QStringLiteral(";[") + bgInput + QStringLiteral(":0]") + drawtext;
        else
            graph += QLatin1Char(';') + drawtext;
    } else if (overSource && clock.retimed) {
        graph += QLatin1Char(';') + patch.videoLabel + toOutputRate.chopped(1)
            + (scaled ? QStringLiteral(",scale=") + settings.videoRes : QString());
    } else if (overSource && scaled) {
        graph += QStringLiteral(";scale=") + settings.videoRes;
    }
    return graph;
}

void addTags(QStringList& a, const RenderedTagTexts& tags)
{
    // The file carries the start of the clip it was made for and nothing of its inputs': a
    // paired recording's time reference would place it seconds off in a program that reads it.
    a << "-map_metadata"
      << "-1";
    a << "-metadata" << QStringLiteral("Title=") + tags.title;
    a << "-metadata" << QStringLiteral("Album=") + tags.album;
    a << "-metadata" << QStringLiteral("Artist=") + tags.artist;
}

// A movie: H.264 with the timecode in its container and the render's tags, which mark it as made
// here so a later run may replace it.
void addMovieEncoding(QStringList& a, const RenderSettings& settings, const RenderClock& clock, const RenderedTagTexts& tags)
{
    a << "-vcodec"
      << "libx264"
      << "-pix_fmt"
      << "yuv420p"
      << "-preset"
      << "medium"
      << "-g" << makeGoplenght(settings.gop) << "-crf"
      << "24"
      << "-acodec"
      << "aac"
      << "-strict"
      << "-2"
      << "-ab"
      << "48k"
      << "-ar"
      << "32000"
      << "-timecode" << clock.start;
    addTags(a, tags);
}

// A transcription file's sample rate.
constexpr int kTranscriptionRate = 32000;

// A transcription file: AAC with APE tags or MP3 with ID3 tags, at 32 kHz; its start also as
// the samples since midnight at its own rate, so a fraction of a frame is kept.
void addAudioEncoding(QStringList& a, const RenderSettings& settings, const RenderedTagTexts& tags,
                      std::optional<qint64> startSamples)
{
    addTags(a, tags);
    if (startSamples)
        a << "-metadata" << QStringLiteral("time_reference=%1").arg(*startSamples);
    if (settings.acodec == QLatin1String("AAC"))
        a << "-write_apetag"
          << "1"
          << "-codec:a"
          << "aac";
    else
        a << "-id3v2_version"
          << "3"
          << "-write_id3v1"
          << "1"
          << "-codec:a"
          << "libmp3lame";
    a << "-ar" << QString::number(kTranscriptionRate);
}

} // namespace

Result<RenderCommand> buildRenderCommand(const ClipItem& clip, const RenderSettings& settings, const QString& fontPath)
{
    const auto clock = renderClock(clip, settings);
    if (!clock)
        return clock.failure();
    const bool video = settings.videoOut || settings.burnIn;
    const RenderSound sound = renderSound(clip, settings);
    const ChannelPatch& patch = sound.patch;

    RenderCommand cmd;
    if (clip.isWav()) {
        cmd.logBeforeFolder << QStringLiteral("patch: ") + patch.patchstring;
    } else {
        cmd.logBeforeFolder << QStringLiteral("This should not show if input is Wave!")
                            << QStringLiteral("No wav in ext lower(): ") + clip.ext.toLower();
    }
    cmd.logBeforeFolder << QStringLiteral("ffcmd init done. ");

    const bool background = video && (!patch.hasVideo || !settings.videoOut);
    // The background picture is the input after the last source input.
    const QString bgInput = QString::number(patch.sourceInputs());
    QStringList bgArgs;
    if (video)
        cmd.logBeforeFolder << QStringLiteral("burnin: ");
    if (background) {
        bgArgs << "-loop"
               << "1"
               << "-r" << clock->out.ffmpegRate << "-i" << settings.bgfile << "-map" << bgInput + ":0"
               << "-shortest";
        cmd.logBeforeFolder << QStringLiteral("burnin over logo: ");
    }
    const QString graph = filterGraph(sound, settings, clock.value(), fontPath, bgInput);
    cmd.logBeforeFolder << QStringLiteral("filter-complex added: ") << QStringLiteral("_tmp is now: ") + graph;

    cmd.outputPath = outputPathFor(clip, settings);
    cmd.outputFolder = nativePath(settings.platform, QFileInfo(slashPath(settings.platform, cmd.outputPath)).path());
    cmd.logBeforeFolder << QStringLiteral("fn_out: ") + cmd.outputPath;
    cmd.logAfterFolder << QStringLiteral("getreelname: ") << QStringLiteral("reelname is: ") + clip.creationdate
                       << QStringLiteral("fn_in is: ") + patch.mainInput << QStringLiteral("_xtraIn:") + listText(patch.xtraIn);

    const QString rate = clock->out.rate.text();
    const auto duration = Timecode::fromSeconds(clock->out.rate, clip.lengthSeconds);
    if (!duration)
        return duration.failure();
    // The camera clip's start, rate and length; the recording's scene and take where it is used.
    const ClipItem& named = sound.paired ? sound.paired->sound : clip;
    const auto tags = renderedTagTexts({named.scene, named.take, rate, duration->text(), clip.creationdate, clock->start});
    if (!tags)
        return Failure{FailureKind::Unsupported, QStringLiteral("no tags can be written at %1").arg(rate)};

    QStringList& a = cmd.args;
    a << "-hide_banner";
    QStringList inputs = patch.xtraIn;
    if (inputs.isEmpty())
        inputs << "-i" << patch.mainInput;
    for (int i = 0; i + 1 < inputs.size(); i += 2) {
        if (sound.pairedOffset > 0)
            a << "-ss" << QString::number(sound.pairedOffset, 'f', 6);
        a << inputs[i] << inputs[i + 1];
    }
    a << bgArgs << "-filter_complex" << graph;
    if (video) {
        cmd.logAfterFolder << QStringLiteral("videoOut or Burnin is true");
        addMovieEncoding(a, settings, clock.value(), tags.value());
    } else {
        cmd.logAfterFolder << QStringLiteral("duration is: ") + duration->text() << QStringLiteral("colorsytem is: ") + rate
                           << QStringLiteral("Ubits: ") + clip.creationdate << QStringLiteral("Artist: ") + tags->artist
                           << QStringLiteral("Scene: ") + clip.scene << QStringLiteral("take: ") + clip.take;
        addAudioEncoding(a, settings, tags.value(), clip.tc.samplesAt(kTranscriptionRate));
    }
    // Test mode renders at most 15 seconds, and never more than the clip holds.
    const bool cut = settings.testmodus && clip.lengthSeconds > 15;
    a << "-t" << (cut ? QStringLiteral("15") : shortestText(clip.lengthSeconds));
    a << cmd.outputPath << "-y";
    cmd.expectedSeconds = cut ? 15 : clip.lengthSeconds;
    cmd.frameSeconds = 1.0 / clock->out.rate.value();
    cmd.channelsUsed = patchName(sound.usedPatch);
    const ClipItem& heard = sound.paired ? sound.paired->sound : clip;
    if (heard.isWav() && heard.children.isEmpty()) {
        cmd.soundFile = slashPath(settings.platform, heard.fullpath);
        cmd.soundFromSeconds = sound.pairedOffset;
    }
    return cmd;
}
