#include "app/cliptableview.h"

#include <QBrush>

ClipTableView::ClipTableView(QWidget* parent) : QTableView(parent) { setTabKeyNavigation(false); }

QColor ClipTableView::colorOf(Tone tone) const
{
    switch (tone) {
    case Tone::Plain: return QColor();
    case Tone::Good: return goodColor_;
    case Tone::Attention: return attentionColor_;
    case Tone::Bad: return badColor_;
    case Tone::Busy: return busyColor_;
    }
    return QColor();
}

ClipTableProxy::ClipTableProxy(const ClipTableView& view, QObject* parent) : QSortFilterProxyModel(parent), view_(view) {}

QVariant ClipTableProxy::data(const QModelIndex& index, int role) const
{
    if (role != Qt::ForegroundRole)
        return QSortFilterProxyModel::data(index, role);
    const QColor color = view_.colorOf(Tone(QSortFilterProxyModel::data(index, ClipListModel::ToneRole).toInt()));
    return color.isValid() ? QVariant(QBrush(color)) : QVariant();
}
