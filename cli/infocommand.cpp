#include "cli/infocommand.h"

#include "cli/clisettings.h"
#include "clips/clipjson.h"
#include "clips/getclip.h"

int runInfoCommand(const QStringList& args, const AppContext& ctx, QTextStream& out, QTextStream& err)
{
    if (args.isEmpty()) {
        err << "usage: tollamere-cli info FILE...\n";
        return 2;
    }
    Prefs prefs;
    loadSettingsQuietly(prefs, ctx);
    const QString ffprobe = prefs.text("FFprobe");

    int code = 0;
    for (const QString& file : args) {
        const auto clip = GetClip(ctx.platform(), ffprobe, file);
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
