#include "render/rendercommand.h"

#include "base/numbertext.h"
#include "clips/clipstart.h"
#include "clips/renderedtags.h"
#include "timecode/framerate.h"
#include "timecode/timecode.h"

#include <QCoreApplication>
#include <QDir>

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

std::optional<OutputRate> outputRateFor(const QString& sourceRate)
{
    const auto source = FrameRate::fromText(sourceRate);
    if (!source)
        return std::nullopt;
    const auto out = source->outputRate();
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
            return OutputRate{out->text(), QLatin1String(row.ffmpegRate)};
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

Result<RenderCommand> buildRenderCommand(const ClipItem& clip, const RenderSettings& settings, const QString& fontPath)
{
    const std::optional<FrameRate> listRate
        = settings.listRate.isSameAsSource() ? ownRate(clip) : std::optional<FrameRate>(settings.listRate);
    if (!listRate)
        return Failure{FailureKind::Unsupported, QStringLiteral("its frame rate is not known; choose one in the Setup menu")};
    const auto out = outputRateFor(listRate->text());
    if (!out)
        return Failure{FailureKind::Unsupported, QStringLiteral("its rate \"%1\" has no output rate").arg(listRate->text())};

    // The start on the list's clock, then the output frame showing at that instant.
    const auto listStart = clipStart(clip, *listRate);
    if (!listStart) {
        const auto* label = std::get_if<QString>(&clip.tc);
        return Failure{listStart.errorKind(),
                       QStringLiteral("its start \"%1\" cannot be read: %2")
                           .arg(label ? *label : QString::number(std::get<qint64>(clip.tc)), listStart.error())};
    }
    const auto outStart = listStart->atRate(out->rate);
    if (!outStart)
        return outStart.failure();
    const QString tc = outStart->text();
    // A picture at another rate than the output's is brought to the output rate before the
    // timecode is drawn, so that the burnt-in and the container timecode run in real time.
    const auto pictureRate = ownRate(clip);
    const bool retimed = pictureRate && !qFuzzyCompare(pictureRate->value(), FrameRate::fromText(out->rate)->value());

    RenderCommand cmd;
    // FFmpeg reads the sources by absolute names: "-x.wav" is no option, "pipe:1.wav" no protocol.
    ClipItem source = clip;
    source.fullpath = programPath(settings.platform, clip.fullpath);
    for (ClipItem& child : source.children)
        child.fullpath = programPath(settings.platform, child.fullpath);
    const bool video = settings.videoOut || settings.burnIn;
    // A camera clip's transcription from its paired recording: the recording's ticked channels,
    // from the sample that sounds at the camera's first frame.
    const auto found = settings.pairedSounds.constFind(clip.fullpath);
    const PairedSound* paired
        = !video && settings.pairedSound && !clip.isWav() && found != settings.pairedSounds.constEnd() ? &found.value() : nullptr;
    ClipItem pairedSource;
    if (paired) {
        pairedSource = paired->sound;
        pairedSource.fullpath = programPath(settings.platform, paired->sound.fullpath);
        for (ClipItem& child : pairedSource.children)
            child.fullpath = programPath(settings.platform, child.fullpath);
    }
    const ChannelPatch patch = channelPatch(paired ? pairedSource : source, settings.patchlist, settings.reversedpatch);
    const double pairedOffset = paired ? double(paired->offsetSamples) / paired->sound.samrate.value_or(48000) : 0;
    if (clip.isWav()) {
        cmd.logBeforeFolder << QStringLiteral("patch: ") + patch.patchstring;
    } else {
        cmd.logBeforeFolder << QStringLiteral("This should not show if input is Wave!")
                            << QStringLiteral("No wav in ext lower(): ") + clip.ext.toLower();
    }
    cmd.logBeforeFolder << QStringLiteral("ffcmd init done. ");

    const bool overSource = settings.videoOut && patch.hasVideo;
    const bool background = video && (!patch.hasVideo || !settings.videoOut);
    // The background picture is the input after the last source input.
    const QString bgInput = QString::number(patch.sourceInputs());
    QStringList bgArgs;
    if (video)
        cmd.logBeforeFolder << QStringLiteral("burnin: ");
    if (background) {
        bgArgs << "-loop"
               << "1"
               << "-r" << out->ffmpegRate << "-i" << settings.bgfile << "-map" << bgInput + ":0"
               << "-shortest";
        cmd.logBeforeFolder << QStringLiteral("burnin over logo: ");
    }

    const QString drawtext = QStringLiteral("drawtext=timecode='") + escaped(tc) + QStringLiteral("':")
        + QStringLiteral("fontfile=") + filterValue(QString(fontPath).replace(QLatin1Char('\\'), QLatin1Char('/')))
        + QLatin1Char(':') + QStringLiteral("r=") + out->ffmpegRate + QLatin1Char(':')
        + (overSource ? QStringLiteral("x=(w-tw) - (w * 0.02): y=h-(2*lh):")
                      : QStringLiteral("x=(w-tw)/2:y=(main_h/2-text_h/2):"))
        + QStringLiteral("fontsize=") + QString::number(settings.fontsize) + QStringLiteral(":fontcolor=white");

    QString graph = patch.patchstring;
    // A recording that starts after the camera's first frame is preceded by silence.
    if (pairedOffset < 0)
        graph += QStringLiteral(",adelay=%1:all=1").arg(qRound64(-pairedOffset * 1000));
    if (settings.gain)
        graph += QStringLiteral(",volume=") + QString::number(settings.gainVol) + QStringLiteral("dB");
    const bool scaled = settings.videoRes.contains(QLatin1Char('x'));
    const QString toOutputRate = retimed ? QStringLiteral("fps=") + out->ffmpegRate + QLatin1Char(',') : QString();
    if (settings.burnIn) {
        if (overSource)
            graph += QLatin1Char(';') + patch.videoLabel + toOutputRate
                + (scaled ? QStringLiteral("scale=") + settings.videoRes + QLatin1Char(',') : QString()) + drawtext;
        else if (patch.hasVideo)
            graph += QStringLiteral(";[") + bgInput + QStringLiteral(":0]") + drawtext;
        else
            graph += QLatin1Char(';') + drawtext;
    } else if (overSource && retimed) {
        graph += QLatin1Char(';') + patch.videoLabel + toOutputRate.chopped(1)
            + (scaled ? QStringLiteral(",scale=") + settings.videoRes : QString());
    } else if (overSource && scaled) {
        graph += QStringLiteral(";scale=") + settings.videoRes;
    }
    cmd.logBeforeFolder << QStringLiteral("filter-complex added: ") << QStringLiteral("_tmp is now: ") + graph;

    cmd.outputPath = outputPathFor(clip, settings);
    cmd.outputFolder = nativePath(settings.platform, QFileInfo(slashPath(settings.platform, cmd.outputPath)).path());
    cmd.logBeforeFolder << QStringLiteral("fn_out: ") + cmd.outputPath;

    cmd.logAfterFolder << QStringLiteral("getreelname: ") << QStringLiteral("reelname is: ") + clip.creationdate
                       << QStringLiteral("fn_in is: ") + patch.mainInput << QStringLiteral("_xtraIn:") + listText(patch.xtraIn);

    const auto duration = Timecode::fromSeconds(out->rate, clip.lengthSeconds);
    if (!duration)
        return duration.failure();
    // The camera clip's start, rate and length; the recording's scene and take where it is used.
    const auto tags = renderedTagTexts({paired ? paired->sound.scene : clip.scene, paired ? paired->sound.take : clip.take,
                                        out->rate, duration->text(), clip.creationdate, tc});
    if (!tags)
        return Failure{FailureKind::Unsupported, QStringLiteral("no tags can be written at %1").arg(out->rate)};

    QStringList& a = cmd.args;
    a << "-hide_banner";
    QStringList inputs = patch.xtraIn;
    if (inputs.isEmpty())
        inputs << "-i" << patch.mainInput;
    for (int i = 0; i + 1 < inputs.size(); i += 2) {
        if (pairedOffset > 0)
            a << "-ss" << QString::number(pairedOffset, 'f', 6);
        a << inputs[i] << inputs[i + 1];
    }
    a << bgArgs;
    a << "-filter_complex" << graph;
    if (video) {
        cmd.logAfterFolder << QStringLiteral("videoOut or Burnin is true");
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
          << "-timecode" << tc;
        // The render's tags mark the movie as made here, so a later run may replace it.
        a << "-metadata" << QStringLiteral("Title=") + tags->title;
        a << "-metadata" << QStringLiteral("Album=") + tags->album;
        a << "-metadata" << QStringLiteral("Artist=") + tags->artist;
    } else {
        cmd.logAfterFolder << QStringLiteral("duration is: ") + duration->text() << QStringLiteral("colorsytem is: ") + out->rate
                           << QStringLiteral("Ubits: ") + clip.creationdate << QStringLiteral("Artist: ") + tags->artist
                           << QStringLiteral("Scene: ") + clip.scene << QStringLiteral("take: ") + clip.take;
        a << "-metadata" << QStringLiteral("Title=") + tags->title;
        a << "-metadata" << QStringLiteral("Album=") + tags->album;
        a << "-metadata" << QStringLiteral("Artist=") + tags->artist;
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
        a << "-ar"
          << "32000";
    }
    // Test mode renders at most 15 seconds, and never more than the clip holds.
    a << "-t" << (settings.testmodus && clip.lengthSeconds > 15 ? QStringLiteral("15") : shortestText(clip.lengthSeconds));
    a << cmd.outputPath << "-y";
    return cmd;
}
