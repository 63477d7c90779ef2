// Feeds arbitrary text to the FFprobe JSON reader: any answer must give a description or a
// clear failure.
#include "clips/probereader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto info = parseProbeJson(QByteArray(reinterpret_cast<const char*>(data), int(size)));
    if (!info.ok() && info.error().isEmpty())
        __builtin_trap();
    return 0;
}
