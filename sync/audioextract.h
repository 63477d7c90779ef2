#pragma once

#include "base/result.h"
#include "clips/clipitem.h"

#include <QString>
#include <QVector>

#include <functional>
#include <vector>

// The rate sound is compared at: speech and the sounds of a set are well within 4 kHz.
constexpr int kCompareRate = 8000;

// A stretch of a clip's sound as one channel at the comparing rate, band-limited and without its
// rumble: the channels ticked in `patch` mixed (a recording's). A PCM recording is read directly
// (`readPcmMono`); anything else FFmpeg decodes into a private temporary folder. `fromSeconds`
// and `seconds` are in the clip's own time. `cancelled` is asked while it is read: true ends it
// (the failure's kind is then Refused).
Result<std::vector<float>> extractMono(const QString& ffmpeg, const ClipItem& clip, const QVector<bool>& patch, bool reversed,
                                       double fromSeconds, double seconds, const std::function<bool()>& cancelled = {});
// The same through FFmpeg, whatever the file.
Result<std::vector<float>> ffmpegMono(const QString& ffmpeg, const ClipItem& clip, const QVector<bool>& patch, bool reversed,
                                      double fromSeconds, double seconds, const std::function<bool()>& cancelled = {});

// Every channel of a clip ticked: a camera's microphones mixed.
QVector<bool> allChannels(const ClipItem& clip);

// A recording's stretch as `extractMono` gives it from the ticked channels; where those are
// silent there (the dialogue on a lav the mix left out), from the channels not ticked, named in
// `otherChannels` ("channels 3+4+5").
struct HeardSound {
    std::vector<float> samples;
    QString otherChannels;
    bool silent = false; // every channel it has is silent there
};
Result<HeardSound> extractHeard(const QString& ffmpeg, const ClipItem& clip, const QVector<bool>& patch, bool reversed,
                                double fromSeconds, double seconds, const std::function<bool()>& cancelled = {});
