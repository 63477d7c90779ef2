// Feeds arbitrary bytes to the WAV header reader: it must fail cleanly, never crash or read
// outside the buffer.
#include "clips/wavreader.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QBuffer buffer;
    buffer.setData(reinterpret_cast<const char*>(data), int(size));
    buffer.open(QIODevice::ReadOnly);
    const auto info = parseWav(buffer);
    if (info.ok() && (info->numchan <= 0 || info->samrate <= 0))
        __builtin_trap();
    return 0;
}
