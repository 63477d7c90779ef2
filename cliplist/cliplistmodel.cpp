#include "cliplist/cliplistmodel.h"

#include <algorithm>

namespace {

const QStringList kHeaders = {QStringLiteral("Filename"), QStringLiteral("TC"),   QStringLiteral("Duration"),
                              QStringLiteral("Fps"),      QStringLiteral("Chan"), QStringLiteral("Full path")};

} // namespace

ClipListModel::ClipListModel(QObject* parent) : QAbstractTableModel(parent) {}

void ClipListModel::setRate(const FrameRate& rate)
{
    if (rate == rate_)
        return;
    rate_ = rate;
    const TableRows table = tableRows(clips_, rate_.text());
    rows_ = table.rows;
    rateless_ = table.rateless;
    if (!rows_.isEmpty())
        Q_EMIT dataChanged(index(0, 0), index(rows_.size() - 1, columnCount() - 1));
}

void ClipListModel::setClips(const QVector<ClipItem>& clips)
{
    beginResetModel();
    clips_ = clips;
    marks_.clear();
    rebuildRows();
    endResetModel();
}

void ClipListModel::appendClip(const ClipItem& clip)
{
    clips_.append(clip);
    if (!clip.display)
        return;
    const int row = rows_.size();
    beginInsertRows(QModelIndex(), row, row);
    rows_.append(clipRow(clip, rate_.text()));
    index_.append(clips_.size() - 1);
    if (!rows_.last().rateDetected)
        rateless_ << clip.fullpath;
    endInsertRows();
}

void ClipListModel::clear() { setClips({}); }

void ClipListModel::rebuildRows()
{
    const TableRows table = tableRows(clips_, rate_.text());
    rows_ = table.rows;
    index_ = table.indexlist;
    rateless_ = table.rateless;
}

QStringList ClipListModel::removeShownRows(const QVector<int>& rows)
{
    QStringList alsoremove;
    QVector<ClipItem> kept = clips_;
    ::removeRows(kept, index_, rows, &alsoremove);
    // Rows go one by one from the bottom, so a view keeps its place and selection above them.
    QVector<int> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    for (auto it = sorted.crbegin(); it != sorted.crend(); ++it) {
        if (*it < 0 || *it >= rows_.size())
            continue;
        beginRemoveRows(QModelIndex(), *it, *it);
        rows_.remove(*it);
        index_.remove(*it);
        endRemoveRows();
    }
    clips_ = kept;
    // Positions behind the removed clips moved; the rows themselves are the same.
    const TableRows table = tableRows(clips_, rate_.text());
    if (table.indexlist.size() == index_.size()) {
        index_ = table.indexlist;
        rateless_ = table.rateless;
    } else {
        beginResetModel();
        rebuildRows();
        endResetModel();
    }
    return alsoremove;
}

void ClipListModel::removeClip(const ClipItem& clip)
{
    const int row = rowOf(clip.fullpath);
    if (row >= 0) {
        removeShownRows({row});
        marks_.remove(clip.fullpath);
        return;
    }
    // Not shown (a hidden member): off the list all the same.
    QStringList gone{clip.fullpath};
    for (const ClipItem& child : clip.children)
        gone << child.fullpath;
    clips_.erase(std::remove_if(clips_.begin(), clips_.end(), [&](const ClipItem& c) { return gone.contains(c.fullpath); }),
                 clips_.end());
    marks_.remove(clip.fullpath);
    const TableRows table = tableRows(clips_, rate_.text());
    index_ = table.indexlist;
    rateless_ = table.rateless;
}

void ClipListModel::setState(const QString& fullpath, RowState state, int percent)
{
    marks_[fullpath] = Mark{state, percent};
    const int row = rowOf(fullpath);
    if (row >= 0)
        Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1), {StateRole, PercentRole});
}

int ClipListModel::rowOf(const QString& fullpath) const
{
    for (int row = 0; row < index_.size(); ++row) {
        if (clips_[index_[row]].fullpath == fullpath)
            return row;
    }
    return -1;
}

int ClipListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_.size(); }

int ClipListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kHeaders.size(); }

QVariant ClipListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    const ClipRow& row = rows_[index.row()];
    switch (role) {
    case Qt::DisplayRole: return row.cells.value(index.column());
    case Qt::ToolTipRole: {
        const QString tip = row.tooltips.value(index.column());
        return tip.isEmpty() ? QVariant() : QVariant(tip);
    }
    case StateRole: return int(marks_.value(clips_[index_[index.row()]].fullpath).state);
    case PercentRole: return marks_.value(clips_[index_[index.row()]].fullpath).percent;
    default: return {};
    }
}

QVariant ClipListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return kHeaders.value(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}
