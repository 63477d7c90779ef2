#pragma once

#include "base/result.h"
#include "clips/clipitem.h"
#include "render/ffmpegcommand.h"
#include "render/progress.h"

#include "base/asyncprocess.h"

#include <QObject>
#include <QTimer>

#include <functional>

// Renders one clip with one FFmpeg process: a render run keeps one of these for each clip it
// renders at once, starts a clip on it (`start`) and hears of its end (`clipFinished`).
class ClipRender : public QObject {
    Q_OBJECT
public:
    using Builder = std::function<Result<RenderCommand>(const ClipItem&)>;

    explicit ClipRender(QObject* parent = nullptr);
    // A clip still rendering is ended and its partial file removed.
    ~ClipRender() override;

    // FFmpeg that prints nothing for this long has hung: it is ended and its clip fails.
    int stallLimitMs = 5 * 60 * 1000;

    // Debug log lines.
    std::function<void(const QString&)> log = [](const QString&) {};

    bool running() const { return process_.running(); }
    // From a clip's start until its end has been reported (a failure before FFmpeg ran included).
    bool busy() const { return busy_; }
    // The clip started last.
    const ClipItem& current() const { return clip_; }

    enum class Start { Started, FolderFailed };
    // Builds the clip's command and starts FFmpeg. A clip whose command cannot be built, or whose
    // FFmpeg cannot start, ends as a failed clip. When its output folder cannot be made nothing
    // starts; `failedFolder` names it.
    Start start(const ClipItem& clip, const QString& ffmpeg, const Builder& build);
    QString failedFolder() const { return failedFolder_; }

    // Ends the running FFmpeg at once and removes its partial output; `clipStopped` follows
    // before this returns. Nothing further starts.
    void stop();

Q_SIGNALS:
    void started(const ClipItem& clip, const QString& commandText);
    // Each complete line of FFmpeg's output.
    void line(const QString& text);
    // FFmpeg writes to a hidden partial file beside the output, which becomes the output only
    // when FFmpeg succeeded and the file, decoded, covers the clip; otherwise it is removed, so an
    // earlier good file is never lost. `silence` names the channels of a file rendered silent
    // ("channels 1+2; their sound is on channel 5"), empty for one with sound.
    void clipFinished(const ClipItem& clip, bool ok, const QString& lastError, const QString& silence);
    void clipStopped(const ClipItem& clip);

private:
    void finishClip(const ClipItem& clip, bool ok, const QString& why, const QString& silence = QString());
    void takeOutput(const QString& chunk);
    void processEnded(const ProcessResult& result);
    // After FFmpeg: the partial file decoded and measured, then for a silent one the recording's
    // channels; then the file is put in place or removed.
    void startMeasure(ProcessOptions options, const QStringList& arguments);
    void measured(const ProcessResult& result);
    void soundLookedFor(const ProcessResult& result);
    void placeOutput(const QString& silence);
    void failLater(const QString& why);
    void takeLine(const QString& text);

    ClipItem clip_;
    AsyncProcess process_;
    QString ffmpeg_;
    LineSplitter lines_;
    QString lastError_;
    QString failedFolder_;
    QString outputPath_;
    QString partialPath_;
    RenderCommand command_;
    enum class Phase { Rendering, Measuring, LookingForSound };
    Phase phase_ = Phase::Rendering;
    QString output_; // a measuring run's whole output
    QString silence_;
    QTimer* stallTimer_;
    bool stopping_ = false;
    bool stalled_ = false;
    bool busy_ = false;
};
