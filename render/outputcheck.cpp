#include "render/outputcheck.h"

#include <QRegularExpression>

#include <cmath>

namespace {

// astats resamples nothing; at a known rate its sample count is the decoded length.
constexpr int kMeasureRate = 48000;

std::optional<double> decibels(const QString& text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

} // namespace

QStringList soundMeasureArguments(const QString& file)
{
    return {"-hide_banner",
            "-nostats",
            "-i",
            file,
            "-map",
            "0:a:0",
            "-af",
            QStringLiteral("aformat=sample_rates=%1,astats=measure_perchannel=none:measure_overall=Peak_level+Number_of_samples")
                .arg(kMeasureRate),
            "-f",
            "null",
            "-"};
}

std::optional<SoundMeasure> readSoundMeasure(const QString& output)
{
    static const QRegularExpression peak(QStringLiteral("\\] Peak level dB: (\\S+)"));
    static const QRegularExpression samples(QStringLiteral("\\] Number of samples: (\\d+)"));
    const auto peakFound = peak.match(output);
    const auto samplesFound = samples.match(output);
    if (!peakFound.hasMatch() || !samplesFound.hasMatch())
        return std::nullopt;
    SoundMeasure measure;
    measure.seconds = samplesFound.captured(1).toDouble() / kMeasureRate;
    measure.peakDb = decibels(peakFound.captured(1));
    return measure;
}

std::optional<QString> shortOutputReason(double made, double expected, double frameSeconds)
{
    if (made + frameSeconds >= expected)
        return std::nullopt;
    return QStringLiteral("the file made is %1 s long, the clip %2 s")
        .arg(QString::number(made, 'f', 2), QString::number(expected, 'f', 2));
}

QStringList channelPeakArguments(const QString& file, double fromSeconds, double seconds)
{
    return {"-hide_banner",
            "-nostats",
            "-ss",
            QString::number(std::max(0.0, fromSeconds), 'f', 6),
            "-t",
            QString::number(seconds, 'f', 6),
            "-i",
            file,
            "-map",
            "0:a:0",
            "-af",
            QStringLiteral("astats=measure_perchannel=Peak_level:measure_overall=none"),
            "-f",
            "null",
            "-"};
}

QVector<std::optional<double>> readChannelPeaks(const QString& output)
{
    static const QRegularExpression channel(QStringLiteral("\\] Channel: (\\d+)\\s*\\n[^\\n]*\\] Peak level dB: (\\S+)"));
    QVector<std::optional<double>> peaks;
    auto found = channel.globalMatch(output);
    while (found.hasNext()) {
        const auto match = found.next();
        const int number = match.captured(1).toInt();
        if (number < 1 || number > 4096)
            continue;
        if (peaks.size() < number)
            peaks.resize(number);
        peaks[number - 1] = decibels(match.captured(2));
    }
    return peaks;
}

QString channelsWithSound(const QVector<std::optional<double>>& peaks)
{
    QStringList heard;
    for (int i = 0; i < peaks.size(); ++i) {
        if (peaks[i] && *peaks[i] >= kSilenceBelowDb)
            heard << QString::number(i + 1);
    }
    if (heard.isEmpty())
        return QString();
    const QString last = heard.takeLast();
    return heard.isEmpty() ? QStringLiteral("channel ") + last
                           : QStringLiteral("channels ") + heard.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}
