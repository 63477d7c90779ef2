// Feeds arbitrary bytes to the iXML reader: broken XML must fail cleanly, never crash, and
// whatever it accepts must hold only plausible track numbers.
#include "clips/ixmlreader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto info = parseIxml(QByteArray(reinterpret_cast<const char*>(data), int(size)));
    if (info.ok()) {
        for (const TrackName& track : info->recorder.tracknames) {
            if (track.channel <= 0 || track.channel > 4096)
                __builtin_trap();
        }
    }
    return 0;
}
