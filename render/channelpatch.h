#pragma once

#include "clips/clipitem.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

// The inputs of a clip and the audio part of its filter graph, from the ticked channel boxes.
struct ChannelPatch {
    QString patchstring; // the mix text the filter graph begins with
    QString mainInput; // the path after "-i"; empty for a split recording
    QStringList xtraIn; // "-i" and a path for each file of a split recording
    bool hasVideo = false;
    QString videoLabel; // "[0:n]" of the clip's video stream, when it has one

    // How many inputs come before any added one (the background picture).
    int sourceInputs() const { return xtraIn.isEmpty() ? 1 : int(xtraIn.size() / 2); }
};

// A single WAV file mixes its ticked channels; a split recording takes one ticked file per box;
// any other clip mixes the ticked channels of its audio streams. `reversed` counts the boxes from
// the last channel (or file).
ChannelPatch channelPatch(const ClipItem& clip, const QVector<bool>& patchlist, bool reversed);

// A file the ticked boxes take sound from, and which of its channels (1-based).
struct PatchedFile {
    const ClipItem* file = nullptr;
    QVector<int> channels;
};
// The files and channels a recording's ticked boxes choose, as the render mixes them: a single
// file's ticked channels, or the ticked files of a split recording, each whole.
QVector<PatchedFile> patchedFiles(const ClipItem& clip, const QVector<bool>& patchlist, bool reversed);

// What the recorder named each of a file's channels (1-based), "" for one it did not name.
QStringList trackNamesOf(const ClipItem& file, const QVector<int>& channels);
// What the recorder named the channels the ticked boxes choose, in their order ("" for one it
// did not name); empty where it named none of them.
QStringList tickedTrackNames(const ClipItem& clip, const QVector<bool>& patchlist, bool reversed);

// How many channel boxes a clip can fill: its channels, or for a split recording its files.
int patchableInputs(const ClipItem& clip);

// True when the clip has fewer channels (or files) than the highest ticked box.
bool lacksPatch(const ClipItem& clip, const QVector<bool>& patchlist);
// The ticked boxes a clip that lacks some can fill; where it fills none of them, all it has.
QVector<bool> availablePatch(const ClipItem& clip, const QVector<bool>& patchlist);
// The boxes as a user names them: "channel 1", "channels 1+2".
QString patchName(const QVector<bool>& patchlist);

// The warning when a shown clip has fewer channels than the highest ticked channel, or nothing.
std::optional<QString> patchShortfall(const QVector<ClipItem>& clips, const QVector<bool>& patchlist);
