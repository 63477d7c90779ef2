#pragma once

#include "base/runoutcome.h"
#include "clips/clipitem.h"
#include "render/cliprender.h"
#include "render/ffmpegcommand.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

extern const char* const kFolderFailed;

// Why a run does not start; the front end shows the message, and may act on the reason.
struct RunRefusal {
    enum class Reason { IrigRate, PatchShortfall, NoClips, Unrenderable, NoFolder, OutputClash, OutputOnSource };
    Reason reason;
    QString message;
};

// How a run ended.
struct RenderSummary {
    int total = 0; // clips the run set out to render
    int rendered = 0;
    QStringList failures; // "name: why", one a failed clip
    QString failedFolder; // the output folder that could not be made (outcome Failed); the run stopped there
    // Cancelled: stopped by the user (or a signal) before its end.
    RunOutcome outcome = RunOutcome::finished();
    QStringList notRendered; // names of the clips a stopped run did not render
    // Clips rendered from a recording that did not cover them: "name: why", one a clip; the
    // file has the clip's length, with silence where the recording had no sound.
    QStringList uncovered;
    // Clips left out as the user chose: "name: why", one a clip.
    QStringList skipped;
    // Clips with fewer channels than the ticked ones, rendered from those they have: "name: the
    // mix", one a clip.
    QStringList fromAvailable;
    // Clips rendered silent (digital silence, or below -60 dBFS throughout) from the channels they
    // were mixed from: "name, channels 1+2; their sound is on channel 5", one a clip.
    QStringList silent;

    // The status line when a run was stopped: "stopped" and how many clips were rendered.
    QString stoppedText() const;

    // The status line at the end of a run: "all done", or how many failed.
    QString statusText() const;
    // The warning that names the failed clips, when some failed.
    std::optional<QString> failureReport() const;
    // The notice that names the clips whose recording did not cover them, when there are some.
    std::optional<QString> uncoveredReport() const;
    // The notice that names the clips rendered from the channels they have, when there are some.
    std::optional<QString> availableReport() const;
    // The warning that names the clips rendered silent, when there are some.
    std::optional<QString> silenceReport() const;
};

// One render run, the same for the window and the command line: the checks before it, then
// FFmpeg for every shown clip in list order, and a summary. A run of the common shape (`start`,
// `cancel`, `progress`, `finished`) with a clip's start, output, progress and end on top. The
// front ends connect to the signals and show what they say.
class RenderRun : public QObject {
    Q_OBJECT
public:
    explicit RenderRun(QObject* parent = nullptr);

    // Debug log lines.
    std::function<void(const QString&)> log = [](const QString&) {};

    // The checks before the output folder is chosen, in their order: IRIG at a rate it cannot
    // carry, a ticked channel some clip lacks, no clips, clips that cannot be rendered. The test
    // mode notice goes to `notice` and stops nothing.
    static std::optional<RunRefusal> checkClips(const QVector<ClipItem>& todolist, const RenderSettings& settings, bool huntirig,
                                                const QString& fontPath, const std::function<void(const QString&)>& notice);
    // The checks once the output folder is known: no output may land on a source of the run (the
    // names compared after links, "." and ".." are resolved, and case where the system ignores
    // it), and no two clips may write the same file.
    static std::optional<RunRefusal> checkOutputs(const QVector<ClipItem>& todolist, const RenderSettings& settings);

    // Renders every shown clip of the list not yet rendered, in list order, up to `jobs` FFmpeg
    // processes at a time, every clip with the settings of this moment: options changed during
    // the run hold from the next run on. The list itself stays its owner's: the front end takes
    // each finished clip (and its hidden group members) off it.
    void start(const QVector<ClipItem>& todolist, const RenderSettings& settings, const QString& fontPath, int jobs = 1);
    bool running() const { return running_; }
    // The clips being rendered now, in the order they started.
    QVector<ClipItem> renderingNow() const;

    // Ends the clips being rendered, removes their partial files and ends the run; the summary
    // names the clips not rendered. `finished` has come when this returns.
    void cancel(const QString& why);
    // Takes clips off the part of the run not yet started (rows deleted during the run).
    void withdraw(const QStringList& fullpaths);
    // While held, the clips being rendered go on and no new one starts (a question about
    // stopping is open); releasing starts clips for every idle worker.
    void hold(bool held);

Q_SIGNALS:
    void clipStarted(const ClipItem& clip, const QString& commandText);
    // Each line of FFmpeg's output, and the position the progress lines report: seconds done and
    // the fraction of the clip's render (of 15 seconds in test mode).
    void outputLine(const ClipItem& clip, const QString& line);
    void clipProgress(const ClipItem& clip, double secondsDone, double fraction);
    // A clip's end: Done, Failed (with the reason) or Stopped.
    void clipFinished(const ClipItem& clip, RenderState state, const QString& why);
    // Clips ended (rendered or failed) of the clips the run set out to render.
    void progress(int done, int total);
    void finished(const RenderSummary& summary);

private:
    // Each worker renders one clip at a time: a queue loaded with a single clip.
    void startNext(ClipRender* worker);
    // Why a clip ends before it starts (skipped as the user chose, or failed for its channels),
    // or nothing.
    std::optional<std::pair<RenderState, QString>> leftOut(const ClipItem& clip) const;
    // Gives each idle worker a clip while clips wait, then ends the run if nothing is left.
    void startIdleWorkers();
    void takeLine(ClipRender* worker, const QString& line);
    void clipEnded(const ClipItem& clip, bool ok, const QString& why, const QString& silence);
    void endIfIdle();
    void finishStopped(const QString& why);

    std::vector<std::unique_ptr<ClipRender>> workers_;
    // The run's clips' names in list order, which its reports keep.
    QStringList order_;
    QVector<ClipItem> pending_;
    bool stopping_ = false;
    bool held_ = false;
    RenderSettings settings_;
    QString fontPath_;
    RenderSummary summary_;
    bool running_ = false;
    // Output folders already rid of partial files killed runs left.
    QSet<QString> cleanedFolders_;
};
