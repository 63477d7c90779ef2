#include "cli/tccommand.h"

#include "base/numbertext.h"
#include "timecode/timecode.h"

#include <optional>

namespace {

const char* const kUsage =
    "usage: tollamere-cli tc --rate RATE (TIMECODE | --frames N | --seconds S | --samples N [--samrate R])";

int usageError(QTextStream& err, const QString& why)
{
    err << "tollamere-cli tc: " << why << "\n" << kUsage << "\n";
    return 2;
}

} // namespace

int runTcCommand(const QStringList& args, QTextStream& out, QTextStream& err)
{
    std::optional<QString> rate, timecode, frames, seconds, samples, samrate;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        std::optional<QString>* target = nullptr;
        if (arg == QLatin1String("--rate"))
            target = &rate;
        else if (arg == QLatin1String("--frames"))
            target = &frames;
        else if (arg == QLatin1String("--seconds"))
            target = &seconds;
        else if (arg == QLatin1String("--samples"))
            target = &samples;
        else if (arg == QLatin1String("--samrate"))
            target = &samrate;

        if (target) {
            if (i + 1 >= args.size())
                return usageError(err, arg + QStringLiteral(" needs a value"));
            if (target->has_value())
                return usageError(err, arg + QStringLiteral(" is given twice"));
            *target = args[++i];
        } else if (arg.startsWith(QLatin1String("--"))) {
            return usageError(err, QStringLiteral("unknown option ") + arg);
        } else if (timecode) {
            return usageError(err, QStringLiteral("more than one timecode given"));
        } else {
            timecode = arg;
        }
    }

    if (!rate)
        return usageError(err, QStringLiteral("--rate is required"));
    const int sources = int(timecode.has_value()) + int(frames.has_value()) + int(seconds.has_value())
        + int(samples.has_value());
    if (sources != 1)
        return usageError(err, QStringLiteral("give exactly one of TIMECODE, --frames, --seconds, --samples"));
    if (samrate && !samples)
        return usageError(err, QStringLiteral("--samrate goes with --samples"));

    bool ok = true;
    Result<Timecode> tc = Failure{};
    if (timecode) {
        tc = Timecode::fromText(*rate, *timecode);
    } else if (frames) {
        const qint64 n = frames->toLongLong(&ok);
        if (!ok)
            return usageError(err, QStringLiteral("--frames takes a whole number, not \"%1\"").arg(*frames));
        tc = Timecode::fromFrames(*rate, n);
    } else if (seconds) {
        const double s = seconds->toDouble(&ok);
        if (!ok)
            return usageError(err, QStringLiteral("--seconds takes a number, not \"%1\"").arg(*seconds));
        tc = Timecode::fromSeconds(*rate, s);
    } else {
        const qint64 n = samples->toLongLong(&ok);
        if (!ok)
            return usageError(err, QStringLiteral("--samples takes a whole number, not \"%1\"").arg(*samples));
        int r = 48000;
        if (samrate) {
            r = samrate->toInt(&ok);
            if (!ok)
                return usageError(err, QStringLiteral("--samrate takes a whole number, not \"%1\"").arg(*samrate));
        }
        tc = Timecode::fromSamples(*rate, n, r);
    }

    if (!tc) {
        err << "tollamere-cli tc: " << tc.error() << "\n";
        return 2;
    }
    out << "frames: " << tc->frames() << "\n"
        << "text: " << tc->text() << "\n"
        << "secs: " << shortestText(tc->secs()) << "\n";
    return 0;
}
