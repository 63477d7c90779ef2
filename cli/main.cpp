// tollamere-cli: the headless front end. It prints what the window would show.
#include "base/appcontext.h"
#include "cli/formatchoices.h"
#include "cli/infocommand.h"
#include "cli/rendercommand.h"
#include "cli/retimecommand.h"
#include "cli/scancommand.h"
#include "cli/synccommand.h"
#include "cli/tccommand.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

namespace {

QString usage()
{
    return QStringLiteral("usage: tollamere-cli COMMAND [ARGS]\n"
                          "commands:\n"
                          "  tc --rate RATE (TIMECODE | --frames N | --seconds S | --samples N [--samrate R])\n"
                          "      convert between timecode, frames, seconds and samples\n"
                          "  info FILE...\n"
                          "      analyse media files; one JSON clip record per line\n"
                          "  scan DIR_OR_FILE... [--rate RATE|0] [--subfolders|--no-subfolders] [--irig] [--ltc]\n"
                          "       [--format %1 | --json] [--out FILE [--force]]\n"
                          "      scan like the window and print its clip table, or export the clip list\n"
                          "  sync DIR_OR_FILE... [--rate RATE] [--no-waveform]\n"
                          "       [--format %2] [--out FILE [--force]]\n"
                          "      pair each camera clip with its recordings by timecode and waveform, or write\n"
                          "      the synced clips as a timeline for an editing system\n"
                          "  render SRC... --out DIR [options]\n"
                          "      scan and render every clip\n"
                          "  retime TRANSCRIPT --media RENDERED_FILE [--out FILE] [--format %3]\n"
                          "      put a transcript of a rendered file on its source's timecode\n"
                          "  --version\n"
                          "      print the version\n"
                          "tollamere-cli COMMAND --help prints the usage and options of a command.\n")
        .arg(scanFormatNames(), syncFormatNames(), retimeFormatNames());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    out.setCodec("UTF-8");
    err.setCodec("UTF-8");

    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty()) {
        err << usage();
        return 2;
    }
    const QString command = args.takeFirst();
    if (command == QLatin1String("--help") || command == QLatin1String("-h")) {
        out << usage();
        return 0;
    }
    if (command == QLatin1String("--version")) {
        out << "tollamere-cli " << BuildSettings().version << "\n";
        return 0;
    }
    if (command == QLatin1String("tc"))
        return runTcCommand(args, out, err);
    const AppContext ctx = AppContext::forRunningProgram();
    if (command == QLatin1String("info"))
        return runInfoCommand(args, ctx, out, err);
    if (command == QLatin1String("scan"))
        return runScanCommand(args, ctx, out, err);
    if (command == QLatin1String("sync"))
        return runSyncCommand(args, ctx, out, err);
    if (command == QLatin1String("render"))
        return runRenderCommand(args, ctx, out, err);
    if (command == QLatin1String("retime"))
        return runRetimeCommand(args, ctx, out, err);

    err << "tollamere-cli: unknown command \"" << command << "\"\n" << usage();
    return 2;
}
