/*
 * Holds the command-line handling the subcommands share, built round one QCommandLineParser.
 * Options are registered with add, then parse has to run before given or positional have arguments
 * to report. Results that end a command travel as exit codes, so a caller can return them
 * directly.
 */
#include "cli/commandline.h"

#include <QHash>

CommandLine::CommandLine(QString command, QString usage, QString summary)
    : command_(std::move(command)), usage_(std::move(usage)), summary_(std::move(summary))
{
    // Long options only, so "-1" after an option that takes a value is that value.
    parser_.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    add(QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help and exit.")));
}

void CommandLine::add(const QCommandLineOption& option)
{
    // helpText walks this list in the order of registration, while the parser does the matching,
    // so an option has to go into both.
    options_ << option;
    parser_.addOption(option);
}

std::optional<int> CommandLine::parse(const QStringList& args, QTextStream& out, QTextStream& err)
{
    // The parser takes the first entry for the program's name. Without it the first real argument
    // would be swallowed.
    if (!parser_.parse(QStringList{QStringLiteral("tollamere-cli")} + args)) {
        const QStringList unknown = parser_.unknownOptionNames();
        // A single letter is shown with one dash and a word with two: x gives "-x", foo gives
        // "--foo".
        if (!unknown.isEmpty())
            return complain(err,
                            QStringLiteral("unknown option ") + (unknown.first().size() == 1 ? "-" : "--") + unknown.first());
        // The option stands between the first two quotes, so the example below turns into "--rate
        // needs a value". Other texts pass through unchanged.
        QString why = parser_.errorText();
        // "Missing value after '--rate'." reads as the other complaints do.
        if (why.startsWith(QLatin1String("Missing value after '")))
            why = why.section(QLatin1Char('\''), 1, 1) + QStringLiteral(" needs a value");
        return complain(err, why);
    }
    if (parser_.isSet(QStringLiteral("help"))) {
        out << helpText();
        return 0;
    }
    return std::nullopt;
}

QList<CommandLine::Given> CommandLine::given() const
{
    QList<Given> list;
    // Counts per name as typed. optionNames repeats a name for each use, while values returns the
    // whole list each time, so the counter picks the matching one: "--rate 24 --rate 25" gives 24,
    // then 25. A flag has no values and gets an empty string.
    QHash<QString, int> used;
    for (const QString& name : parser_.optionNames()) {
        const QStringList values = parser_.values(name);
        const int n = used[name]++;
        list << Given{name, n < values.size() ? values[n] : QString()};
    }
    return list;
}

int CommandLine::complain(QTextStream& err, const QString& why) const
{
    err << "tollamere-cli " << command_ << ": " << why << "\n" << usage_ << "\n";
    err.flush();
    return 2;
}

QString CommandLine::helpText() const
{
    QString text = usage_ + QStringLiteral("\n\n") + summary_ + QStringLiteral("\n\noptions:\n");
    for (const QCommandLineOption& option : options_) {
        QStringList names;
        for (const QString& name : option.names())
            names << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
        QString left = QStringLiteral("  ") + names.join(QStringLiteral(", "));
        if (!option.valueName().isEmpty())
            left += QLatin1Char(' ') + option.valueName();
        // Padding never cuts: a left part longer than 30 characters pushes its description to the
        // right.
        text += left.leftJustified(30) + QLatin1Char(' ') + option.description() + QLatin1Char('\n');
    }
    return text;
}
