#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

// A rendered file is looked at before it is called done: its sound decoded whole, for how long it
// runs and how loud it gets at its loudest. A file short of its clip is no transcription of it;
// one that is silent throughout is kept, but said.

// Sound quieter than this throughout counts as silence (digital silence reads as none at all).
constexpr double kSilenceBelowDb = -60;

// What decoding a file's first sound stream found.
struct SoundMeasure {
    double seconds = 0;
    // The loudest sample, in dB below full scale; none for digital silence.
    std::optional<double> peakDb;
    bool silent() const { return !peakDb || *peakDb < kSilenceBelowDb; }
};

// FFmpeg's arguments (after the program) that decode a file's first sound stream and measure it.
QStringList soundMeasureArguments(const QString& file);
// Reads what those arguments printed; none when FFmpeg named no measure (no sound stream).
std::optional<SoundMeasure> readSoundMeasure(const QString& output);

// Why a file that plays `made` seconds is not a render of a clip `expected` seconds long, one
// frame (`frameSeconds`) of slack allowed; nothing when it covers the clip.
std::optional<QString> shortOutputReason(double made, double expected, double frameSeconds);

// FFmpeg's arguments that measure each channel's loudest sample of a file's first sound stream,
// over `seconds` from `fromSeconds`.
QStringList channelPeakArguments(const QString& file, double fromSeconds, double seconds);
// Each channel's loudest sample in dB (none for digital silence), channel 1 first.
QVector<std::optional<double>> readChannelPeaks(const QString& output);
// "channels 5 and 6": the channels among `peaks` that hold sound, counted from 1; empty for none.
QString channelsWithSound(const QVector<std::optional<double>>& peaks);
