// Feeds arbitrary bytes, as a file, to the program and transport stream reader: any bytes must
// give an answer whose streams all start and last, or none (the full search's turn).
#include "probeworker/mpegstreams.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const int file = memfd_create("stream", 0);
    if (file < 0 || ftruncate(file, 0) != 0 || pwrite(file, data, size, 0) != ssize_t(size))
        return 0;
    const std::string path = "/proc/self/fd/" + std::to_string(file);
    const std::optional<MpegStreams> read = readMpegStreams(path.c_str());
    if (!read)
        return 0;
    const AVFormatContext* context = read->context.get();
    if (context->nb_streams == 0 || context->duration <= 0)
        __builtin_trap();
    for (unsigned i = 0; i < context->nb_streams; ++i)
        if (context->streams[i]->start_time == AV_NOPTS_VALUE || context->streams[i]->duration <= 0)
            __builtin_trap();
    return 0;
}
