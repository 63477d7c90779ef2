#pragma once

#include "cli/commandline.h"

#include <QByteArray>
#include <QString>
#include <QTextStream>

#include <optional>

// --out FILE and --force, as every command that can write a file takes them: the output goes to
// standard output unless a file is named, and a file that exists is replaced only with --force.
struct OutputFile {
    QString path;
    bool force = false;

    static void addOptions(CommandLine& line);
    // Takes --out or --force; false for any other option.
    bool take(const CommandLine::Given& given);
    // An exit code when the output cannot go ahead: 2 for --force without --out, 1 for a file that
    // exists without --force. Checked before any work, so none is done for nothing.
    std::optional<int> refusal(const CommandLine& line, QTextStream& err) const;
    // Exit code 1 when FILE is one of the command's own inputs, by any spelling, link or case the
    // file system takes for it; --force does not change that.
    std::optional<int> overwritesInput(const QStringList& inputs, QTextStream& err) const;
    // Prints the bytes, or writes them to the file whole; false (with the reason on err) when the
    // file could not be written.
    bool write(const QByteArray& bytes, QTextStream& out, QTextStream& err) const;
};
