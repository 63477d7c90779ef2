// Feeds arbitrary text to the timecode reader: a rate text, a line break, a timecode text. Any
// input must give a timecode whose every form can be asked for, or a clear failure.
#include "timecode/timecode.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString input = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    const QString rate = input.section(QLatin1Char('\n'), 0, 0);
    const QString text = input.section(QLatin1Char('\n'), 1);
    const auto frameRate = FrameRate::fromText(rate);
    if (!frameRate.ok()) {
        if (frameRate.error().isEmpty())
            __builtin_trap();
        return 0;
    }
    const auto tc = Timecode::fromText(*frameRate, text);
    if (!tc.ok()) {
        if (tc.error().isEmpty())
            __builtin_trap();
        return 0;
    }
    const Timecode::Fields f = tc->fields();
    if (f.frame < 0 || f.seconds < 0 || f.seconds > 59 || f.minutes < 0 || f.minutes > 59)
        __builtin_trap();
    (void)tc->text();
    (void)tc->secs();
    // The frame count reads back to the same label (the fraction-of-second form aside).
    const auto again = Timecode::fromFrames(*frameRate, tc->frames());
    if (!text.contains(QLatin1Char('.')) && (!again.ok() || again->text() != tc->text()))
        __builtin_trap();
    return 0;
}
