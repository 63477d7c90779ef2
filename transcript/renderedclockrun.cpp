#include "transcript/renderedclockrun.h"

#include "base/platform.h"
#include "base/processpool.h"
#include "base/workerpool.h"
#include "clips/probereader.h"

#include <QFileInfo>
#include <QTimer>

namespace {

const QString kDescribe = QStringLiteral("describe");
const QString kLength = QStringLiteral("length");

} // namespace

RenderedClockRun::RenderedClockRun(QObject* parent) : QObject(parent) {}

RenderedClockRun::~RenderedClockRun() { cancel(QStringLiteral("the retime was closed")); }

void RenderedClockRun::start(const QString& path, const MediaDescriber& describer)
{
    cancel(QStringLiteral("another file was given"));
    path_ = path;
    file_ = programPath(currentPlatform(), QFileInfo(path).absoluteFilePath());
    describer_ = describer;
    info_ = ProbeInfo();
    running_ = true;
    Q_EMIT progress(0, 2);
    const auto byFFprobe = [this] {
        // A run cancelled before this came starts nothing.
        if (!running_)
            return;
        ProcessOptions options;
        options.timeoutMs = describer_.timeoutMs;
        programs_ = std::make_unique<ProcessPool>(
            QVector<ProcessPool::Job>{{kDescribe, describer_.ffprobe, probeArguments(file_), options}}, 1);
        connect(programs_.get(), &ProcessPool::arrived, this,
                [this] { described(programs_->take(kDescribe), QStringLiteral("FFprobe")); });
    };
    if (describer_.prober.isEmpty()) {
        // From the event loop, like every other end: `finished` never comes inside `start`.
        QTimer::singleShot(0, this, byFFprobe);
        return;
    }
    prober_ = std::make_unique<WorkerPool>(describer_.prober, QVector<WorkerPool::Request>{{kDescribe, probeRequest(file_)}}, 1,
                                           describer_.timeoutMs);
    connect(prober_.get(), &WorkerPool::unavailable, this, [this, byFFprobe] {
        prober_.release()->deleteLater();
        byFFprobe();
    });
    connect(prober_.get(), &WorkerPool::arrived, this, [this, byFFprobe] {
        const ProcessResult run = prober_->take(kDescribe);
        prober_.release()->deleteLater();
        if (ffprobeRetries(run))
            byFFprobe();
        else
            described(run, QString::fromLatin1(kProberName));
    });
}

void RenderedClockRun::described(const ProcessResult& run, const QString& by)
{
    if (!running_)
        return;
    auto info = probeInfoFrom(file_, run, by);
    if (!info)
        return end({RunOutcome::failed(info.error()), {}, {}});
    info_ = info.value();
    Q_EMIT progress(1, 2);
    if (!lengthFromPackets(info_))
        return lengthRead(ProcessResult());
    ProcessOptions options;
    options.timeoutMs = describer_.timeoutMs;
    // Described by FFprobe: its pool is in the middle of saying so.
    if (programs_)
        programs_.release()->deleteLater();
    programs_ = std::make_unique<ProcessPool>(
        QVector<ProcessPool::Job>{{kLength, describer_.ffprobe, packetLengthArguments(file_), options}}, 1);
    connect(programs_.get(), &ProcessPool::arrived, this, [this] { lengthRead(programs_->take(kLength)); });
}

void RenderedClockRun::lengthRead(const ProcessResult& run)
{
    if (lengthFromPackets(info_)) {
        if (const auto taken = takePacketLength(info_, run, path_); !taken)
            return end({RunOutcome::failed(taken.error()), {}, {}});
    }
    const auto clock = renderedClock(info_, path_);
    if (!clock)
        return end({RunOutcome::failed(clock.error()), {}, {}});
    end({RunOutcome::finished(), clock.value(), {}});
}

void RenderedClockRun::cancel(const QString& why)
{
    if (!running_)
        return;
    // Not inside a pool's own signal: the programs are killed now.
    prober_.reset();
    programs_.reset();
    end({RunOutcome::cancelled(why), {}, {}});
}

void RenderedClockRun::end(RenderedClockResult result)
{
    result.media = path_;
    running_ = false;
    // Killing the pools kills their programs; one whose signal is being handled goes from the
    // event loop.
    if (prober_)
        prober_.release()->deleteLater();
    if (programs_)
        programs_.release()->deleteLater();
    Q_EMIT progress(2, 2);
    Q_EMIT finished(result);
}
