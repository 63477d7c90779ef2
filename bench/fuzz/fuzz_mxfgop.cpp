// Feeds arbitrary bytes to the readers of time codes kept in a file's first bytes: the MXF header
// metadata and the MPEG-2 group-of-pictures headers. Any bytes must give a label or none.
#include "clips/goptimecode.h"
#include "clips/mxftimecode.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    const MxfTimecodes mxf = mxfTimecodes(bytes);
    // Whatever is read is a label of four two-digit fields.
    for (const auto& label : {mxf.material, mxf.source, gopTimecode(bytes)})
        if (label && label->size() < 11)
            __builtin_trap();
    return 0;
}
