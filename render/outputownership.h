#pragma once

#include "clips/clipitem.h"
#include "render/ffmpegcommand.h"

#include <QString>
#include <QStringList>
#include <QVector>

// What a clip whose output is kept says when it fails.
extern const char* const kNotMadeByTollamere;

// The outputs of a run that exist already and were not made by Tollamere (they lack its render
// tags, or FFprobe cannot read them): a recording T1.mp3 beside T1.wav, any other file. A run
// replaces them only when told to; files it rendered earlier it replaces as ever.
QStringList foreignOutputs(const QVector<ClipItem>& clips, const RenderSettings& settings);

// The question the window asks about them: replace them, or leave them and skip their clips.
QString foreignOutputsQuestion(const QStringList& outputs);
