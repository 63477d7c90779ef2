#include "cli/retimecommand.h"

#include "cli/clisettings.h"
#include "cli/commandline.h"
#include "cli/formatchoices.h"
#include "cli/outputfile.h"
#include "cli/runtoend.h"
#include "transcript/renderedclockrun.h"
#include "transcript/retime.h"

int runRetimeCommand(const QStringList& args, const AppContext& ctx, QTextStream& out, QTextStream& err)
{
    CommandLine line(QStringLiteral("retime"),
                     QStringLiteral("usage: tollamere-cli retime TRANSCRIPT --media RENDERED_FILE [--out FILE [--force]]\n"
                                    "       [--format %1]")
                         .arg(retimeFormatNames()),
                     QStringLiteral("Puts a transcript's cues (SubRip or WebVTT, timed from the start of a rendered file) on\n"
                                    "the source's clock, read from the rendered file's start timecode and rate tags."));
    line.add({QStringLiteral("media"), QStringLiteral("The rendered file the transcript was made from (required)."),
              QStringLiteral("RENDERED_FILE")});
    OutputFile output;
    OutputFile::addOptions(line);
    line.add(
        {QStringLiteral("format"),
         QStringLiteral("%1;\nby default FILE's extension, else the transcript's own format.").arg(formatHelp(kRetimeFormats)),
         QStringLiteral("FORMAT")});
    if (const auto code = line.parse(args, out, err))
        return *code;
    QString media;
    std::optional<RetimeFormat> format;
    for (const CommandLine::Given& given : line.given()) {
        if (output.take(given))
            continue;
        if (given.name == QLatin1String("media"))
            media = given.value;
        else if (given.name == QLatin1String("format")) {
            const RetimeFileFormat* named = formatNamed(kRetimeFormats, given.value);
            if (!named)
                return line.complain(
                    err, QStringLiteral("unknown format \"%1\" (%2)").arg(given.value, formatChoices(kRetimeFormats)));
            format = named->format;
        }
    }
    if (line.positional().size() != 1)
        return line.complain(err, QStringLiteral("give one transcript"));
    if (media.isEmpty())
        return line.complain(err, QStringLiteral("--media RENDERED_FILE is required"));
    if (const auto code = output.overwritesInput({line.positional().first(), media}, err))
        return *code;
    if (const auto code = output.refusal(line, err))
        return *code;
    const QString transcriptPath = line.positional().first();

    const auto transcript = readTranscriptFile(transcriptPath);
    if (!transcript) {
        err << transcript.error() << "\n";
        return 1;
    }
    const QByteArray& text = transcript.value();
    if (const RetimeFileFormat* ofFile = formatOfFile(kRetimeFormats, output.path); !format && ofFile)
        format = ofFile->format;
    if (!format)
        format = cueFormatOf(text) == CueFormat::Vtt ? RetimeFormat::Vtt : RetimeFormat::Srt;

    Prefs prefs;
    loadSettingsQuietly(prefs, ctx);
    RenderedClockRun run;
    RenderedClockResult read;
    const MediaDescriber describer{probeWorkerIn(ctx.programDir()), prefs.get(setting::FFprobe)};
    if (const int signal = runToEnd(run, &RenderedClockRun::finished, &read, [&] { run.start(media, describer); }))
        return 128 + signal;
    if (!read.outcome.isFinished()) {
        err << read.outcome.reason() << "\n";
        return 1;
    }
    const auto retimed = retimeTranscript(text, read.clock, *format);
    if (!retimed) {
        err << transcriptPath << ": " << retimed.error() << "\n";
        return 1;
    }
    return output.write(retimed.value(), out, err) ? 0 : 1;
}
