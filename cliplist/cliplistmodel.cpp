#include "cliplist/cliplistmodel.h"

#include "cliplist/placedstarts.h"

#include "clips/clipstart.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

// In ClipColumn's order.
const QStringList kHeaders
    = {QStringLiteral("Filename"), QStringLiteral("TC"),        QStringLiteral("Duration"), QStringLiteral("Fps"),
       QStringLiteral("Chan"),     QStringLiteral("Full path"), QStringLiteral("Status"),   QStringLiteral("Sound")};

} // namespace

ClipListModel::ClipListModel(QObject* parent) : QAbstractTableModel(parent) {}

void ClipListModel::setRate(const FrameRate& rate)
{
    if (rate == rate_)
        return;
    rate_ = rate;
    // The rate changes texts, sort keys and rateless_, but not which clips are shown. index_
    // therefore stays valid, and dataChanged is enough where a model reset would cost the views
    // their selection.
    const TableRows table = tableRows(clips_, rate_);
    rows_ = table.rows;
    rateless_ = table.rateless;
    if (!rows_.isEmpty())
        Q_EMIT dataChanged(index(0, 0), index(rows_.size() - 1, columnCount() - 1));
}

void ClipListModel::setClips(const QVector<ClipItem>& clips)
{
    beginResetModel();
    clips_ = clips;
    // Marks, pairs and the undo copy all refer to the old list, so none of them may outlive it.
    marks_.clear();
    undo_.reset();
    pairs_.clear();
    paired_ = false;
    rebuildRows();
    endResetModel();
}

void ClipListModel::setPairs(const QVector<SoundPair>& pairs)
{
    pairs_ = pairs;
    paired_ = true;
    // Pairs are looked up when a cell is read, so no row has to be rebuilt and only the Sound
    // column is repainted.
    if (!rows_.isEmpty())
        Q_EMIT dataChanged(index(0, SoundColumn), index(rows_.size() - 1, SoundColumn));
}

void ClipListModel::updateClips(const QVector<ClipItem>& changed)
{
    clips_ = withPlacedStarts(clips_, changed);
    const TableRows table = tableRows(clips_, rate_);
    rows_ = table.rows;
    rateless_ = table.rateless;
    if (!rows_.isEmpty())
        Q_EMIT dataChanged(index(0, 0), index(rows_.size() - 1, columnCount() - 1));
}

std::optional<qint64> ClipListModel::correctionFrames(const SoundPair& pair, const ClipItem& camera) const
{
    if (pair.verdict != Verdict::Corrected || !pair.offsetSamples || !pair.waveformOffsetSamples || pair.samrate <= 0)
        return std::nullopt;
    const FrameRate rate = rate_.isSameAsSource() ? ownRate(camera).value_or(FrameRate::byDefault()) : rate_;
    return std::llround(double(*pair.waveformOffsetSamples - *pair.offsetSamples) / pair.samrate * rate.value());
}

Tone ClipListModel::stateTone(RenderState state)
{
    switch (state) {
    case RenderState::Waiting: return Tone::Plain;
    case RenderState::Rendering: return Tone::Busy;
    case RenderState::Done: return Tone::Good;
    case RenderState::Failed: return Tone::Bad;
    case RenderState::Stopped:
    case RenderState::Skipped: return Tone::Attention;
    }
    return Tone::Plain;
}

Tone ClipListModel::verdictTone(const SoundPair& pair)
{
    if (pair.verdict == Verdict::Corrected)
        return Tone::Attention;
    if (pair.verdict == Verdict::ByTimecode)
        return Tone::Plain;
    return pair.trusted() ? Tone::Good : Tone::Bad;
}

