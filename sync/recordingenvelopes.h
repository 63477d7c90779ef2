#pragma once

#include "clips/clipitem.h"
#include "sync/soundsync.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <map>
#include <vector>

// A sound's loudness every 5 ms: what a clip without timecode is first looked for in, over whole
// recordings, before its sound is compared sample by sample around the few places that fit.
constexpr int kEnvelopeRate = 200;
std::vector<float> envelopeOf(const std::vector<float>& sound);

// The envelopes of a run's recordings, each decoded once, a stretch at a time, and shared by
// every clip looked for in it.
class RecordingEnvelopes {
public:
    RecordingEnvelopes(const SyncSettings& settings, const SyncControl& control, QStringList& problems);
    // Nothing when the recording cannot be decoded (the problem is noted once) or the run was
    // cancelled.
    const std::vector<float>* of(const ClipItem& sound);

private:
    const SyncSettings& settings_;
    const SyncControl& control_;
    QStringList& problems_;
    std::map<QString, std::vector<float>> envelopes_;
    QSet<QString> failed_;
};
