#include "timecode/timecode.h"

#include <QRegularExpression>

#include <cmath>

namespace {

// Halves go to the even neighbour, as everywhere in the system (12.5 gives 12).
double roundEven(double x) { return std::nearbyint(x); }

// Division in C++ cuts toward zero, which would put negative counts one step too high: -1 / 25 is
// 0, but the floor is -1. The divisor must not be zero.
qint64 floorDiv(qint64 a, qint64 b)
{
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// With a positive divisor the result is never negative: -1 modulo 25 is 24, so a count just before
// midnight wraps to the end of the day.
qint64 floorMod(qint64 a, qint64 b) { return a - floorDiv(a, b) * b; }

// Beyond this many frames (about 3,000 years at 120 fps) arithmetic could overflow; such values
// come only from broken input.
constexpr double kMaxFrames = 1e13;

const QRegularExpression& wholeNumber()
{
    // Nine digits keep every sum of fields far from overflow.
    static const QRegularExpression re(QStringLiteral("^[+-]?[0-9]{1,9}$"));
    return re;
}

} // namespace

// The number of labels skipped in a dropping minute: 29.97 x 0.066666 is 1.998, rounded to 2, and
// 59.94 gives 4. Zero for other counting makes the correction in textToFrames vanish.
Timecode::Timecode(const FrameRate& rate)
    : rate_(rate), dropCount_(rate.isDropFrame() ? static_cast<int>(roundEven(rate.value() * 0.066666)) : 0)
{
}

Result<Timecode> Timecode::withRate(const FrameRate& rate)
{
    // Below one frame a second nothing can be counted (and every division would fail); "same as
    // source" is no rate at all.
    if (rate.nominal() < 1)
        return Failure{FailureKind::OutOfRange, QStringLiteral("frame rate \"%1\" is too low").arg(rate.text())};
    return Timecode(rate);
}

QString Timecode::framerate() const
{
    QString text = rate_.text();
    return text.remove(QLatin1Char('d'), Qt::CaseInsensitive);
}

// Real seconds are first stretched to timecode seconds: 3600 s at 29.97 is 3596.4036, times 30
// gives frame 107892. The caller must have bounded the value, as the cast has no check of its own.
qint64 Timecode::secondsToFrames(double seconds) const
{
    const double real = seconds / (rate_.isThousandOne() ? 1.001 : 1.0);
    return static_cast<qint64>(roundEven(real * rate_.nominal()));
}

// Counts every label as if none were skipped, then takes off the skipped ones. Not const, because
// a fraction in the text also sets fractionFrame_, which later decides how text() prints.
Result<qint64> Timecode::textToFrames(const QString& timecode)
{
    QString normalised = timecode;
    normalised.replace(QLatin1Char(';'), QLatin1Char(':')).replace(QLatin1Char('.'), QLatin1Char(':'));
    const QStringList pieces = normalised.split(QLatin1Char(':'));
    if (pieces.size() < 4)
        return Failure{FailureKind::Invalid, QStringLiteral("timecode \"%1\" does not have four fields").arg(timecode)};
    qint64 field[4];
    for (int i = 0; i < 4; ++i) {
        if (!wholeNumber().match(pieces[i]).hasMatch())
            return Failure{FailureKind::Invalid,
                           QStringLiteral("timecode \"%1\" has a field that is not a whole number").arg(timecode)};
        field[i] = pieces[i].toLongLong();
    }

    const QStringList atPoint = timecode.split(QLatin1Char('.'));
    if (atPoint.size() == 2) {
        const QString digits = atPoint[1];
        static const QRegularExpression onlyDigits(QStringLiteral("^[0-9]+$"));
        // The field test above lets a sign through, which has no meaning after a decimal point.
        if (!onlyDigits.match(digits).hasMatch())
            return Failure{FailureKind::Invalid,
                           QStringLiteral("timecode \"%1\" has a fraction that is not a number").arg(timecode)};
        fractionFrame_ = true;
        const double fraction = (QStringLiteral("0.") + digits).toDouble();
        field[3] = static_cast<qint64>(roundEven(fraction * rate_.value()));
    }

    const qint64 n = rate_.nominal();
    const qint64 m = 60 * field[0] + field[1];
    // Every minute skips dropCount_ labels except each tenth. At 29.97 drop-frame "00:01:00;02" is
    // 1802 - 2 = 1800, and "00:10:00;00" is 18000 - 2 x 9 = 17982.
    return n * 3600 * field[0] + n * 60 * field[1] + n * field[2] + field[3] - dropCount_ * (m - floorDiv(m, 10));
}

qint64 Timecode::dayLength() const
{
    // A 1000/1001 rate without drop-frame still labels every frame of a nominal day, so it
    // wraps there; the real-time day would wrap 23:58:34:00 at 23.976 back to zero.
    if (rate_.isThousandOne() && !rate_.isDropFrame())
        return qint64(rate_.nominal()) * 86400;
    // At 29.97 drop-frame an hour is 107892 frames and the day 2589408.
    return 24 * static_cast<qint64>(roundEven(rate_.value() * 3600));
}

Result<Timecode> Timecode::fromText(const FrameRate& rate, const QString& timecode)
{
    auto made = withRate(rate);
    if (!made)
        return made;
    Timecode tc = made.value();
    // An empty text is frame 0, not a failure.
    if (timecode.isEmpty())
        return tc;
    const auto frames = tc.textToFrames(timecode);
    if (!frames)
        return frames.failure();
    // As a frame count is refused beyond this, so is a text that counts to it: every timecode
    // made can be made again from its frames.
    if (std::fabs(double(frames.value())) > kMaxFrames)
        return Failure{FailureKind::OutOfRange, QStringLiteral("timecode \"%1\" is out of range").arg(timecode)};
    tc.frames_ = frames.value();
    return tc;
}

// Parses through fromText first, then looks at the fields again, because the count alone no longer
// shows that "00:61:00:00" was typed. The second split can rely on four numeric pieces being
// there.
Result<Timecode> Timecode::fromLabel(const FrameRate& rate, const QString& timecode)
{
    auto tc = fromText(rate, timecode);
    if (!tc || timecode.isEmpty())
        return tc;
    QString normalised = timecode;
    normalised.replace(QLatin1Char(';'), QLatin1Char(':')).replace(QLatin1Char('.'), QLatin1Char(':'));
    const QStringList pieces = normalised.split(QLatin1Char(':'));
    const qint64 limits[] = {23, 59, 59, qint64(tc->rate_.nominal()) - 1};
    const char* const names[] = {"hours", "minutes", "seconds", "frames"};
    // A fraction of a second stands where the frames would.
    const int fields = tc->fractionFrame_ ? 3 : 4;
    for (int i = 0; i < fields; ++i) {
        const qint64 value = pieces[i].toLongLong();
        if (value < 0 || value > limits[i])
            return Failure{
                FailureKind::OutOfRange,
                QStringLiteral("timecode \"%1\": its %2 must be 0 to %3").arg(timecode, QLatin1String(names[i])).arg(limits[i])};
    }
    return tc;
}

Result<Timecode> Timecode::fromFrames(const FrameRate& rate, qint64 frames)
{
    auto made = withRate(rate);
    if (!made)
        return made;
    // Taken as a double before the absolute value, since the lowest qint64 has no positive
    // counterpart.
    if (std::fabs(double(frames)) > kMaxFrames)
        return Failure{FailureKind::OutOfRange, QStringLiteral("frame count %1 is out of range").arg(frames)};
    made.value().frames_ = frames;
    return made;
}

Result<Timecode> Timecode::fromSeconds(const FrameRate& rate, double seconds)
{
    auto made = withRate(rate);
    if (!made)
        return made;
    // Checked before the conversion, because casting a NaN, an infinity or an oversized double to
    // an integer is undefined.
    if (!std::isfinite(seconds) || std::fabs(seconds) * rate.nominal() > kMaxFrames)
        return Failure{FailureKind::OutOfRange, QStringLiteral("%1 seconds is out of range").arg(seconds)};
    made.value().frames_ = made->secondsToFrames(seconds);
    return made;
}

// Rounds to the nearest frame, unlike frameInProgress: at 48000 Hz and 25 a frame is 1920 samples,
// so sample 1919 gives frame 1 here and frame 0 there.
Result<Timecode> Timecode::fromSamples(const FrameRate& rate, qint64 samples, int samrate)
{
    if (samrate == 0)
        return Failure{FailureKind::Invalid, QStringLiteral("a sample count needs a sample rate other than 0")};
    return fromSeconds(rate, double(samples) / samrate);
}

Result<Timecode> Timecode::frameInProgress(const FrameRate& rate, qint64 samples, int samrate)
{
    if (samrate <= 0)
        return Failure{FailureKind::Invalid, QStringLiteral("a sample count needs a sample rate above 0")};
    auto made = withRate(rate);
    if (!made)
        return made;
    if (std::fabs(double(samples)) / samrate * rate.nominal() > kMaxFrames)
        return Failure{FailureKind::OutOfRange, QStringLiteral("%1 samples is out of range").arg(samples)};
    // frames = (samples + 1/2) x nominal x 1000 / (samrate x (1000 or 1001)), floored.
    const __int128 num = (__int128(samples) * 2 + 1) * rate.nominal() * 1000;
    const __int128 den = __int128(samrate) * 2 * (rate.isThousandOne() ? 1001 : 1000);
    __int128 q = num / den;
    // The division cuts toward zero and the denominator is positive, so a negative inexact
    // quotient needs one more step down: sample -1 is in frame -1.
    if (num % den != 0 && num < 0)
        --q;
    made.value().frames_ = qint64(q);
    return made;
}

Result<Timecode> Timecode::frameInProgress(const FrameRate& rate, double seconds)
{
    auto made = withRate(rate);
    if (!made)
        return made;
    if (!std::isfinite(seconds) || std::fabs(seconds) * rate.nominal() > kMaxFrames)
        return Failure{FailureKind::OutOfRange, QStringLiteral("%1 seconds is out of range").arg(seconds)};
    const double frameLength = (rate.isThousandOne() ? 1.001 : 1.0) / rate.nominal();
    // The half microsecond covers times rounded to whole microseconds. Frame 2 at 29.97 starts at
    // 0.0667333 s; written as 0.066733 it would otherwise floor to frame 1.
    made.value().frames_ = static_cast<qint64>(std::floor((seconds + 5e-7) / frameLength));
    return made;
}

Result<Timecode> Timecode::atRate(const FrameRate& rate) const
{
    auto made = withRate(rate);
    if (!made)
        return made;
    // A frame lasts (1000 or 1001) / (1000 x nominal) seconds; the 1000s cancel out.
    const qint64 ownLength = rate_.isThousandOne() ? 1001 : 1000;
    const qint64 newLength = rate.isThousandOne() ? 1001 : 1000;
    // Frames times own length over new length, cross-multiplied to stay in whole numbers: 30
    // frames at 29.97 last 1.001 s, and 30 x 1001 x 25 / (30 x 1000) floors to 25. The result does
    // not inherit the fraction form.
    made.value().frames_ = floorDiv(frames_ * ownLength * rate.nominal(), qint64(rate_.nominal()) * newLength);
    return made;
}

double Timecode::secs() const
{
    // One multiplication and one division: the nearest double to the exact value, so that
    // 107892 frames at 29.97 give 3599.9964 and not 3599.9963999999995.
    if (rate_.isThousandOne())
        return double(frames_ * 1001) / (double(rate_.nominal()) * 1000.0);
    return double(frames_) / double(rate_.nominal());
}

Timecode::Fields Timecode::fields() const
{
    // Wrapping comes first, so a negative count shows as a time late in the day.
    qint64 n = floorMod(frames_, dayLength());
    if (rate_.isDropFrame()) {
        const qint64 d = dropCount_;
        const qint64 tenMinutes = static_cast<qint64>(roundEven(rate_.value() * 600));
        // At 29.97 a dropping minute holds 1800 - 2 = 1798 frames and ten minutes hold 17982, as
        // the first of the ten keeps all its labels.
        const qint64 droppingMinute = static_cast<qint64>(roundEven(rate_.value())) * 60 - d;
        const qint64 q = floorDiv(n, tenMinutes);
        const qint64 r = floorMod(n, tenMinutes);
        // Puts the skipped labels back, so that plain division by the nominal rate gives the
        // fields. Each full ten minutes skipped nine times: frame 17982 becomes 18000, which is
        // 00:10:00;00.
        n += d * 9 * q;
        // Subtracting d allows for the longer first minute: frame 1799 stays 00:00:59;29, and
        // frame 1800 becomes 1802, 00:01:00;02. Without the test, frames 0 and 1 would floor to -1
        // and lose two labels.
        if (r > d)
            n += d * floorDiv(r - d, droppingMinute);
    }
    const qint64 nom = rate_.nominal();
    Fields f;
    f.frame = floorMod(n, nom);
    f.seconds = floorMod(floorDiv(n, nom), 60);
    f.minutes = floorMod(floorDiv(floorDiv(n, nom), 60), 60);
    f.hours = floorDiv(n, nom * 3600);
    return f;
}

QString Timecode::text() const
{
    const Fields f = fields();
    const auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    if (fractionFrame_) {
        const double fraction = std::nearbyint(double(f.frame) / rate_.nominal() * 1000.0) / 1000.0;
        return two(f.hours) + QLatin1Char(':') + two(f.minutes) + QLatin1Char(':')
            + QStringLiteral("%1").arg(double(f.seconds) + fraction, 6, 'f', 3, QLatin1Char('0'));
    }
    // Written digit by digit into one string: every row of a long list shows several.
    QString out(11, QLatin1Char(':'));
    QChar* at = out.data();
    const auto put = [](QChar* where, qint64 v) {
        if (v < 0 || v > 99) {
            return false;
        }
        where[0] = QLatin1Char(char('0' + v / 10));
        where[1] = QLatin1Char(char('0' + v % 10));
        return true;
    };
    if (!put(at, f.hours) || !put(at + 3, f.minutes) || !put(at + 6, f.seconds) || !put(at + 9, f.frame))
        return two(f.hours) + QLatin1Char(':') + two(f.minutes) + QLatin1Char(':') + two(f.seconds)
            + (rate_.isDropFrame() ? QLatin1Char(';') : QLatin1Char(':')) + two(f.frame);
    if (rate_.isDropFrame())
        at[8] = QLatin1Char(';');
    return out;
}
