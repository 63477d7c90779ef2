#include "sync/recordingenvelopes.h"

#include "sync/audioextract.h"

#include <cmath>

std::vector<float> envelopeOf(const std::vector<float>& sound)
{
    constexpr size_t kBlock = kCompareRate / kEnvelopeRate;
    std::vector<float> envelope;
    envelope.reserve(sound.size() / kBlock + 1);
    // Only full blocks count; leftover samples at the end are dropped.
    for (size_t at = 0; at + kBlock <= sound.size(); at += kBlock) {
        double squares = 0;
        for (size_t i = at; i < at + kBlock; ++i)
            squares += double(sound[i]) * sound[i];
        // The root mean square of the block: samples all at 0.5 or -0.5 give 0.5.
        envelope.push_back(float(std::sqrt(squares / kBlock)));
    }
    return envelope;
}

RecordingEnvelopes::RecordingEnvelopes(const SyncSettings& settings, const SyncControl& control)
    : settings_(settings), control_(control)
{
}

const std::vector<float>* RecordingEnvelopes::of(const ClipItem& sound)
{
    Entry* entry = nullptr;
    {
        const std::lock_guard<std::mutex> locked(guard_);
        std::unique_ptr<Entry>& known = envelopes_[sound.fullpath];
        if (!known)
            known = std::make_unique<Entry>();
        entry = known.get();
    }
    std::call_once(entry->decoded, [&] { entry->envelope = decode(sound); });
    return entry->envelope ? &*entry->envelope : nullptr;
}

QStringList RecordingEnvelopes::problems() const
{
    const std::lock_guard<std::mutex> locked(guard_);
    return problems_;
}

std::optional<std::vector<float>> RecordingEnvelopes::decode(const ClipItem& sound)
{
    std::vector<float> envelope;
    // A stretch at a time, so memory holds one stretch of full-rate sound however long the take.
    for (double from = 0; from < sound.lengthSeconds; from += settings_.stretchSeconds) {
        const double length = std::min(settings_.stretchSeconds, sound.lengthSeconds - from);
        const auto stretch = extractHeard(settings_.ffmpeg, sound, settings_.patchlist, settings_.reversedpatch, from, length,
                                          control_.cancelled);
        if (!stretch) {
            if (stretch.errorKind() != FailureKind::Refused) {
                const std::lock_guard<std::mutex> locked(guard_);
                problems_ << stretch.error();
            }
            return std::nullopt;
        }
        const std::vector<float> part = envelopeOf(stretch->samples);
        envelope.insert(envelope.end(), part.begin(), part.end());
    }
    return envelope;
}
