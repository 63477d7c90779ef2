#pragma once

#include "base/result.h"
#include "clips/clipitem.h"
#include "clips/soundpair.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QStringList>
#include <QVector>

// The day's list as the window keeps it in the settings folder between runs of the program:
// every clip record with its render state, the pairs and whether pairing ran, and each file's
// size and modification time then, to tell a file that moved or changed since.
struct SavedList {
    QDateTime savedAt;
    QVector<ClipItem> clips;
    QVector<SoundPair> pairs;
    bool paired = false;
    struct Stamp {
        qint64 size = -1;
        qint64 modified = 0; // ms since the epoch
    };
    QHash<QString, Stamp> files;
};

// The list as the file holds it; the files' stamps are taken now.
QByteArray savedListBytes(const QVector<ClipItem>& clips, const QVector<SoundPair>& pairs, bool paired, const QDateTime& at);
// A file written by `savedListBytes`; a broken or foreign one fails (Malformed).
Result<SavedList> readSavedList(const QByteArray& bytes);

// The list with the clips whose files moved or changed since it was saved left out (a group goes
// with any of its files), and those named one a line ("A001.mov: moved or removed", "T1.WAV:
// changed since"); their pairs go with them.
struct RestoredList {
    QVector<ClipItem> clips;
    QVector<SoundPair> pairs;
    QStringList leftOut;
};
RestoredList restoredList(const SavedList& saved);

// What the window asks at its start: "Restore the list of 68 clips from Tuesday 14:02?"
QString restoreQuestion(const SavedList& saved);
