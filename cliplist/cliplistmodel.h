#pragma once

#include "cliplist/cliptable.h"
#include "clips/clipitem.h"
#include "clips/soundpair.h"
#include "timecode/framerate.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

// How a cell wants to be seen, which the window gives a colour: a state or verdict that is fine,
// one to look at, one that went wrong, one under way.
enum class Tone { Plain, Good, Attention, Bad, Busy };

// The clip list: the one owner of the clip records, shown as a table (ClipColumn: file name, start,
// duration, rate, channels, full path, render status, and the paired recording, which the view
// shows once pairs were asked for) at the list's rate. Only shown clips
// have rows. Runs change rows by the clip's full path; texts are computed from the records, so a
// new rate changes the texts and no record.
class ClipListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The row's RenderState (as an int) and its render progress in percent.
    static constexpr int StateRole = Qt::UserRole + 1;
    static constexpr int PercentRole = Qt::UserRole + 2;
    // What a column sorts by: the real value, not the text (see ClipRow::sortKeys).
    static constexpr int SortRole = Qt::UserRole + 3;
    // The cell's Tone (as an int): the status by the render state, the sound by the verdict.
    static constexpr int ToneRole = Qt::UserRole + 4;
    // On the file name: how many of its first characters tell it from the other shown names.
    static constexpr int DistinctRole = Qt::UserRole + 5;

    explicit ClipListModel(QObject* parent = nullptr);

    // The rate the texts are shown at ("same as source": each clip's own).
    void setRate(const FrameRate& rate);
    const FrameRate& rate() const { return rate_; }

    // The whole list, hidden group members included, in list order.
    const QVector<ClipItem>& clips() const { return clips_; }
    bool isEmpty() const { return clips_.isEmpty(); }
    // The new list of a scan, ordered and grouped.
    void setClips(const QVector<ClipItem>& clips);
    // Clips taken by a running scan, at the end of the list, as one insertion.
    void appendClips(const QVector<ClipItem>& clips);
    // Clips of a scan that adds to the list, after the clips already listed; a file listed
    // already (by its full path) is not listed twice. The number added.
    int addClips(const QVector<ClipItem>& clips);
    void clear();
    // Shown clips, and the members hidden in their groups.
    int shownCount() const { return rows_.size(); }
    int hiddenCount() const { return clips_.size() - rows_.size(); }

    // The list position of each row's clip.
    const QVector<int>& indexlist() const { return index_; }
    // The full paths of the shown clips whose rate cannot be told.
    const QStringList& rateless() const { return rateless_; }

    // Takes the clips of these rows off the list, with the hidden members of their groups; the
    // full paths of those members. What it took can be put back once (undoRemoval).
    QStringList removeShownRows(const QVector<int>& rows);
    // Puts back what the last removal took, where it was, with the render states and pairs it
    // had (a clip taken while it rendered comes back waiting); every other row stays as it is now.
    // False when there is nothing to put back (nothing removed, or the list was replaced since).
    bool undoRemoval();
    // Takes the rendered clips off the list; the number of rows taken.
    int removeFinished();
    // A clip's render state; a rendered clip is marked so, and the next run leaves it out. `why`
    // is a failure's reason, shown in the status cell's tooltip.
    void setState(const QString& fullpath, RenderState state, int percent = 0, const QString& why = QString());
    RenderState state(const QString& fullpath) const;
    // How far the clip's render has come, in percent.
    int percent(const QString& fullpath) const { return marks_.value(fullpath).percent; }
    // The pairs of camera clips and recordings, shown in the Sound column; a new list drops them.
    void setPairs(const QVector<SoundPair>& pairs);
    const QVector<SoundPair>& pairs() const { return pairs_; }
    // Pairs were asked for since the list was made (they may be none).
    bool paired() const { return paired_; }
    // Clips whose records changed (a start found by pairing), by their full path.
    void updateClips(const QVector<ClipItem>& changed);
    // Before a run: when every shown clip is rendered, all of them are made waiting again, so the
    // list renders anew with other settings. True when it did so.
    bool renewIfAllDone();

    // What the details line under the table says of a row: its name and state with why (a
    // failure's or a skip's reason), then what pairing found for it. Empty for no row.
    QString rowDetails(int row) const;
    // Whether a row's clip is one a filter asks for: its name, scene, take, status or sound holds
    // the text, in any case; every row for no text.
    bool rowMatches(int row, const QString& filter) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    // What a render said of a clip besides its state, which the record holds.
    struct Mark {
        int percent = 0;
        QString why;
    };
    // What a removal took: each clip with its place in the list then, in list order, what the
    // render said of it, and the pairs it was in.
    struct Undo {
        QVector<QPair<int, ClipItem>> removed;
        QHash<QString, Mark> marks;
        QVector<SoundPair> pairs;
    };
    static QString statusText(RenderState state, const Mark& mark);
    static Tone stateTone(RenderState state);
    static Tone verdictTone(const SoundPair& pair);
    // How many frames the sound moved a corrected pair from its timecode (at the list's rate).
    std::optional<qint64> correctionFrames(const SoundPair& pair, const ClipItem& camera) const;
    QVariant soundData(const ClipItem& clip, int role) const;
    void rebuildRows();
    int rowOf(const QString& fullpath) const;

    QVector<ClipItem> clips_;
    FrameRate rate_ = FrameRate::byDefault();
    QVector<ClipRow> rows_;
    QVector<int> index_;
    QStringList rateless_;
    QHash<QString, Mark> marks_;
    std::optional<Undo> undo_;
    QVector<SoundPair> pairs_;
    bool paired_ = false;
    // Each row's DistinctRole, worked out when first asked after the rows changed.
    mutable std::optional<QVector<int>> distinct_;
};
