#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QStringList>
#include <QTextStream>

#include <optional>

// One subcommand's command line: its usage line, its options and QCommandLineParser underneath.
// Every subcommand answers --help with its usage on standard output, and a bad call with a
// message on standard error and exit code 2.
class CommandLine {
public:
    CommandLine(QString command, QString usage, QString summary);

    void add(const QCommandLineOption& option);

    // Reads the arguments that follow the subcommand's name. An exit code when the command ends
    // here: 0 after --help, 2 after a bad call.
    std::optional<int> parse(const QStringList& args, QTextStream& out, QTextStream& err);

    // The options as given, in the order given, each with its value (empty for a flag).
    struct Given {
        QString name;
        QString value;
    };
    QList<Given> given() const;
    QStringList positional() const { return parser_.positionalArguments(); }

    // A complaint about the call: the command's name, the reason, the usage; exit code 2.
    int complain(QTextStream& err, const QString& why) const;
    QString helpText() const;

private:
    QString command_;
    QString usage_;
    QString summary_;
    QList<QCommandLineOption> options_;
    QCommandLineParser parser_;
};
