#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// FFmpeg's output arrives in chunks that may end inside a line; progress lines end with a
// carriage return, messages with a line feed. Complete lines come out, the tail waits.
class LineSplitter {
public:
    QStringList push(const QString& chunk);
    // What is left when the output ends.
    QString rest() const { return tail_; }

private:
    QString tail_;
};

// The status text for a line of FFmpeg output: "Working on " and the clip's name, then each word
// holding "time" or "speed". Nothing for a line that is no progress line.
std::optional<QString> progressText(const QString& line, const QString& clipName);

// The position a progress line reports ("time=00:01:05.43"), in seconds.
std::optional<double> progressSeconds(const QString& line);

bool isProgressLine(const QString& line);
