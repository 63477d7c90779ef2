#pragma once

#include "clips/clipitem.h"
#include "timecode/framerate.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <optional>

// The clip table's columns in order: a row's cells, then the render status and the paired sound,
// which the clip list adds.
enum ClipColumn : int {
    NameColumn,
    StartColumn,
    DurationColumn,
    RateColumn,
    ChannelsColumn,
    PathColumn,
    StatusColumn,
    SoundColumn,
    ColumnCount
};

// One table row: file name, start, duration, rate, channels, full path. A clip whose rate cannot
// be told shows "?" for its rate, its duration and a start that needs a rate.
struct ClipRow {
    QStringList cells;
    // Per cell, empty for none: where the start came from on the TC cell, a variable rate on the
    // Fps cell, the recorder's track names on the Chan cell.
    QStringList tooltips;
    // Per cell, what the column sorts by: names and paths as text without case, starts and
    // durations in seconds (-1 where unknown), rates and channel counts as numbers.
    QVector<QVariant> sortKeys;
    bool rateDetected = true;
};

// What the TC cell's tooltip says: the start's source, and the tape, reel and circled mark.
QString startTooltip(const ClipItem& clip);
// What the Fps cell's tooltip says: that the video's rate varies; empty otherwise.
QString rateTooltip(const ClipItem& clip);
// What the Chan cell's tooltip says: one line per named track; empty when the recorder named none.
QString channelTooltip(const ClipItem& clip);

// The rate a clip is listed at: the list's, or at "same as source" the clip's own; none for a
// clip without one.
std::optional<FrameRate> listedRate(const ClipItem& clip, const FrameRate& listRate);

// The row of a clip on a list at `listRate` ("same as source": the clip's own rate).
ClipRow clipRow(const ClipItem& clip, const FrameRate& listRate);

// The rows of every shown clip in list order; `indexlist` gets the list position of each row's
// clip, `rateless` the full paths of the clips whose rate cannot be told.
struct TableRows {
    QVector<ClipRow> rows;
    QVector<int> indexlist;
    QStringList rateless;
};
TableRows tableRows(const QVector<ClipItem>& clips, const FrameRate& listRate);

// For each name, how many of its first characters it takes to tell it from every other name:
// one more than the longest start it shares with another ("A001C002_220304.mov" beside
// "A001C001_220304.mov" needs 8). A name another begins with needs all of itself.
QVector<int> distinctLengths(const QStringList& names);

extern const char* const kRateNotDetected;
// A warning about clips without a rate of their own at "same as source": the message, then each
// clip's full path on a line.
QString ratelessWarning(const char* message, const QStringList& fullpaths);

// Takes the clips of the selected rows off the list, with the hidden members of their groups.
// `alsoremove` receives the full paths of those members.
void removeRows(QVector<ClipItem>& clips, const QVector<int>& indexlist, QVector<int> selectedRows, QStringList* alsoremove);
