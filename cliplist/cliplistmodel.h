#pragma once

#include "cliplist/cliptable.h"
#include "clips/clipitem.h"
#include "timecode/framerate.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

// The clip list: the one owner of the clip records, shown as a table of six columns (file name,
// start, duration, rate, channels, full path) at the list's rate. Only shown clips have rows. Runs change rows by the clip's full
// path; texts are computed from the records, so a new rate changes the texts and no record.
class ClipListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum class RowState { Waiting, Rendering, Stopped };
    // The row's RowState (as an int) and its render progress in percent.
    static constexpr int StateRole = Qt::UserRole + 1;
    static constexpr int PercentRole = Qt::UserRole + 2;

    explicit ClipListModel(QObject* parent = nullptr);

    // The rate the texts are shown at ("same as source": each clip's own).
    void setRate(const FrameRate& rate);
    const FrameRate& rate() const { return rate_; }

    // The whole list, hidden group members included, in list order.
    const QVector<ClipItem>& clips() const { return clips_; }
    bool isEmpty() const { return clips_.isEmpty(); }
    // The new list of a scan, ordered and grouped.
    void setClips(const QVector<ClipItem>& clips);
    // A clip taken by a running scan, at the end of the list.
    void appendClip(const ClipItem& clip);
    void clear();

    // The list position of each row's clip.
    const QVector<int>& indexlist() const { return index_; }
    // The full paths of the shown clips whose rate cannot be told.
    const QStringList& rateless() const { return rateless_; }

    // Takes the clips of these rows off the list, with the hidden members of their groups; the
    // full paths of those members.
    QStringList removeShownRows(const QVector<int>& rows);
    // Takes a clip and its hidden group members off the list (a rendered clip).
    void removeClip(const ClipItem& clip);
    void setState(const QString& fullpath, RowState state, int percent = 0);
    // How far the clip's render has come, in percent.
    int percent(const QString& fullpath) const { return marks_.value(fullpath).percent; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    struct Mark {
        RowState state = RowState::Waiting;
        int percent = 0;
    };
    void rebuildRows();
    int rowOf(const QString& fullpath) const;

    QVector<ClipItem> clips_;
    FrameRate rate_ = FrameRate::fromSetting(QStringLiteral("25"));
    QVector<ClipRow> rows_;
    QVector<int> index_;
    QStringList rateless_;
    QHash<QString, Mark> marks_;
};
