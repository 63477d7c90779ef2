#include "irig/irigplan.h"

#include "timecode/framerate.h"
#include "timecode/timecode.h"

#include <QStringList>

#include <cmath>

const char* const kIrigRateRefused = "For Irig, switch to a DF fps first!";

int irigChannel(int numchan, const QVector<bool>& patchlist)
{
    if (numchan == 1)
        return 0;
    const int unpatched = patchlist.indexOf(false);
    // The patch list may be longer than the clip has channels: with 2 channels and a first
    // unpatched index of 2, channel 1 is taken.
    if (unpatched < 0 || unpatched > numchan - 1)
        return numchan - 1;
    return unpatched;
}

double irigOffset(double lengthSeconds) { return lengthSeconds <= 180 ? 0 : lengthSeconds / 2; }

// Flooring also wraps negative times: -10 gives 86390.
double irigTimeOfDay(double irigstarttime)
{
    // Only the time of day is a timecode. Taken off first, the days cannot leak frames in at rates
    // whose frames are not whole fractions of a second (about 2.6 frames a day at 29.97 drop-frame).
    return irigstarttime - 86400.0 * std::floor(irigstarttime / 86400.0);
}

std::optional<QString> irigStartText(double irigstarttime, const FrameRate& rate)
{
    const auto tc = Timecode::frameInProgress(rate, irigTimeOfDay(irigstarttime));
    return tc ? std::optional<QString>(tc->text()) : std::nullopt;
}

QString irigKeptNote(int channel, bool ownStart)
{
    return QStringLiteral("no IRIG found on channel %1: %2")
        .arg(channel)
        .arg(ownStart ? QStringLiteral("its own start is kept") : QStringLiteral("it has no start"));
}

QString irigRateList()
{
    QStringList rates;
    for (const FrameRate& rate : FrameRate::menuRates()) {
        if (rate.irigCarries())
            rates << rate.text();
    }
    // Needs at least two rates to read properly; last() requires a non-empty list.
    return rates.mid(0, rates.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" or ") + rates.last();
}

bool irigCarriesRate(const QString& colorsystem)
{
    // Text that names no rate counts as not carrying IRIG.
    const auto rate = FrameRate::fromText(colorsystem);
    return rate && rate->irigCarries();
}

QString irigWarning(const QString& colorsystem)
{
    QString message = QStringLiteral("Do you know what you are doing?\nIRIG is for VERY SPECIFIC files!");
    if (!irigCarriesRate(colorsystem))
        message += QStringLiteral("\nSwitch to A DF / round FPS first, IRIG by nature CANNOT be NDF!");
    return message;
}
