#include "app/cliptableview.h"

#include <QApplication>
#include <QBrush>
#include <QPainter>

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

void ClipCellDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const QVariant tone = index.data(Qt::ForegroundRole);
    if ((option->state & QStyle::State_Selected) && tone.canConvert<QBrush>())
        option->palette.setBrush(QPalette::HighlightedText, tone.value<QBrush>());
}

void ClipNameDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem shown = option;
    initStyleOption(&shown, index);
    const QWidget* view = option.widget;
    QStyle* style = view ? view->style() : QApplication::style();
    const int room = style->subElementRect(QStyle::SE_ItemViewItemText, &shown, view).width()
        - 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
    shown.text = shownName(shown.text, index.data(ClipListModel::DistinctRole).toInt(), shown.fontMetrics, room);
    shown.textElideMode = Qt::ElideNone;
    style->drawControl(QStyle::CE_ItemViewItem, &shown, painter, view);
}

QString ClipNameDelegate::shownName(const QString& name, int distinct, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(name) <= width || distinct <= 0 || distinct >= name.size())
        return metrics.elidedText(name, Qt::ElideMiddle, width);
    const QString head = name.left(distinct);
    const int rest = width - metrics.horizontalAdvance(head);
    if (rest <= metrics.horizontalAdvance(QStringLiteral("…")))
        return metrics.elidedText(name, Qt::ElideRight, width);
    return head + metrics.elidedText(name.mid(distinct), Qt::ElideLeft, rest);
}

ClipTableProxy::ClipTableProxy(const ClipTableView& view, QObject* parent) : QSortFilterProxyModel(parent), view_(view) {}

void ClipTableProxy::setFilterText(const QString& text)
{
    filter_ = text;
    invalidateFilter();
}

bool ClipTableProxy::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    const auto* list = qobject_cast<const ClipListModel*>(sourceModel());
    return !list || list->rowMatches(sourceRow, filter_);
}

QVariant ClipTableProxy::data(const QModelIndex& index, int role) const
{
    if (role != Qt::ForegroundRole)
        return QSortFilterProxyModel::data(index, role);
    const QColor color = view_.colorOf(Tone(QSortFilterProxyModel::data(index, ClipListModel::ToneRole).toInt()));
    return color.isValid() ? QVariant(QBrush(color)) : QVariant();
}
