#pragma once

#include "base/result.h"
#include "clips/clipitem.h"
#include "render/progress.h"
#include "render/rendercommand.h"

#include "base/asyncprocess.h"

#include <QObject>
#include <QTimer>

#include <functional>

// Renders the clips of a run one FFmpeg process at a time. The front end starts each clip
// (`startNext`) and hears of its end (`clipFinished`); every clip of the run is rendered once,
// whatever happens to the clip list meanwhile.
class RenderQueue : public QObject {
    Q_OBJECT
public:
    using Builder = std::function<Result<RenderCommand>(const ClipItem&)>;

    explicit RenderQueue(QObject* parent = nullptr);
    // A clip still rendering is ended and its partial file removed.
    ~RenderQueue() override;

    // FFmpeg that prints nothing for this long has hung: it is ended and its clip fails.
    int stallLimitMs = 5 * 60 * 1000;

    // Debug log lines.
    std::function<void(const QString&)> log = [](const QString&) {};

    void load(const QVector<ClipItem>& clips);
    bool hasNext() const { return next_ < clips_.size(); }
    bool running() const { return process_.running(); }
    // From a clip's start until its end has been reported (a failure before FFmpeg ran included).
    bool busy() const { return busy_; }
    int total() const { return int(clips_.size()); }
    const ClipItem& current() const { return clips_[current_]; }

    enum class Start { Started, FolderFailed };
    // Builds the next clip's command from the settings of this moment and starts FFmpeg. A clip
    // whose command cannot be built, or whose FFmpeg cannot start, ends as a failed clip. When
    // its output folder cannot be made nothing starts; `failedFolder` names it.
    Start startNext(const QString& ffmpeg, const Builder& build);
    QString failedFolder() const { return failedFolder_; }

    // Ends the running FFmpeg at once and removes its partial output; `clipStopped` follows
    // before this returns. Nothing further starts.
    void stop();

Q_SIGNALS:
    void started(const ClipItem& clip, const QString& commandText);
    // Each complete line of FFmpeg's output.
    void line(const QString& text);
    // FFmpeg writes to a hidden partial file beside the output, which becomes the output only
    // when FFmpeg succeeded; otherwise it is removed, so an earlier good file is never lost.
    void clipFinished(const ClipItem& clip, bool ok, const QString& lastError);
    void clipStopped(const ClipItem& clip);

private:
    void finishClip(const ClipItem& clip, bool ok, const QString& why);
    void takeOutput(const QString& chunk);
    void processEnded(const ProcessResult& result);
    void failLater(const QString& why);
    void takeLine(const QString& text);

    QVector<ClipItem> clips_;
    int next_ = 0;
    int current_ = -1;
    AsyncProcess process_;
    QString ffmpeg_;
    LineSplitter lines_;
    QString lastError_;
    QString failedFolder_;
    QString outputPath_;
    QString partialPath_;
    QTimer* stallTimer_;
    bool stopping_ = false;
    bool stalled_ = false;
    bool busy_ = false;
};
