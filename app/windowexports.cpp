// The window's exports and the retime: the clip list, the timeline and a retimed transcript,
// each saved where the user chooses, never over a file without asking.
#include "app/mywindow.h"

#include "base/fileidentity.h"
#include "base/wholefile.h"
#include "cliplist/clipexport.h"
#include "timeline/conformplan.h"
#include "timeline/timelineformat.h"
#include "transcript/renderedclockrun.h"
#include "transcript/retime.h"
#include "ui_mainwindow.h"

#include <QDir>
#include <QFileInfo>

#include <utility>

const char* const kChooseRateInSetup = "Choose the list's rate in the Setup menu first.";

namespace {

QString replaceQuestion(const QString& path) { return QStringLiteral("%1 exists.\nReplace it?").arg(path); }

} // namespace

QString Mywindow::chooseSavePath(const QString& caption, const QString& askTitle, const QString& suggested,
                                 const QString& filters, QString* filter, const QStringList& reads)
{
    const QString chosen = dialogs_->saveFile(this, caption, suggested, filters, filter);
    if (chosen.isEmpty())
        return QString();
    const QString path = withFilterSuffix(chosen, *filter);
    // A source is never replaced, by its own name or through a link: no answer to a question
    // about a link's name should lose a recording.
    if (const auto refusal = overwritesInputRefusal(path, reads, ctx_.platform())) {
        warnuser(*refusal);
        return QString();
    }
    if (QFileInfo::exists(path) && !dialogs_->ask(this, replaceQuestion(path), askTitle, false))
        return QString();
    return path;
}

QStringList Mywindow::listSources() const
{
    QStringList paths;
    for (const ClipItem& clip : todolist.clips()) {
        paths << clip.fullpath;
        for (const ClipItem& member : clip.children)
            paths << member.fullpath;
    }
    return paths;
}

void Mywindow::exportClipList()
{
    if (const auto refusal = exportRefusal(todolist.clips()))
        return warnuser(refusal->message);
    QString filter;
    // Named after the source folder, in the output folder.
    const QString source = QFileInfo(prefs.get(setting::lastinputloc)).fileName();
    const QString suggested = QDir(prefs.get(setting::lastloc))
                                  .filePath((source.isEmpty() ? QStringLiteral("clips") : source) + QStringLiteral(".csv"));
    const QString path = chooseSavePath(QStringLiteral("Export clip list"), QStringLiteral("Export clip list"), suggested,
                                        dialogFilters(kClipListFormats), &filter, listSources());
    if (path.isEmpty())
        return;
    const ClipListFormat* format = formatOfFile(kClipListFormats, path);
    const auto bytes
        = ::exportClipList(todolist.clips(), todolist.rate(), format ? format->format : ExportFormat::Csv, todolist.pairs());
    if (!bytes)
        return warnuser(withRateAdvice(bytes.failure(), QString::fromLatin1(kChooseRateInSetup)));
    const auto written = writeWholeFile(path, bytes.value());
    if (!written)
        return warnuser(written.error());
    info(QStringLiteral("Clip list exported to %1").arg(path));
}

void Mywindow::exportTimeline()
{
    if (const auto refusal = exportRefusal(todolist.clips()))
        return warnuser(refusal->message);
    if (pairing() || scanning() || conforming())
        return;
    // A timeline is of the synced clips: a list never paired is paired first.
    if (!todolist.paired()) {
        afterPairing_ = &Mywindow::exportTimeline;
        pairSound();
        return;
    }
    QString filter;
    const TimelineSettings settings = timelineSettingsFrom(prefs, prefs.get(setting::lastinputloc));
    const QString suggested = QDir(prefs.get(setting::lastloc)).filePath(settings.name + QStringLiteral(".fcpxml"));
    const QString path = chooseSavePath(QStringLiteral("Export timeline"), QStringLiteral("Export timeline"), suggested,
                                        dialogFilters(kTimelineFormats), &filter, listSources());
    if (path.isEmpty())
        return;
    const TimelineFileFormat* chosen = formatOfFile(kTimelineFormats, path);
    if (!chosen)
        chosen = formatOfFile(kTimelineFormats, withFilterSuffix(QStringLiteral("timeline"), filter));
    const TimelineFormat format = chosen ? chosen->format : TimelineFormat::Fcpxml;
    TimelineSettings asked = settings;
    if (prefs.get(setting::conformSound))
        asked.conformFolder = conformFolderBeside(path);
    const auto timeline = buildTimeline(todolist.clips(), todolist.pairs(), asked);
    if (!timeline)
        return warnuser(withRateAdvice(timeline.failure(), QString::fromLatin1(kChooseRateInSetup)));
    PendingTimeline pending{timeline.value(), path, format};
    if (timeline->conformCopies.isEmpty())
        return writeExportedTimeline(pending);
    // The copies first: a timeline never links a copy that is not there.
    pendingTimeline_ = pending;
    info(QStringLiteral("Conforming drifting sound…"));
    conform_.start(timeline->conformCopies, prefs.get(setting::FFmpeg));
    lockOptions();
}

