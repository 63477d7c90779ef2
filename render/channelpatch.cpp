#include "render/channelpatch.h"

#include <algorithm>

namespace {

// A patch list shorter than the clip's channels is allowed: boxes beyond its end count as
// unticked.
bool ticked(const QVector<bool>& patch, int i) { return i >= 0 && i < patch.size() && patch[i]; }

ChannelPatch singleWav(const ClipItem& clip, const QVector<bool>& patchlist, bool reversed)
{
    const int n = qMin(clip.numchan, 16);
    QString labels;
    QStringList names;
    for (int i = 0; i < n; ++i) {
        if (!ticked(patchlist, i))
            continue;
        // The input label is repeated for each tick so that the labels match amix's input count.
        // Boxes 0 and 2 of a four-channel file give "[0:0][0:0]amix=inputs=2,pan=mono|c0=c0+c2".
        labels += QLatin1String("[0:0]");
        // Reversed, box 0 of a four-channel file picks c3 and box 3 picks c0.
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
    // The clip itself is the group's first file, so box 0 stands for it and box 1 for the first
    // child. The pointers reach into the caller's clip and are used only during this call.
    QVector<const ClipItem*> files = {&clip};
    for (const ClipItem& child : clip.children)
        files << &child;
    const int n = qMin(int(files.size()), 16);
    ChannelPatch patch;
    int count = 0;
    int widest = 1;
    for (int i = 0; i < n; ++i) {
        if (!ticked(patchlist, i))
            continue;
        const ClipItem* file = files[reversed ? n - 1 - i : i];
        // Two entries go in per file, which is why sourceInputs halves the list's size; mainInput
        // stays empty.
        patch.xtraIn << QStringLiteral("-i") << file->fullpath;
        widest = qMax(widest, file->numchan);
        ++count;
    }
    // The mix has as many channels as the widest file; the output is mono all the same.
    QStringList channels;
    // Ticking a mono and a stereo file gives "amix=inputs=2,pan=mono|c0=c0+c1".
    for (int c = 0; c < widest; ++c)
        channels << QStringLiteral("c%1").arg(c);
    patch.patchstring = QStringLiteral("amix=inputs=%1,pan=mono|c0=%2").arg(count).arg(channels.join(QLatin1Char('+')));
    return patch;
}

ChannelPatch trackList(const ClipItem& clip, const QVector<bool>& patchlist, bool reversed)
{
    // The audio streams are merged in order into one stream whose channels are numbered across
    // them: a camera with two stereo tracks has Ch 1-4, and Ch 3 is the second track's first.
    ChannelPatch patch;
    QString labels;
    int streams = 0;
    int total = 0;
    for (const Track& track : clip.tracklist.value_or(QVector<Track>())) {
        // A track without channels is taken as the video. It adds nothing to the total, so it
        // doesn't shift the audio channel numbers; if there are several, the last one's label
        // stays.
        if (track.channels == 0) {
            patch.hasVideo = true;
            patch.videoLabel = QLatin1Char('[') + track.label + QLatin1Char(']');
            continue;
        }
        labels += QLatin1Char('[') + track.label + QLatin1Char(']');
        ++streams;
        total += track.channels;
    }
    const int n = qMin(total, 16);
    QStringList names;
    for (int box = 0; box < n; ++box) {
        if (ticked(patchlist, box))
            names << QStringLiteral("c%1").arg(reversed ? n - 1 - box : box);
    }
    // A lone stream's label leads straight into pan; amerge comes in only when there are at least
    // two streams to join.
    const QString merged = streams > 1 ? labels + QStringLiteral("amerge=inputs=%1,").arg(streams) : labels;
    patch.patchstring = merged + QStringLiteral("pan=mono|c0=") + names.join(QLatin1Char('+'));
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

QVector<PatchedFile> patchedFiles(const ClipItem& clip, const QVector<bool>& patchlist, bool reversed)
{
    QVector<PatchedFile> files;
    if (clip.children.isEmpty()) {
        const int n = qMin(clip.numchan, 16);
        PatchedFile whole{&clip, {}};
        for (int i = 0; i < n; ++i) {
            if (ticked(patchlist, i))
                whole.channels << (reversed ? n - i : i + 1);
        }
        std::sort(whole.channels.begin(), whole.channels.end());
        if (!whole.channels.isEmpty())
            files << whole;
        return files;
    }
    QVector<const ClipItem*> members = {&clip};
    for (const ClipItem& child : clip.children)
        members << &child;
    const int n = qMin(int(members.size()), 16);
    for (int i = 0; i < n; ++i) {
        if (!ticked(patchlist, i))
            continue;
        PatchedFile file{members[reversed ? n - 1 - i : i], {}};
        for (int c = 1; c <= file.file->numchan; ++c)
            file.channels << c;
        files << file;
    }
    return files;
}

int patchableInputs(const ClipItem& clip)
{
    // A split recording's boxes choose its files, not the channels they add up to.
    return clip.children.isEmpty() ? clip.numchan : int(clip.children.size()) + 1;
}

bool lacksPatch(const ClipItem& clip, const QVector<bool>& patchlist)
{
    return patchableInputs(clip) < patchlist.lastIndexOf(true) + 1;
}

QVector<bool> availablePatch(const ClipItem& clip, const QVector<bool>& patchlist)
{
    const int has = qMin(patchableInputs(clip), 16);
    QVector<bool> patch(16, false);
    for (int i = 0; i < has; ++i)
        patch[i] = ticked(patchlist, i);
    if (!patch.contains(true)) {
        for (int i = 0; i < has; ++i)
            patch[i] = true;
    }
    return patch;
}

QString patchName(const QVector<bool>& patchlist)
{
    QStringList numbers;
    for (int i = 0; i < patchlist.size(); ++i) {
        if (patchlist[i])
            numbers << QString::number(i + 1);
    }
    return (numbers.size() == 1 ? QStringLiteral("channel ") : QStringLiteral("channels ")) + numbers.join(QLatin1Char('+'));
}

std::optional<QString> patchShortfall(const QVector<ClipItem>& clips, const QVector<bool>& patchlist)
{
    const int highest = patchlist.lastIndexOf(true) + 1;
    QStringList names;
    for (const ClipItem& clip : clips) {
        // A clip without any channel is no clip short of some: it is left out with that reason.
        if (clip.display && patchableInputs(clip) > 0 && patchableInputs(clip) < highest)
            names << clip.fn;
    }
    if (names.isEmpty())
        return std::nullopt;
    QString message
        = QStringLiteral("You have patched channel %1.\nThese clips have fewer audio channels than the ticked ones:\n")
              .arg(highest);
    for (const QString& name : names)
        message += QLatin1Char('\n') + name;
    return message;
}

QStringList trackNamesOf(const ClipItem& file, const QVector<int>& channels)
{
    QStringList names;
    for (int channel : channels) {
        QString named;
        for (const TrackName& track : file.recorder.tracknames) {
            if (track.channel == channel)
                named = track.name.trimmed();
        }
        names << named;
    }
    return names;
}

QStringList tickedTrackNames(const ClipItem& clip, const QVector<bool>& patchlist, bool reversed)
{
    QStringList names;
    for (const PatchedFile& patched : patchedFiles(clip, patchlist, reversed))
        names << trackNamesOf(*patched.file, patched.channels);
    const bool any = std::any_of(names.begin(), names.end(), [](const QString& name) { return !name.isEmpty(); });
    return any ? names : QStringList();
}
