#pragma once

#include "base/processrunner.h"
#include "base/result.h"
#include "cliplist/scan.h"
#include "clips/clipitem.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ProcessPool;
class WorkerPool;
struct LtcFinding;

// One scan, the same for the window and the command line: collects the media files among the
// names, analyses them (FFprobe several at a time), takes their starts from IRIG or LTC where
// asked (extractions several at a time, LTC decoded on a worker thread), and orders and groups the
// list. Clips are taken in list order, so the list, its order and its warnings are those of a
// serial scan. A run of the common shape (`start`, `cancel`, `progress`, `finished`): everything
// arrives through signals; nothing waits, so the front end's event loop keeps turning and a quit
// or a new scan can come at any moment.
class ScanRun : public QObject {
    Q_OBJECT
public:
    explicit ScanRun(QObject* parent = nullptr);
    // A scan still running is cancelled; a decode in flight is let finish first.
    ~ScanRun() override;

    // Stand-ins for the real analysis of one file and the real IRIG recovery (path, channel,
    // offset), for tests; the real ones when unset.
    std::function<Result<ClipItem>(const QString& path)> analyseClip;
    std::function<std::optional<double>(const QString& path, int chan, double offset)> recoverIrigStart;

    // Starts a scan; one still running is cancelled first. `finished` always follows, from the
    // event loop, even for a scan refused at once.
    void start(const QStringList& names, const ScanSettings& settings);
    // Ends the scan now: its outside programs are killed, their temporary folders removed, and
    // `finished` (Cancelled, with the reason) has come when this returns.
    void cancel(const QString& why);
    bool running() const { return running_; }

Q_SIGNALS:
    void info(const QString& text);
    // The folder the scan's sources lie in, absolute, for the next folder dialog.
    void sourceFolder(const QString& folder);
    // Each clip in list order, as it is taken; `index` is its place in the list so far.
    void clipAppended(const ClipItem& clip, int index);
    // Files done of all the files found.
    void progress(int done, int total);
    // The new clip list (ordered and grouped once loaded) and the warnings to show after it.
    void finished(const ScanResult& result);

private:
    void probeWithFFprobe(const QStringList& paths);
    bool probeArrived(const QString& path) const;
    // A file's description once it has come; none when the prober failed on the file, which
    // then goes to FFprobe (and after a few such files, every file not described yet).
    std::optional<Description> takeDescription(const QString& path);
    enum class Phase { Analysing, Searching, Finishing };

    void advance();
    bool analyseNext();
    bool searchNext();
    void startSearches();
    void startDecoding(const QString& key, int clipIndex);
    void decoded(quint64 generation, const LtcFinding& found);
    void append(const ClipItem& clip);
    void fileDone();
    void finishSoon();
    void finish();
    void release();

    ScanSettings settings_;
    ScanResult result_;
    QStringList paths_;
    QVector<ClipItem> analysed_;
    Phase phase_ = Phase::Analysing;
    int next_ = 0; // the next path to analyse, then the next analysed clip to search
    int done_ = 0;
    // Where the clip being searched stands: its IRIG start taken, its LTC decode under way or done.
    ClipItem current_;
    bool irigTaken_ = false;
    bool decoding_ = false;
    bool ltcTaken_ = false;
    QString irigProblem_;
    QString ltcProblem_;

    struct Extractions;
    std::unique_ptr<ProcessPool> probes_;
    std::unique_ptr<WorkerPool> workers_;
    // The prober's failures so far, and its run for each file handed to FFprobe after it, said
    // should FFprobe not run at all.
    int proberFailures_ = 0;
    QHash<QString, ProcessResult> proberFailed_;
    std::unique_ptr<ProcessPool> extractionPool_;
    std::unique_ptr<Extractions> extractions_;
    QThreadPool decoders_;
    QTimer step_;
    quint64 generation_ = 0;
    bool running_ = false;
};
