#pragma once

#include "clips/clipitem.h"
#include "render/ffmpegcommand.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

// What a clip whose output is kept says when it fails.
extern const char* const kNotMadeByTollamere;

// The outputs of a run that exist already and were not made by Tollamere (they lack its render
// tags, or FFprobe cannot read them): a recording T1.mp3 beside T1.wav, any other file. A run
// replaces them only when told to; files it rendered earlier it replaces as ever.
// `cancelled`, asked while the outputs are described, ends the look at once.
QStringList foreignOutputs(const QVector<ClipItem>& clips, const RenderSettings& settings,
                           const std::function<bool()>& cancelled = {});

// The outputs of a run that exist already: whether a look at them is needed at all.
bool anyOutputExists(const QVector<ClipItem>& clips, const RenderSettings& settings);

// The question the window asks about them: replace them, or leave them and skip their clips.
QString foreignOutputsQuestion(const QStringList& outputs);
