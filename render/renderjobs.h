#pragma once

#include <QString>
#include <QStringList>

// The choices of "Parallel renders", as the settings store them.
const QStringList& parallelRenderChoices();

// How many FFmpeg processes a run keeps going: the setting's number, or for "Automatic" as many as
// the machine has cores. bench/render_bench.sh measured both kinds on two cores: audio files at
// -j 2 take 0.53 of the serial time, movies 0.93 (x264 threads do not fill the cores alone), so
// movies too run one per core. An unknown setting counts as "Automatic".
int renderJobs(const QString& setting, int cores);
