// Feeds arbitrary bytes to the transcript reader as SubRip and as WebVTT: malformed cues must fail
// with a message, and every cue it accepts must end no earlier than it starts.
#include "transcript/cues.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), int(size));
    for (CueFormat format : {CueFormat::Srt, CueFormat::Vtt}) {
        const auto cues = readCues(text, format);
        if (!cues.ok()) {
            if (cues.error().isEmpty())
                __builtin_trap();
            continue;
        }
        for (const Cue& cue : cues.value()) {
            if (cue.endMs < cue.startMs || cue.startMs < 0)
                __builtin_trap();
        }
    }
    return 0;
}