QVariant ClipListModel::soundData(const ClipItem& clip, int role) const
{
    QVector<const SoundPair*> mine;
    for (const SoundPair& pair : pairs_) {
        if (pair.camera == clip.fullpath)
            mine << &pair;
    }
    if (mine.isEmpty())
        return QVariant();
    const SoundPair& first = *mine.first();
    // The verdict in words, and how far the sound moved a slipped timecode; a place the sound
    // never confirmed is to be checked by hand.
    if (role == Qt::DisplayRole) {
        QString text = QFileInfo(first.sound).fileName() + QStringLiteral(": ") + first.verdictWord();
        if (const auto frames = correctionFrames(first, clip))
            text += QStringLiteral(" %1%2 fr").arg(*frames > 0 ? QStringLiteral("+") : QString()).arg(*frames);
        return text;
    }
    if (role == ToneRole)
        return int(verdictTone(first));
    if (role == SortRole)
        return QFileInfo(first.sound).fileName().toLower();
    QStringList lines;
    for (const SoundPair* pair : mine) {
        const auto offset = pair->measuredOffset();
        QString line = QStringLiteral("%1: %2, offset %3 samples (%4 s), confidence %5")
                           .arg(QFileInfo(pair->sound).fileName(), pair->verdictWord())
                           .arg(offset ? QString::number(*offset) : QStringLiteral("?"))
                           .arg(offset ? QString::number(double(*offset) / pair->samrate, 'f', 3) : QStringLiteral("?"))
                           .arg(pair->confidence, 0, 'f', 1);
        if (pair->speedPpm)
            line += QStringLiteral(", speed %1 ppm").arg(*pair->speedPpm, 0, 'f', 1);
        for (const QString& note : pair->notes)
            line += QStringLiteral("; ") + note;
        lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

int ClipListModel::addClips(const QVector<ClipItem>& clips)
{
    distinct_.reset();
    QSet<QString> listed;
    for (const ClipItem& clip : clips_)
        listed.insert(clip.fullpath);
    QVector<ClipItem> added;
    for (const ClipItem& clip : clips) {
        if (listed.contains(clip.fullpath))
            continue;
        listed.insert(clip.fullpath);
        added << clip;
    }
    const TableRows table = tableRows(added, rate_);
    if (!table.rows.isEmpty()) {
        beginInsertRows(QModelIndex(), rows_.size(), rows_.size() + table.rows.size() - 1);
        for (int i = 0; i < table.rows.size(); ++i) {
            rows_ << table.rows[i];
            index_ << clips_.size() + table.indexlist[i];
        }
        rateless_ << table.rateless;
        clips_ << added;
        endInsertRows();
    } else {
        clips_ << added;
    }
    undo_.reset();
    return table.rows.size();
}

void ClipListModel::appendClips(const QVector<ClipItem>& clips)
{
    distinct_.reset();
    undo_.reset();
    const int shown = int(std::count_if(clips.begin(), clips.end(), [](const ClipItem& clip) { return clip.display; }));
    const int row = rows_.size();
    if (shown > 0)
        beginInsertRows(QModelIndex(), row, row + shown - 1);
    for (const ClipItem& clip : clips) {
        clips_.append(clip);
        if (!clip.display)
            continue;
        rows_.append(clipRow(clip, rate_));
        index_.append(clips_.size() - 1);
        if (!rows_.last().rateDetected)
            rateless_ << clip.fullpath;
    }
    if (shown > 0)
        endInsertRows();
}

void ClipListModel::clear() { setClips({}); }

void ClipListModel::rebuildRows()
{
    distinct_.reset();
    const TableRows table = tableRows(clips_, rate_);
    rows_ = table.rows;
    index_ = table.indexlist;
    rateless_ = table.rateless;
}

QStringList ClipListModel::removeShownRows(const QVector<int>& rows)
{
    distinct_.reset();
    QStringList alsoremove;
    const QVector<ClipItem> before = clips_;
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
    QSet<QString> listed;
    for (const ClipItem& clip : clips_)
        listed.insert(clip.fullpath);
    Undo taken;
    for (int k = 0; k < before.size(); ++k) {
        if (listed.contains(before[k].fullpath))
            continue;
        taken.removed << qMakePair(k, before[k]);
        if (marks_.contains(before[k].fullpath))
            taken.marks.insert(before[k].fullpath, marks_.value(before[k].fullpath));
    }
    for (const SoundPair& pair : pairs_) {
        if (!listed.contains(pair.camera) || !listed.contains(pair.sound))
            taken.pairs << pair;
    }
    for (auto it = marks_.begin(); it != marks_.end();)
        it = listed.contains(it.key()) ? std::next(it) : marks_.erase(it);
    if (!taken.removed.isEmpty())
        undo_ = std::move(taken);
    // Positions behind the removed clips moved; the rows themselves are the same.
    const TableRows table = tableRows(clips_, rate_);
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

bool ClipListModel::undoRemoval()
{
    if (!undo_)
        return false;
    beginResetModel();
    // Back where each was: the list since differs from the one then only by what was taken.
    for (auto [at, clip] : undo_->removed) {
        // Nothing renders it now: a clip taken mid-render waits again.
        if (clip.renderState == RenderState::Rendering)
            clip.renderState = RenderState::Waiting;
        clips_.insert(std::min(at, int(clips_.size())), clip);
    }
    for (auto it = undo_->marks.cbegin(); it != undo_->marks.cend(); ++it) {
        const auto back = std::find_if(clips_.cbegin(), clips_.cend(), [&](const ClipItem& c) { return c.fullpath == it.key(); });
        if (back != clips_.cend() && back->renderState != RenderState::Waiting)
            marks_.insert(it.key(), it.value());
    }
    for (const SoundPair& pair : undo_->pairs) {
        const bool known = std::any_of(pairs_.cbegin(), pairs_.cend(),
                                       [&](const SoundPair& p) { return p.camera == pair.camera && p.sound == pair.sound; });
        if (!known)
            pairs_ << pair;
    }
    undo_.reset();
    rebuildRows();
    endResetModel();
    return true;
}

int ClipListModel::removeFinished()
{
    QVector<int> done;
    for (int row = 0; row < index_.size(); ++row) {
        if (clips_[index_[row]].renderState == RenderState::Done)
            done << row;
    }
    // Going through removeShownRows takes the hidden members along and lets undoRemoval bring
    // everything back. With nothing done, the earlier undo copy stays.
    if (!done.isEmpty())
        removeShownRows(done);
    return done.size();
}

bool ClipListModel::renewIfAllDone()
{
    if (index_.isEmpty())
        return false;
    for (int position : index_) {
        if (clips_[position].renderState != RenderState::Done)
            return false;
    }
    // Shown clips alone decide, but the hidden members are set back to waiting with them.
    for (ClipItem& clip : clips_)
        clip.renderState = RenderState::Waiting;
    marks_.clear();
    if (!rows_.isEmpty())
        Q_EMIT dataChanged(index(0, 0), index(rows_.size() - 1, columnCount() - 1));
    return true;
}

void ClipListModel::setState(const QString& fullpath, RenderState state, int percent, const QString& why)
{
    // Only clips with a row are found, so a report for a clip taken off the list meanwhile is
    // dropped.
    const int row = rowOf(fullpath);
    if (row < 0)
        return;
    // The mark is replaced whole, so a call without percent or reason sets them back to 0 and
    // empty.
    marks_[fullpath] = Mark{percent, why};
    // A rendered clip (its hidden members with it) is left out of the next run.
    clips_[index_[row]].renderState = state;
    Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
}

RenderState ClipListModel::state(const QString& fullpath) const
{
    const int row = rowOf(fullpath);
    return row < 0 ? RenderState::Waiting : clips_[index_[row]].renderState;
}

QString ClipListModel::statusText(RenderState state, const Mark& mark)
{
    switch (state) {
    case RenderState::Waiting: return QStringLiteral("waiting");
    case RenderState::Rendering: return QStringLiteral("rendering %1%").arg(mark.percent);
    case RenderState::Done: return QStringLiteral("done");
    case RenderState::Failed: return QStringLiteral("failed");
    case RenderState::Stopped: return QStringLiteral("stopped");
    case RenderState::Skipped: return QStringLiteral("skipped");
    }
    return QString();
}

int ClipListModel::rowOf(const QString& fullpath) const
{
    // A plain search, so its time grows with the list, but there is no second index by path to
    // keep right.
    for (int row = 0; row < index_.size(); ++row) {
        if (clips_[index_[row]].fullpath == fullpath)
            return row;
    }
    return -1;
}

// A valid parent is a cell, and the cells of a table have no children.
int ClipListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_.size(); }

int ClipListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(ColumnCount); }

QVariant ClipListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    const ClipRow& row = rows_[index.row()];
    const ClipItem& clip = clips_[index_[index.row()]];
    if (index.column() == SoundColumn) {
        if (role == Qt::ToolTipRole) {
            const QVariant own = soundData(clip, role);
            return row.cells.value(PathColumn) + (own.isValid() ? QLatin1Char('\n') + own.toString() : QString());
        }
        return role == Qt::DisplayRole || role == SortRole || role == ToneRole ? soundData(clip, role) : QVariant();
    }
    const Mark mark = marks_.value(clip.fullpath);
    const bool status = index.column() == StatusColumn;
    switch (role) {
    case Qt::DisplayRole: return status ? statusText(clip.renderState, mark) : row.cells.value(index.column());
    case Qt::ToolTipRole: {
        // Every cell names the clip in full, as names are cut short in the middle to fit.
        QString tip = row.cells.value(PathColumn);
        const QString own = status ? mark.why : row.tooltips.value(index.column());
        if (!own.isEmpty())
            tip += QLatin1Char('\n') + own;
        return tip;
    }
    case SortRole: return status ? QVariant(int(clip.renderState)) : row.sortKeys.value(index.column());
    case StateRole: return int(clip.renderState);
    case PercentRole: return mark.percent;
    case ToneRole: return status ? int(stateTone(clip.renderState)) : int(Tone::Plain);
    case DistinctRole: {
        if (!distinct_) {
            QStringList names;
            for (const ClipRow& r : rows_)
                names << r.cells.value(NameColumn);
            distinct_ = distinctLengths(names);
        }
        return distinct_->value(index.row());
    }
    default: return {};
    }
}

