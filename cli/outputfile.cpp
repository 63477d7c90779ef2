#include "cli/outputfile.h"

#include "base/fileidentity.h"
#include "base/wholefile.h"

#include <QFileInfo>

void OutputFile::addOptions(CommandLine& line)
{
    line.add({QStringLiteral("out"), QStringLiteral("Write to FILE instead of standard output."), QStringLiteral("FILE")});
    line.add({QStringLiteral("force"), QStringLiteral("Replace FILE if it exists.")});
}

bool OutputFile::take(const CommandLine::Given& given)
{
    if (given.name == QLatin1String("out"))
        path = given.value;
    else if (given.name == QLatin1String("force"))
        force = true;
    else
        return false;
    return true;
}

std::optional<int> OutputFile::refusal(const CommandLine& line, QTextStream& err) const
{
    if (force && path.isEmpty())
        return line.complain(err, QStringLiteral("--force goes with --out FILE"));
    // A stream (/dev/stdout, a FIFO) takes the output; nothing is replaced.
    if (!path.isEmpty() && QFileInfo::exists(path) && !force && !writesAsStream(path)) {
        err << path << " exists; give --force to replace it\n";
        return 1;
    }
    return std::nullopt;
}

std::optional<int> OutputFile::overwritesInput(const QStringList& inputs, QTextStream& err) const
{
    if (path.isEmpty())
        return std::nullopt;
    const auto refusal = overwritesInputRefusal(path, inputs, currentPlatform());
    if (!refusal)
        return std::nullopt;
    err << *refusal << " --out\n";
    return 1;
}

bool OutputFile::write(const QByteArray& bytes, QTextStream& out, QTextStream& err) const
{
    if (path.isEmpty()) {
        // The stream takes text and encodes it again, so the bytes have to be UTF-8 to come out
        // unchanged.
        out << QString::fromUtf8(bytes);
        return true;
    }
    const auto written = writeWholeFile(path, bytes);
    if (!written)
        err << written.error() << "\n";
    return written.ok();
}
