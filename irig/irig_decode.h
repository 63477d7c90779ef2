#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

#include <deque>
#include <optional>
#include <utility>
#include <vector>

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
// the start is skipped, and so is every frame the next one does not confirm. The length of the
// code's second is measured over the frames read (up to eight seconds from the first), so a
// generator running a little fast or slow still names the right time at the first sample.
class IrigDecoder {
public:
    // Feeds one block; true once the result is final (later blocks are ignored).
    bool addBlock(const double* samples, int count);

    bool done() const { return final_; }
    // The IRIG time at the first sample pushed, in seconds (day of the year included), once a
    // frame was confirmed.
    std::optional<double> result() const { return result_; }
    // How long one second of the code lasts in the signal, in seconds (1 within the accuracy of
    // its measurement).
    double secondLength() const { return secondLength_; }

private:
    struct Frame {
        double time; // IRIG seconds, day of the year included
        double start; // where the frame began, in seconds from the first sample
    };
    void handle(QChar symbol);
    void take(const Frame& frame);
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
    std::optional<Frame> first_; // the first confirmed frame
    double secondLength_ = 1.0;
    std::optional<double> result_;
    bool final_ = false;
};

// What a whole signal at 8000 Hz says: the IRIG time at its first sample and the length of the
// code's second, when a frame was decoded.
struct IrigReading {
    double time = 0;
    double secondLength = 1.0;
};
// Decodes the signal as an amplitude-modulated 1 kHz code, its band taken out first so mains hum
// cannot move the decision level; then, where that finds nothing, as a level-shift code as it
// is.
std::optional<IrigReading> decodeIrig(std::vector<double> samples);
