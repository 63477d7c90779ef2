/*
 * Packs a render's scene, take, rate, duration, date and start into three tag texts, and unpacks
 * start, rate and duration from such texts. The two directions must stay in step: the reader
 * splits on the same "=" signs and spaces the writer puts in, and wavRateFromValue reads back the
 * rate text albumRate produced.
 */
#include "clips/renderedtags.h"

#include "clips/wavreader.h"
#include "timecode/framerate.h"

#include <QtGlobal>

namespace {

// The rate as the Album writes it: three decimals, 25 with a leading zero, as recorders' SPEED.
std::optional<QString> albumRate(const FrameRate& rate)
{
    static const struct {
        double value;
        const char* text;
    } kAlbumRates[] = {
        {23.976, "23.976"}, {24, "24.000"}, {25, "025.000"}, {29.97, "29.970"}, {30, "30.000"},
    };
    for (const auto& row : kAlbumRates) {
        if (qFuzzyCompare(row.value, rate.value()))
            return QLatin1String(row.text) + (rate.isDropFrame() ? QStringLiteral("-D") : QStringLiteral("-ND"));
    }
    return std::nullopt;
}

} // namespace

std::optional<RenderedTagTexts> renderedTagTexts(const RenderedTags& tags)
{
    const auto rate = FrameRate::fromText(tags.rate);
    if (!rate)
        return std::nullopt;
    const auto album = albumRate(rate.value());
    if (!album)
        return std::nullopt;
    // The three-argument arg() fills every place in one pass, so a "%2" inside a scene name stays
    // as typed.
    return RenderedTagTexts{QStringLiteral("SC=%1 TK=%2").arg(tags.scene, tags.take),
                            QStringLiteral("FR=%1 D=%2").arg(*album, tags.duration),
                            QStringLiteral("%1 TC=%2").arg(tags.date, tags.start)};
}

std::optional<ReadTags> readRenderedTags(const std::optional<QString>& title, const std::optional<QString>& album,
                                         const std::optional<QString>& artist)
{
    if (!title || !album || !artist || !artist->contains(QLatin1Char('=')))
        return std::nullopt;
    ReadTags read;
    read.start = artist->section(QLatin1Char('='), 1, 1);
    read.complete = album->contains(QLatin1Char('='));
    // "FR=025.000-ND D=00:01:00:00" gives "025.000-ND" up to the space, read as "25"; an album
    // without the prefix leaves the rate empty but still yields the start.
    if (album->startsWith(QLatin1String("FR=")))
        read.rate = wavRateFromValue(album->mid(3).section(QLatin1Char(' '), 0, 0));
    // A bare "D=" counts as no duration.
    const QString second = album->section(QLatin1Char(' '), 1, 1);
    if (second.startsWith(QLatin1String("D=")) && second.size() > 2)
        read.duration = second.mid(2);
    return read;
}
