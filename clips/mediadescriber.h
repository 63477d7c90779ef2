#pragma once

#include "base/processrunner.h"
#include "base/result.h"
#include "clips/probereader.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

// Who describes a media file in FFprobe's JSON: the scan's own prober (tollamere-probe, installed
// beside the programs) where there is one, FFprobe where there is none or where the prober fails
// on the file.
struct MediaDescriber {
    QString prober;
    QString ffprobe;
    // How long a file may take to be described, in all: a file the prober hangs on is not
    // given to FFprobe to hang on again.
    int timeoutMs = 30000;
};

// The prober's program name, as messages name it.
extern const char* const kProberName;

// The prober in a program folder, or empty text.
QString probeWorkerIn(const QString& programDir);

// A file's description and who made it ("tollamere-probe" or "FFprobe"), for its messages.
struct Description {
    ProcessResult run;
    QString by;
};

// Whether a prober's answer is one: a JSON object (a description, or why the file cannot be
// read). A prober that died, hung, or answered anything else did not describe the file.
bool proberAnswered(const ProcessResult& run);
// Whether FFprobe is to describe a file the prober did not: not one the prober hung on, which has
// had its time (FFprobe would wait on it as long again).
bool ffprobeRetries(const ProcessResult& proberRun);

// The files' descriptions by path: the prober run once for all of them (a file a line), then
// FFprobe for each file it did not describe.
// FFprobe for each file it did not describe. `cancelled`, asked while they run, kills them.
QHash<QString, Description> describeMedia(const MediaDescriber& describer, const QStringList& paths,
                                          const std::function<bool()>& cancelled = {});
Result<ProbeInfo> describeFile(const MediaDescriber& describer, const QString& path);
