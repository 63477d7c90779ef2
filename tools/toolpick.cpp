/*
 * Runs a picked FFmpeg and its neighbouring FFprobe side by side and, when the later one ends,
 * looks for a typical phrase in each error output and emits both verdicts in one signal.
 */
#include "tools/toolpick.h"

ToolPick::ToolPick(QObject* parent) : QObject(parent) {}

void ToolPick::start(Platform platform, const QString& ffmpeg, int timeoutMs)
{
    outcome_ = PickOutcome();
    outcome_.ffprobePath = ffprobeBeside(platform, ffmpeg);
    const QString paths[2] = {ffmpeg, outcome_.ffprobePath};
    ProcessOptions options;
    options.timeoutMs = timeoutMs;
    waiting_ = 2;
    for (int i = 0; i < 2; ++i) {
        quarantine(platform, paths[i]);
        // A slot of `finished` may call start again from inside the old run's signal, so that run
        // is deleted later, not here.
        if (runs_[i])
            runs_[i].release()->deleteLater();
        runs_[i] = std::make_unique<AsyncProcess>();
        connect(runs_[i].get(), &AsyncProcess::finished, this, [this, i](const ProcessResult& run) {
            answers_[i] = run;
            if (--waiting_ > 0)
                return;
            outcome_.ffmpegFound = pickAnswer(answers_[0]).contains(QLatin1String("Hyper fast"));
            outcome_.ffprobeFound = pickAnswer(answers_[1]).contains(QLatin1String("multimedia streams analyzer"));
            Q_EMIT finished(outcome_);
        });
        runs_[i]->start(paths[i], {"-hide_banner"}, options, false);
    }
}
