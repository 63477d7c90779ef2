#include "cli/scancommand.h"

#include "cli/clisettings.h"
#include "cliplist/cliptable.h"
#include "clips/clipjson.h"
#include "timecode/framerate.h"

namespace {

const char* const kUsage =
    "usage: tollamere-cli scan DIR_OR_FILE... [--rate RATE|0] [--subfolders|--no-subfolders] [--irig] [--json]";

bool isMenuRate(const QString& text)
{
    const auto rate = FrameRate::fromText(text);
    return rate && rate->isMenuRate();
}

} // namespace

ScanOptions parseScanOptions(const QStringList& args, Prefs& prefs, const QStringList& flagsWithValue)
{
    ScanOptions options;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("--rate")) {
            if (i + 1 >= args.size()) {
                options.error = QStringLiteral("--rate needs a value");
                return options;
            }
            const QString rate = args[++i];
            if (!isMenuRate(rate)) {
                options.error = QStringLiteral("unknown rate \"%1\" (one of %2, or 0 for the clips' own)").arg(rate, FrameRate::menuRateList());
                return options;
            }
            prefs.setText("colorsystem", rate);
        } else if (arg == QLatin1String("--subfolders")) {
            prefs.setFlag("sourceSub", true);
        } else if (arg == QLatin1String("--no-subfolders")) {
            prefs.setFlag("sourceSub", false);
        } else if (arg == QLatin1String("--irig")) {
            prefs.setFlag("huntirig", true);
        } else if (arg.startsWith(QLatin1String("--"))) {
            options.rest << arg;
            if (flagsWithValue.contains(arg) && i + 1 < args.size())
                options.rest << args[++i];
        } else {
            options.sources << arg;
        }
    }
    if (options.sources.isEmpty())
        options.error = QStringLiteral("no source given");
    return options;
}

CliScan runCliScan(const QStringList& sources, Prefs& prefs, Platform platform, QTextStream& err)
{
    const ScanSettings settings = scanSettingsFrom(prefs, platform);

    bool warned = false;
    ScanHooks hooks;
    hooks.info = [](const QString&) {};
    hooks.warn = [&](const QString& text) {
        err << text << "\n";
        err.flush();
        warned = true;
    };
    hooks.setLastInputLoc = [&prefs](const QString& folder) { prefs.setText("lastinputloc", folder); };

    CliScan scan;
    scan.result = getfiles(sources, settings, hooks);
    scan.clean = scan.result.outcome == ScanResult::Outcome::Loaded && !warned;
    return scan;
}

int runScanCommand(const QStringList& args, const AppContext& ctx, QTextStream& out, QTextStream& err)
{
    Prefs prefs;
    loadSettingsQuietly(prefs, ctx);
    const ScanOptions options = parseScanOptions(args, prefs, {});
    QStringList unknown = options.rest;
    unknown.removeAll(QStringLiteral("--json"));
    if (!options.error.isEmpty() || !unknown.isEmpty()) {
        err << "tollamere-cli scan: " << (options.error.isEmpty() ? "unknown option " + unknown.first() : options.error)
            << "\n" << kUsage << "\n";
        return 2;
    }

    CliScan scan = runCliScan(options.sources, prefs, ctx.platform(), err);
    const QVector<ClipItem>& clips = scan.result.clips;
    if (options.rest.contains(QStringLiteral("--json"))) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const ClipItem& clip : clips)
            list.push_back(clipToJson(clip));
        out << QString::fromStdString(list.dump()) << "\n";
    } else {
        const TableRows table = tableRows(clips, prefs.text("colorsystem"));
        for (const ClipRow& row : table.rows)
            out << row.cells.join(QLatin1Char('\t')) << "\n";
        if (table.rateMissing) {
            err << kRateNotDetected << "\n";
            scan.clean = false;
        }
    }
    return scan.clean ? 0 : 1;
}
