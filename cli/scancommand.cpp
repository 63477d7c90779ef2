#include "cli/scancommand.h"

#include "cli/clisettings.h"
#include "cliplist/cliptable.h"
#include "clips/clipjson.h"
#include "timecode/framerate.h"

namespace {

const char* const kUsage
    = "usage: tollamere-cli scan DIR_OR_FILE... [--rate RATE|0] [--subfolders|--no-subfolders] [--irig] [--ltc]\n"
      "       [--json]";

// A table cell as one TSV field: a tab, a line break or another control character inside it
// would shift the columns of every script that reads the table.
QString tsvField(const QString& cell)
{
    QString field;
    for (const QChar c : cell) {
        if (c == QLatin1Char('\\'))
            field += QLatin1String("\\\\");
        else if (c == QLatin1Char('\t'))
            field += QLatin1String("\\t");
        else if (c == QLatin1Char('\n'))
            field += QLatin1String("\\n");
        else if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            field += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            field += c;
    }
    return field;
}

bool isMenuRate(const QString& text)
{
    const auto rate = FrameRate::fromText(text);
    return rate && rate->isMenuRate();
}

} // namespace

void addScanOptions(CommandLine& line)
{
    line.add({QStringLiteral("rate"),
              QStringLiteral("Frame rate of the list: one of %1, or 0 for each clip's own.").arg(FrameRate::menuRateList()),
              QStringLiteral("RATE")});
    line.add({QStringLiteral("subfolders"), QStringLiteral("Scan the folders below a source folder too.")});
    line.add({QStringLiteral("no-subfolders"), QStringLiteral("Scan only the source folders themselves.")});
    line.add({QStringLiteral("irig"), QStringLiteral("Take each clip's start from an IRIG-B signal on an audio channel.")});
    line.add({QStringLiteral("ltc"), QStringLiteral("Take each clip's start from LTC on any of its audio channels.")});
}

std::optional<QString> applyScanOption(const CommandLine::Given& given, Prefs& prefs, bool* taken)
{
    *taken = true;
    if (given.name == QLatin1String("rate")) {
        if (!isMenuRate(given.value))
            return QStringLiteral("unknown rate \"%1\" (one of %2, or 0 for the clips' own)")
                .arg(given.value, FrameRate::menuRateList());
        prefs.setText("colorsystem", given.value);
    } else if (given.name == QLatin1String("subfolders") || given.name == QLatin1String("no-subfolders")) {
        prefs.setFlag("sourceSub", given.name == QLatin1String("subfolders"));
    } else if (given.name == QLatin1String("irig")) {
        prefs.setFlag("huntirig", true);
    } else if (given.name == QLatin1String("ltc")) {
        prefs.setFlag("huntltc", true);
    } else {
        *taken = false;
    }
    return std::nullopt;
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
    CommandLine line(QStringLiteral("scan"), QString::fromLatin1(kUsage),
                     QStringLiteral("Scans like the window's \"Pick source folder\" and prints the clip table: one shown clip a\n"
                                    "line, six tab-separated columns (file name, start, duration, rate, channels, full path)."));
    addScanOptions(line);
    line.add({QStringLiteral("json"), QStringLiteral("Print the whole clip list as JSON, hidden group members included.")});
    if (const auto code = line.parse(args, out, err))
        return *code;
    Prefs prefs;
    loadSettingsQuietly(prefs, ctx);
    bool json = false;
    for (const CommandLine::Given& given : line.given()) {
        bool taken = false;
        if (const auto problem = applyScanOption(given, prefs, &taken))
            return line.complain(err, *problem);
        if (!taken)
            json = true;
    }
    if (line.positional().isEmpty())
        return line.complain(err, QStringLiteral("no source given"));

    CliScan scan = runCliScan(line.positional(), prefs, ctx.platform(), err);
    const QVector<ClipItem>& clips = scan.result.clips;
    if (json) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const ClipItem& clip : clips)
            list.push_back(clipToJson(clip));
        out << QString::fromStdString(list.dump()) << "\n";
    } else {
        const TableRows table = tableRows(clips, prefs.text("colorsystem"));
        for (const ClipRow& row : table.rows) {
            QStringList fields;
            for (const QString& cell : row.cells)
                fields << tsvField(cell);
            out << fields.join(QLatin1Char('\t')) << "\n";
        }
        if (table.rateMissing) {
            err << kRateNotDetected << "\n";
            scan.clean = false;
        }
    }
    return scan.clean ? 0 : 1;
}
