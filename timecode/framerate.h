#pragma once

#include "base/result.h"

#include <QString>
#include <QVector>

#include <optional>

// A frame rate as the settings, the menus and the clip readers write it: a number with an optional
// "d" for drop-frame counting ("25", "29.97d", "119.88"), or "0" for "same as source". Read once,
// then asked; the text it was read from is kept, so settings store what they always stored.
class FrameRate {
public:
    // Refuses a text that is no number, or a rate above 1000 frames a second.
    static Result<FrameRate> fromText(const QString& text);
    // The rate setting's text as a rate: one of the menu's rates or "0"; anything else gives the
    // default.
    static FrameRate fromSetting(const QString& text);
    // The rate a list starts at, and a clip that names none is counted at: 25.
    static const FrameRate& byDefault();

    // The twelve rates of the frame-rate menu in menu order, then "same as source".
    static const QVector<FrameRate>& menuRates();
    // The menu's rates as one line for messages: "23.976 24 25 ... 59.94d 60".
    static QString menuRateList();
    // The known rate (23.976, 24, 25, 29.97, 30 and their doubles) within `tolerance` of a value,
    // counted without drop-frame; readers match the rates files write ("029.970", "30000/1001").
    static std::optional<FrameRate> knownNear(double value, double tolerance);
    // The known rate nearest to a value (a variable rate's average), counted without drop-frame.
    static FrameRate nearestKnown(double value);

    QString text() const { return text_; }
    // The rate as a number, without the drop-frame mark.
    double value() const { return value_; }
    bool isSameAsSource() const { return value_ == 0; }
    // Whole frames counted per second of timecode: 24 for 23.976, 30 for 29.97.
    int nominal() const { return nominal_; }
    // A rate that runs 1000/1001 slower than its nominal rate (23.976, 29.97, 119.88).
    bool isThousandOne() const { return thousandOne_; }
    bool isDropFrame() const { return dropFrame_; }
    // Only the 1000/1001 rates of 30 and 60 frames can be counted drop-frame.
    bool canDropFrame() const { return thousandOne_ && nominal_ % 30 == 0; }
    bool isMenuRate() const;
    // IRIG-B carries only whole seconds, so only whole rates and drop-frame rates fit it.
    bool irigCarries() const;
    // The rate a label counts at: a ";" before its frames marks drop-frame counting, which only
    // 29.97 and 59.94 can do; this rate otherwise.
    FrameRate forLabel(const QString& label) const;
    // The rate an output file is made at: double rates are halved; only 23.976, 24, 25, 29.97
    // (with or without drop-frame) and 30 have one.
    std::optional<FrameRate> outputRate() const;

    bool operator==(const FrameRate& other) const { return text_ == other.text_; }

private:
    QString text_;
    double value_ = 0;
    int nominal_ = 0;
    bool thousandOne_ = false;
    bool dropFrame_ = false;
};

// True when a rate setting asks for each clip's own rate ("0").
bool meansSameAsSource(const QString& colorsystem);
