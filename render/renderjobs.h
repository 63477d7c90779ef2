#pragma once

#include <QString>
#include <QStringList>

// The choices of "Parallel renders", as the settings store them.
const QStringList& parallelRenderChoices();

// How many FFmpeg processes a run keeps going: the setting's number, or for "Automatic" as many
// as the machine has cores for audio files, and one for movies, whose encoder already uses every
// core (bench/render_bench.sh measures both). An unknown setting counts as "Automatic".
int renderJobs(const QString& setting, bool videoOutput, int cores);
