// Feeds arbitrary bytes to the LTC decoder as 16-bit samples at 16 kHz, where three frames fit in
// a few kilobytes: any signal must give a start at a rate a list reads, or none, never a crash or
// a read outside the buffer.
#include "ltc/ltcdecode.h"

#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<float> samples(size / 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        int16_t v = 0;
        std::memcpy(&v, data + 2 * i, 2);
        samples[i] = float(v) / 32768.0f;
    }
    QString unsupported;
    const auto start = findLtcStart(samples, 16000, &unsupported);
    static const QStringList kRates = {"23.976", "24", "25", "29.97", "29.97d", "30"};
    if (start && (!kRates.contains(start->rate.text()) || start->samples < 0 || !unsupported.isEmpty()))
        __builtin_trap();
    return 0;
}
