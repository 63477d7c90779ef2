#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

#include <deque>
#include <optional>
#include <utility>

// Symbol of a pulse of the given length in milliseconds (more than 1): '0' for 2 to 4 ms,
// '1' for 5 to 7 ms, 'R' (position marker) from 8 ms on.
QChar ptype(int milliseconds);

// A segment's value: each bit times the weight of its position. More than 12 bits count 0.
int get_int_by_binary(const QString& segment);

// Decodes an IRIG-B time code from samples taken at 8000 Hz, pushed in blocks of 8 (1 ms). A block
// is high when its level is above halfway between the loudest and quietest block of the last
// second, so silence before the code or a low level does not hide it. The
// first whole frame, between two double markers, that is plausible (its marker layout, fields in
// range) and confirmed by the next frame one second later gives the result; the partial frame at
// the start is skipped, and so is every frame the next one does not confirm.
class IrigDecoder {
public:
    // Feeds one block; true once a frame has been decoded (later blocks are ignored).
    bool addBlock(const double* samples, int count);

    bool done() const { return result_.has_value(); }
    // The IRIG time at the first sample pushed, in seconds (day of the year included).
    std::optional<double> result() const { return result_; }

private:
    struct Frame {
        double time; // IRIG seconds, day of the year included
        double start; // where the frame began, in seconds from the first sample
    };
    void handle(QChar symbol);
    std::optional<double> frameTime() const;

    // The loudest and the quietest block of the last second, each kept as a falling or rising
    // queue of (block, level): the decision level lies halfway between them.
    std::deque<std::pair<qint64, double>> highs_;
    std::deque<std::pair<qint64, double>> lows_;
    qint64 blocks_ = 0;
    int pulse_ = 0;
    double pulseOnset_ = 0;
    QString bits_;
    QStringList segments_;
    QChar previous_;
    double frameStart_ = 0;
    std::optional<Frame> pending_;
    std::optional<double> result_;
};
