#include "cliplist/cliptable.h"

#include "clips/clipstart.h"
#include "timecode/framerate.h"
#include "timecode/timecode.h"

#include <algorithm>
#include <numeric>

const char* const kRateNotDetected = "Could not autodetect framerate, please set it manual and reload clips";

QString ratelessWarning(const char* message, const QStringList& fullpaths)
{
    return QString::fromLatin1(message) + QStringLiteral(":\n") + fullpaths.join(QLatin1Char('\n'));
}

namespace {

// A text from a timecode that could be made, or "NA" for one that cannot (a rate no timecode
// counts at, a value out of range).
QString textOf(const Result<Timecode>& tc) { return tc ? tc->text() : QStringLiteral("NA"); }

} // namespace

QString startTooltip(const ClipItem& clip)
{
    QStringList lines{QStringLiteral("Start from: ") + startSourceWord(clip.tcsource)};
    if (clip.details)
        lines << clip.details->timecodeChoice;
    lines << clip.notes;
    if (!clip.recorder.tape.isEmpty())
        lines << QStringLiteral("Tape: ") + clip.recorder.tape;
    if (clip.details && clip.details->reelname)
        lines << QStringLiteral("Reel: ") + *clip.details->reelname;
    if (clip.recorder.circled.value_or(false))
        lines << QStringLiteral("Circled take");
    return lines.join(QLatin1Char('\n'));
}

QString rateTooltip(const ClipItem& clip)
{
    return clip.details && clip.details->variableRate ? QStringLiteral("Variable frame rate: its average is shown") : QString();
}

QString channelTooltip(const ClipItem& clip)
{
    QStringList lines;
    for (const TrackName& track : clip.recorder.tracknames) {
        QString line = QStringLiteral("%1: %2").arg(track.channel).arg(track.name);
        if (!track.function.isEmpty())
            line += QStringLiteral(" (%1)").arg(track.function);
        lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

std::optional<FrameRate> listedRate(const ClipItem& clip, const FrameRate& listRate)
{
    // Only "same as source" can leave a clip without a rate; a fixed list rate applies to each
    // clip, so none is then reported as rateless.
    return listRate.isSameAsSource() ? ownRate(clip) : std::optional<FrameRate>(listRate);
}

ClipRow clipRow(const ClipItem& clip, const FrameRate& listRate)
{
    // cells, tooltips and sortKeys are read by column number, so both branches must give each of
    // them six entries in the same order.
    ClipRow row;
    const std::optional<FrameRate> rate = listedRate(clip, listRate);
    if (!rate) {
        // A clip without a rate of its own still has its row; what needs a rate is not shown.
        row.rateDetected = false;
        row.cells << clip.fn << (clip.tc.isLabel() ? clip.tc.label() : QStringLiteral("?")) << QStringLiteral("?")
                  << QStringLiteral("?") << QString::number(clip.numchan) << clip.fullpath;
        row.tooltips << QString() << startTooltip(clip) << QString() << QString() << channelTooltip(clip) << QString();
        // -1.0 sorts an unknown start or rate below any value from zero up. The length is known
        // without a rate and keeps its real key.
        row.sortKeys << clip.fn.toLower() << -1.0 << clip.lengthSeconds << -1.0 << clip.numchan << clip.fullpath.toLower();
        return row;
    }

    // A recording's length is in samples and is divided by its sample rate: 480000 at 48000 is 10
    // seconds. A missing or zero sample rate gives a length of 0 instead of a division by zero.
    // For other clips the field is already in seconds.
    const QString duration = clip.isWav()
        ? textOf(Timecode::fromSeconds(*rate, clip.samrate.value_or(0) > 0 ? clip.durationSamplesOrSeconds / *clip.samrate : 0))
        : textOf(Timecode::fromSeconds(*rate, clip.durationSamplesOrSeconds));

    row.cells << clip.fn << clipStartText(clip, *rate) << duration << rate->text() << QString::number(clip.numchan)
              << clip.fullpath;
    row.tooltips << QString() << startTooltip(clip) << QString() << rateTooltip(clip) << channelTooltip(clip) << QString();
    // The start is fetched as a timecode as well, so that the column sorts by seconds and not by
    // text.
    const auto start = clipStart(clip, *rate);
    row.sortKeys << clip.fn.toLower() << (start ? start->secs() : -1.0) << clip.lengthSeconds << rate->value() << clip.numchan
                 << clip.fullpath.toLower();
    return row;
}

TableRows tableRows(const QVector<ClipItem>& clips, const FrameRate& listRate)
{
    TableRows table;
    for (int i = 0; i < clips.size(); ++i) {
        if (!clips[i].display)
            continue;
        // i counts hidden clips too: with the second of three clips hidden, indexlist is {0, 2}.
        table.indexlist << i;
        table.rows << clipRow(clips[i], listRate);
        if (!table.rows.last().rateDetected)
            table.rateless << clips[i].fullpath;
    }
    return table;
}

void removeRows(QVector<ClipItem>& clips, const QVector<int>& indexlist, QVector<int> selectedRows, QStringList* alsoremove)
{
    std::sort(selectedRows.begin(), selectedRows.end());
    selectedRows.erase(std::unique(selectedRows.begin(), selectedRows.end()), selectedRows.end());
    alsoremove->clear();
    // Going from the bottom keeps the positions still to come valid, provided indexlist ascends:
    // with {0, 2, 5} and rows 1 and 2, position 5 goes first, then 2. The other way round, the
    // last clip would already have moved to 4.
    for (auto row = selectedRows.crbegin(); row != selectedRows.crend(); ++row) {
        if (*row < 0 || *row >= indexlist.size())
            continue;
        const int position = indexlist[*row];
        if (position < 0 || position >= clips.size())
            continue;
        // The paths are collected before the clip and its children are gone. They are removed from
        // the list only after the loop, as doing it here would shift the positions.
        for (const ClipItem& child : clips[position].children)
            *alsoremove << child.fullpath;
        clips.remove(position);
    }
    // Members are found by path wherever they stand in the list, and a path that is not listed is
    // still reported to the caller.
    for (const QString& path : *alsoremove) {
        clips.erase(std::remove_if(clips.begin(), clips.end(), [&](const ClipItem& c) { return c.fullpath == path; }),
                    clips.end());
    }
}

QVector<int> distinctLengths(const QStringList& names)
{
    QVector<int> order(names.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) { return names[a] < names[b]; });
    const auto shared = [&](int a, int b) {
        const QString& x = names[a];
        const QString& y = names[b];
        int n = 0;
        while (n < x.size() && n < y.size() && x[n] == y[n])
            ++n;
        return n;
    };
    QVector<int> lengths(names.size(), 0);
    // The longest start a name shares with another is the one it shares with a neighbour in order.
    for (int k = 0; k < order.size(); ++k) {
        int longest = 0;
        if (k > 0)
            longest = qMax(longest, shared(order[k], order[k - 1]));
        if (k + 1 < order.size())
            longest = qMax(longest, shared(order[k], order[k + 1]));
        lengths[order[k]] = qMin(int(names[order[k]].size()), longest + 1);
    }
    return lengths;
}
