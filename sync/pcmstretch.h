#pragma once

#include "base/result.h"
#include "clips/clipitem.h"

#include <QVector>

#include <functional>
#include <optional>
#include <vector>

// A stretch of a single-file PCM recording (WAV, broadcast wave, RF64) read by libsndfile, as
// `extractMono` gives it: its ticked channels summed, rumble under 120 Hz taken off, and brought
// to the comparing rate by a band-limiting resampler. Reading costs what reading the file does;
// FFmpeg is not started. Nothing where the file is not such a recording (compressed sound, a
// split set, a camera file): FFmpeg decodes those.
std::optional<Result<std::vector<float>>> readPcmMono(const ClipItem& clip, const QVector<bool>& patch, bool reversed,
                                                      double fromSeconds, double seconds,
                                                      const std::function<bool()>& cancelled = {});
