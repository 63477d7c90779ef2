/*
 * Converts one value, given as a timecode, a frame count, seconds or samples, into a Timecode at a
 * given rate and prints it as frames, text and seconds. The options are first gathered as plain
 * text, then checked for combinations that make no sense, and only then turned into numbers.
 * Whichever form was given, the result passes through the same Timecode, so the three output lines
 * are the same for each. Failures to convert give 2, like a bad call, since all input comes from
 * the command line.
 */
#include "cli/tccommand.h"

#include "base/numbertext.h"
#include "cli/commandline.h"
#include "timecode/timecode.h"

#include <optional>

namespace {

const char* const kUsage
    = "usage: tollamere-cli tc --rate RATE (TIMECODE | --frames N | --seconds S | --samples N [--samrate R])";

} // namespace

int runTcCommand(const QStringList& args, QTextStream& out, QTextStream& err)
{
    CommandLine line(
        QStringLiteral("tc"), QString::fromLatin1(kUsage),
        QStringLiteral("Converts between a timecode text, a frame count, seconds and a sample count at a frame rate."));
    line.add({QStringLiteral("rate"), QStringLiteral("Frame rate: 23.976, 24, 25, 29.97, 29.97d, 30, ... (\"d\": drop-frame)."),
              QStringLiteral("RATE")});
    line.add({QStringLiteral("frames"), QStringLiteral("A frame count."), QStringLiteral("N")});
    line.add({QStringLiteral("seconds"), QStringLiteral("Seconds of real time."), QStringLiteral("S")});
    line.add({QStringLiteral("samples"), QStringLiteral("A sample count."), QStringLiteral("N")});
    line.add({QStringLiteral("samrate"), QStringLiteral("The sample rate of --samples (default 48000)."), QStringLiteral("R")});
    if (const auto code = line.parse(args, out, err))
        return *code;

    // Kept as optional texts so that an option given with an empty value still counts as given,
    // and is refused later as not being a number.
    std::optional<QString> rate, timecode, frames, seconds, samples, samrate;
    for (const CommandLine::Given& given : line.given()) {
        // Picks the variable this option fills. The last case takes whatever is left, which is
        // --samrate for the options declared above; a new option needs a case of its own or its
        // value would end up there.
        std::optional<QString>* target = given.name == QLatin1String("rate") ? &rate
            : given.name == QLatin1String("frames")                          ? &frames
            : given.name == QLatin1String("seconds")                         ? &seconds
            : given.name == QLatin1String("samples")                         ? &samples
                                                                             : &samrate;
        if (target->has_value())
            return line.complain(err, QStringLiteral("--") + given.name + QStringLiteral(" is given twice"));
        *target = given.value;
    }
    const QStringList positional = line.positional();
    if (positional.size() > 1)
        return line.complain(err, QStringLiteral("more than one timecode given"));
    if (!positional.isEmpty())
        timecode = positional.first();

    if (!rate)
        return line.complain(err, QStringLiteral("--rate is required"));
    // Each one present adds 1. A timecode together with --frames makes 2 and is refused, as is 0
    // when nothing is given to convert.
    const int sources = int(timecode.has_value()) + int(frames.has_value()) + int(seconds.has_value()) + int(samples.has_value());
    if (sources != 1)
        return line.complain(err, QStringLiteral("give exactly one of TIMECODE, --frames, --seconds, --samples"));
    // The sample rate is read only when converting samples, so with another source it would be
    // ignored without a word.
    if (samrate && !samples)
        return line.complain(err, QStringLiteral("--samrate goes with --samples"));

    const auto frameRate = FrameRate::fromText(*rate);
    if (!frameRate) {
        err << "tollamere-cli tc: " << frameRate.error() << "\n";
        return 2;
    }
    bool ok = true;
    // Starts as a failure; exactly one branch below replaces it, as the count above has shown that
    // one source is present.
    Result<Timecode> tc = Failure{};
    if (timecode) {
        tc = Timecode::fromLabel(frameRate.value(), *timecode);
    } else if (frames) {
        // Refuses "1.5", an empty text and numbers beyond 64 bits. A negative count does parse and
        // is left to fromFrames to judge.
        const qint64 n = frames->toLongLong(&ok);
        if (!ok)
            return line.complain(err, QStringLiteral("--frames takes a whole number, not \"%1\"").arg(*frames));
        tc = Timecode::fromFrames(frameRate.value(), n);
    } else if (seconds) {
        const double s = seconds->toDouble(&ok);
        if (!ok)
            return line.complain(err, QStringLiteral("--seconds takes a number, not \"%1\"").arg(*seconds));
        tc = Timecode::fromSeconds(frameRate.value(), s);
    } else {
        const qint64 n = samples->toLongLong(&ok);
        if (!ok)
            return line.complain(err, QStringLiteral("--samples takes a whole number, not \"%1\"").arg(*samples));
        // Stands unless --samrate is given. At this rate, 96000 samples are 2 seconds.
        int r = 48000;
        if (samrate) {
            r = samrate->toInt(&ok);
            if (!ok)
                return line.complain(err, QStringLiteral("--samrate takes a whole number, not \"%1\"").arg(*samrate));
        }
        tc = Timecode::fromSamples(frameRate.value(), n, r);
    }

    // Catches values that are well formed but that the conversion did not accept. The result must
    // not be read before this check.
    if (!tc) {
        err << "tollamere-cli tc: " << tc.error() << "\n";
        return 2;
    }
    out << "frames: " << tc->frames() << "\n"
        << "text: " << tc->text() << "\n"
        << "secs: " << shortestText(tc->secs()) << "\n";
    return 0;
}
