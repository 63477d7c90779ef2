#include "clips/mediadescriber.h"

#include "base/platform.h"

#include <nlohmann/json.hpp>

#include <QStandardPaths>

const char* const kProberName = "tollamere-probe";

namespace {

// The prober's answers to all the files, in turn: each a line; the lines of a prober that ended
// early stop where it did, and `hung` says it was stopped on the next file.
struct ProberLines {
    QStringList lines;
    bool hung = false;
};

ProberLines proberLines(const MediaDescriber& describer, const QStringList& paths, const std::function<bool()>& cancelled)
{
    QByteArray requests;
    for (const QString& path : paths)
        requests += probeRequest(programPath(currentPlatform(), path)) + '\n';
    ProcessOptions options;
    options.input = requests;
    // Time for every file to take as long as a slow one, and no more.
    options.timeoutMs = describer.timeoutMs + 1000 * int(paths.size());
    options.cancelled = cancelled;
    const ProcessResult run = runProgram(describer.prober, {}, options);
    QStringList lines = run.output.split(QLatin1Char('\n'));
    // A line the prober did not end was not a whole answer.
    lines.removeLast();
    return {lines, run.status == ProcessResult::Status::TimedOut};
}

} // namespace

QString probeWorkerIn(const QString& programDir)
{
    return QStandardPaths::findExecutable(QString::fromLatin1(kProberName), {programDir});
}

bool proberAnswered(const ProcessResult& run)
{
    if (!run.finished())
        return false;
    const QByteArray output = run.output.toUtf8();
    return nlohmann::json::parse(output.constData(), output.constData() + output.size(), nullptr, false).is_object();
}

bool ffprobeRetries(const ProcessResult& proberRun)
{
    return !proberAnswered(proberRun) && proberRun.status != ProcessResult::Status::TimedOut;
}

QHash<QString, Description> describeMedia(const MediaDescriber& describer, const QStringList& paths,
                                          const std::function<bool()>& cancelled)
{
    QHash<QString, Description> described;
    const ProberLines answers = describer.prober.isEmpty() ? ProberLines() : proberLines(describer, paths, cancelled);
    const QStringList& lines = answers.lines;
    ProcessOptions options;
    options.timeoutMs = describer.timeoutMs;
    options.cancelled = cancelled;
    for (int i = 0; i < paths.size(); ++i) {
        if (cancelled && cancelled())
            break;
        ProcessResult answer;
        answer.status = ProcessResult::Status::Finished;
        answer.exitCode = 0;
        answer.output = lines.value(i);
        if (i < lines.size() && proberAnswered(answer)) {
            described.insert(paths[i], Description{answer, QString::fromLatin1(kProberName)});
            continue;
        }
        // The file the prober was stopped on has had its time; FFprobe would wait on it as long.
        if (answers.hung && i == lines.size()) {
            answer.status = ProcessResult::Status::TimedOut;
            answer.problem = QStringLiteral("%1 did not answer within %2 seconds")
                                 .arg(QLatin1String(kProberName))
                                 .arg(describer.timeoutMs / 1000);
            described.insert(paths[i], Description{answer, QString::fromLatin1(kProberName)});
            continue;
        }
        const ProcessResult run
            = runProgram(describer.ffprobe, probeArguments(programPath(currentPlatform(), paths[i])), options);
        described.insert(paths[i], Description{run, QStringLiteral("FFprobe")});
    }
    return described;
}

Result<ProbeInfo> describeFile(const MediaDescriber& describer, const QString& path)
{
    const Description description = describeMedia(describer, {path}).value(path);
    return probeInfoFrom(path, description.run, description.by);
}