QString ClipListModel::rowDetails(int row) const
{
    if (row < 0 || row >= index_.size())
        return QString();
    const ClipItem& clip = clips_[index_[row]];
    const Mark mark = marks_.value(clip.fullpath);
    QString details = clip.fn + QStringLiteral(": ") + statusText(clip.renderState, mark);
    if (!mark.why.isEmpty())
        details += QStringLiteral(" (") + QString(mark.why).replace(QLatin1Char('\n'), QStringLiteral("; ")) + QLatin1Char(')');
    const QVariant sound = soundData(clip, Qt::ToolTipRole);
    if (sound.isValid() && !sound.toString().isEmpty())
        details += QStringLiteral(" — ") + sound.toString().replace(QLatin1Char('\n'), QStringLiteral("; "));
    return details;
}

bool ClipListModel::rowMatches(int row, const QString& filter) const
{
    const QString wanted = filter.trimmed();
    if (wanted.isEmpty())
        return true;
    if (row < 0 || row >= index_.size())
        return false;
    const ClipItem& clip = clips_[index_[row]];
    const QStringList texts
        = {clip.fn, clip.scene, clip.take, data(index(row, StatusColumn)).toString(), data(index(row, SoundColumn)).toString()};
    return std::any_of(texts.begin(), texts.end(),
                       [&](const QString& text) { return text.contains(wanted, Qt::CaseInsensitive); });
}

QVariant ClipListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return kHeaders.value(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}
