#pragma once

#include "base/fileidentity.h"
#include "clips/clipitem.h"
#include "render/ffmpegcommand.h"

#include <QString>
#include <QVector>

#include <optional>

extern const char* const kTestModeNotice;
extern const char* const kNoClipsLoaded;

// The clips a run renders, in list order: every shown clip not yet rendered.
QVector<ClipItem> runClips(const QVector<ClipItem>& todolist);

// Why the run cannot start: no channel ticked, or a list rate the output has no rate for (the
// clips named).
std::optional<QString> renderRefusal(const QVector<ClipItem>& clips, const RenderSettings& settings, const QString& fontPath);

// Clips of the run that would write the same file, with the advice to keep subfolders.
std::optional<QString> outputClashes(const QVector<ClipItem>& clips, const RenderSettings& settings);

// Clips of the run whose output would land on a source file of the run (a clip or a member of
// its group), naming both; the names are compared as the file system resolves them.
std::optional<QString> outputsOnSources(const QVector<ClipItem>& clips, const RenderSettings& settings);