void Mywindow::conformEnded(const RunOutcome& outcome)
{
    lockOptions();
    const auto pending = std::exchange(pendingTimeline_, std::nullopt);
    if (!pending)
        return;
    if (outcome.isCancelled())
        return info(QStringLiteral("Timeline export cancelled"));
    if (!outcome.isFinished()) {
        info(QString());
        return warnuser(outcome.reason());
    }
    writeExportedTimeline(*pending);
}

void Mywindow::writeExportedTimeline(const PendingTimeline& pending)
{
    const auto written = writeWholeFile(pending.path, writeTimeline(pending.timeline, pending.format));
    if (!written)
        return warnuser(written.error());
    info(QStringLiteral("Timeline exported to %1").arg(pending.path));
    QStringList notices;
    if (!pending.timeline.conformCopies.isEmpty())
        notices << conformedNotice(pending.timeline.conformCopies);
    if (const auto notice = leftOutNotice(pending.timeline))
        notices << *notice;
    if (!notices.isEmpty())
        warnuser(notices.join(QStringLiteral("\n\n")));
}

void Mywindow::retimeTranscript()
{
    if (retiming())
        return;
    const QString transcript = dialogs_->pickFile(this, QStringLiteral("Pick the transcript:"), prefs.get(setting::lastloc),
                                                  QLatin1String(kTranscriptFilter));
    if (transcript.isEmpty())
        return;
    const QString folder = QFileInfo(transcript).path();
    const QString media = dialogs_->pickFile(this, QStringLiteral("Pick the rendered file it was made from:"), folder,
                                             QLatin1String(kRenderedFileFilter));
    if (media.isEmpty())
        return;
    const auto text = readTranscriptFile(transcript);
    if (!text)
        return warnuser(text.error());
    retimeText_ = text.value();
    retimeSource_ = transcript;
    // The rendered file is described as the scan describes clips, off the window's thread.
    info(QStringLiteral("Reading the timecode of %1…").arg(QFileInfo(media).fileName()));
    retime_.start(media, {probeWorkerIn(ctx_.programDir()), prefs.get(setting::FFprobe)});
    lockOptions();
}

void Mywindow::retimeRead(const RenderedClockResult& read)
{
    lockOptions();
    const QString transcript = std::exchange(retimeSource_, QString());
    const QByteArray text = std::exchange(retimeText_, QByteArray());
    if (read.outcome.isCancelled())
        return info(QStringLiteral("Retime cancelled"));
    if (!read.outcome.isFinished()) {
        info(QString());
        return warnuser(read.outcome.reason());
    }
    QString filter;
    // Beside the transcript under a name of its own: never the transcript itself.
    const QFileInfo original(transcript);
    const QString folder = original.path();
    const QString suggested = QDir(folder).filePath(original.completeBaseName() + QStringLiteral(".source.") + original.suffix());
    const QString path
        = chooseSavePath(QStringLiteral("Save the retimed transcript"), QStringLiteral("Retime transcript"), suggested,
                         dialogFilters(kRetimeFormats), &filter, listSources() + QStringList{transcript, read.media});
    if (path.isEmpty())
        return;
    const RetimeFileFormat* chosen = formatOfFile(kRetimeFormats, path);
    if (!chosen)
        chosen = formatOfFile(kRetimeFormats, withFilterSuffix(QStringLiteral("cues"), filter));
    const RetimeFormat format = chosen ? chosen->format : RetimeFormat::Srt;
    const auto retimed = ::retimeTranscript(text, read.clock, format);
    if (!retimed)
        return warnuser(QStringLiteral("%1: %2").arg(transcript, retimed.error()));
    const auto written = writeWholeFile(path, retimed.value());
    if (!written)
        return warnuser(written.error());
    info(QStringLiteral("Transcript retimed to %1").arg(path));
}
