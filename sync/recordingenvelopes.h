#pragma once

#include "clips/clipitem.h"
#include "sync/soundsync.h"

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// A sound's loudness every 5 ms: what a clip without timecode is first looked for in, over whole
// recordings, before its sound is compared sample by sample around the few places that fit.
constexpr int kEnvelopeRate = 200;
std::vector<float> envelopeOf(const std::vector<float>& sound);

// The envelopes of a run's recordings, each decoded once, a stretch at a time, and shared by
// every clip looked for in it. Clips may be looked for side by side: a recording asked for by
// several at once is decoded by the first, the others wait for it.
class RecordingEnvelopes {
public:
    RecordingEnvelopes(const SyncSettings& settings, const SyncControl& control);
    // Nothing when the recording cannot be decoded (the problem is noted once) or the run was
    // cancelled.
    const std::vector<float>* of(const ClipItem& sound);
    // The recordings that could not be decoded, and why.
    QStringList problems() const;

private:
    struct Entry {
        std::once_flag decoded;
        std::optional<std::vector<float>> envelope;
    };
    std::optional<std::vector<float>> decode(const ClipItem& sound);

    const SyncSettings& settings_;
    const SyncControl& control_;
    mutable std::mutex guard_;
    std::map<QString, std::unique_ptr<Entry>> envelopes_;
    QStringList problems_;
};
