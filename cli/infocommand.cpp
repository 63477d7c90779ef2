#include "cli/infocommand.h"

#include "cli/clisettings.h"
#include "cli/commandline.h"
#include "clips/clipjson.h"
#include "clips/getclip.h"
#include "clips/mediadescriber.h"

#include <QCoreApplication>

int runInfoCommand(const QStringList& args, const AppContext& ctx, QTextStream& out, QTextStream& err)
{
    CommandLine line(QStringLiteral("info"), QStringLiteral("usage: tollamere-cli info FILE..."),
                     QStringLiteral("Analyses media files as the window's scan does; one JSON clip record per line."));
    if (const auto code = line.parse(args, out, err))
        return *code;
    const QStringList files = line.positional();
    if (files.isEmpty())
        return line.complain(err, QStringLiteral("no file given"));
    Prefs prefs;
    loadSettingsQuietly(prefs, ctx);
    const QString ffprobe = prefs.get(setting::FFprobe);
    // Described as the scan describes them: by its own prober, all at once, FFprobe behind it.
    QStringList probed;
    for (const QString& file : files) {
        if (needsProbe(ctx.platform(), file))
            probed << file;
    }
    const auto described = describeMedia({probeWorkerIn(QCoreApplication::applicationDirPath()), ffprobe}, probed);

    int code = 0;
    for (const QString& file : files) {
        const Description description = described.value(file);
        const auto clip = needsProbe(ctx.platform(), file)
            ? GetClipFromProbe(ctx.platform(), file, description.run, description.by)
            : GetClip(ctx.platform(), ffprobe, file);
        if (!clip) {
            err << clip.error() << "\n";
            err.flush();
            code = 1;
            continue;
        }
        out << QString::fromStdString(clipToJson(clip.value()).dump()) << "\n";
        out.flush();
    }
    return code;
}
