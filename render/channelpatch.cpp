#include "render/channelpatch.h"

#include <algorithm>

namespace {

bool ticked(const QVector<bool>& patch, int i) { return i >= 0 && i < patch.size() && patch[i]; }

ChannelPatch singleWav(const ClipItem& clip, const QVector<bool>& patchlist, bool reversed)
{
    const int n = qMin(clip.numchan, 16);
    QString labels;
    QStringList names;
    for (int i = 0; i < n; ++i) {
        if (!ticked(patchlist, i))
            continue;
        labels += QLatin1String("[0:0]");
        names << QStringLiteral("c%1").arg(reversed ? n - 1 - i : i);
    }
    ChannelPatch patch;
    QString text = labels + QStringLiteral("amix=inputs=%1,pan=mono|c0=").arg(names.size());
    for (const QString& name : names)
        text += name + QLatin1Char('+');
    text.chop(1);
    patch.patchstring = text;
    patch.mainInput = clip.fullpath;
    return patch;
}

ChannelPatch wavGroup(const ClipItem& clip, const QVector<bool>& patchlist, bool reversed)
{
    QStringList files = {clip.fullpath};
    for (const ClipItem& child : clip.children)
        files << child.fullpath;
    const int n = qMin(int(files.size()), 16);
    ChannelPatch patch;
    int count = 0;
    for (int i = 0; i < n; ++i) {
        if (!ticked(patchlist, i))
            continue;
        patch.xtraIn << QStringLiteral("-i") << files[reversed ? n - 1 - i : i];
        ++count;
    }
    patch.patchstring = QStringLiteral("amix=inputs=%1").arg(count);
    return patch;
}

ChannelPatch trackList(const ClipItem& clip, const QVector<bool>& patchlist, bool reversed)
{
    QVector<bool> effective = patchlist;
    if (reversed) {
        effective = patchlist.mid(0, qMin(clip.numchan, 16));
        std::reverse(effective.begin(), effective.end());
    }

    ChannelPatch patch;
    QString labels;
    QStringList names;
    int position = 0;
    int counter = 0;
    int total = 0;
    for (const Track& track : clip.tracklist.value_or(QVector<Track>())) {
        if (track.channels == 0) {
            patch.hasVideo = true;
            patch.videoLabel = QLatin1Char('[') + track.label + QLatin1Char(']');
            continue;
        }
        total += track.channels;
        bool used = false;
        for (int channel = 0; channel < track.channels; ++channel) {
            if (position > 15)
                break;
            if (ticked(effective, position)) {
                labels += QLatin1Char('[') + track.label + QLatin1Char(']');
                if (!used) {
                    used = true;
                    for (int k = 0; k < track.channels; ++k)
                        names << QStringLiteral("c%1").arg(counter++);
                }
            }
            ++position;
        }
        if (!used) {
            for (int k = 0; k < track.channels; ++k)
                names << QString();
        }
    }

    const int inputs = int(std::count(effective.begin(), effective.end(), true));
    QString text = labels + QStringLiteral("amix=inputs=%1,pan=mono|c0=").arg(inputs);
    for (int p = 0; p < qMin(total, 16); ++p) {
        if (ticked(effective, p))
            text += names.value(p) + QLatin1Char('+');
    }
    text.chop(1);
    patch.patchstring = text;
    patch.mainInput = clip.fullpath;
    return patch;
}

} // namespace

ChannelPatch channelPatch(const ClipItem& clip, const QVector<bool>& patchlist, bool reversed)
{
    if (!clip.isWav())
        return trackList(clip, patchlist, reversed);
    if (clip.children.isEmpty())
        return singleWav(clip, patchlist, reversed);
    return wavGroup(clip, patchlist, reversed);
}

int patchableInputs(const ClipItem& clip)
{
    // A split recording's boxes choose its files, not the channels they add up to.
    return clip.children.isEmpty() ? clip.numchan : int(clip.children.size()) + 1;
}

std::optional<QString> patchShortfall(const QVector<ClipItem>& clips, const QVector<bool>& patchlist)
{
    const int highest = patchlist.lastIndexOf(true) + 1;
    QStringList names;
    for (const ClipItem& clip : clips) {
        if (clip.display && patchableInputs(clip) < highest)
            names << clip.fn;
    }
    if (names.isEmpty())
        return std::nullopt;
    QString message
        = QStringLiteral("You have patched channel %1,\nbut the following(clips) have less audio channels:\n").arg(highest);
    for (const QString& name : names)
        message += QLatin1Char('\n') + name;
    return message;
}
