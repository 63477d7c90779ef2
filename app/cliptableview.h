#pragma once

#include "cliplist/cliplistmodel.h"

#include <QColor>
#include <QSortFilterProxyModel>
#include <QStyledItemDelegate>
#include <QTableView>

// The clip table. Tab leaves it for the next control (the arrow keys move within it), and it
// holds the colours a row's state and a pair's verdict are shown in, which the theme's style
// sheet sets (qproperty-goodColor, ...); the defaults suit a light palette.
class ClipTableView : public QTableView {
    Q_OBJECT
    Q_PROPERTY(QColor goodColor MEMBER goodColor_)
    Q_PROPERTY(QColor attentionColor MEMBER attentionColor_)
    Q_PROPERTY(QColor badColor MEMBER badColor_)
    Q_PROPERTY(QColor busyColor MEMBER busyColor_)
public:
    explicit ClipTableView(QWidget* parent = nullptr);

    // The colour of a tone; none for plain text.
    QColor colorOf(Tone tone) const;

private:
    QColor goodColor_{0x1e, 0x6f, 0x34};
    QColor attentionColor_{0x8a, 0x4f, 0x00};
    QColor badColor_{0xb0, 0x22, 0x1b};
    QColor busyColor_{0x17, 0x4f, 0x94};
};

// A cell keeps its tone's colour when its row is selected, so a selection does not hide which
// clips failed or paired unsure.
class ClipCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

// A file name too long for its column keeps the part that tells it from the others: its start up
// to that part, then "…" and as much of its end as fits ("A001C002…_R1AB.mov").
class ClipNameDelegate : public ClipCellDelegate {
    Q_OBJECT
public:
    using ClipCellDelegate::ClipCellDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The name as it is shown in `width` pixels of `metrics`.
    static QString shownName(const QString& name, int distinct, const QFontMetrics& metrics, int width);
};

// The clip list as the table shows it: sorted by a header click without reordering the list,
// and each cell's tone in the table's colour for it.
class ClipTableProxy : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit ClipTableProxy(const ClipTableView& view, QObject* parent = nullptr);
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Only the rows whose clip the filter text asks for (ClipListModel::rowMatches).
    void setFilterText(const QString& text);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    const ClipTableView& view_;
    QString filter_;
};
