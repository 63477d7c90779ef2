// The clip table: its set-up, its columns' widths, its menus, and removing and restoring rows.
#include "app/mywindow.h"

#include "app/windowlayout.h"
#include "cliplist/cliptable.h"
#include "ui_mainwindow.h"

#include <QBoxLayout>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>

#include <algorithm>
#include <functional>

void Mywindow::setUpTable()
{
    sorted_ = std::make_unique<ClipTableProxy>(*ui->tableWidget);
    sorted_->setSourceModel(&todolist);
    sorted_->setSortRole(ClipListModel::SortRole);
    sorted_->setSortCaseSensitivity(Qt::CaseInsensitive);
    ui->tableWidget->setModel(sorted_.get());
    ui->tableWidget->installEventFilter(this);
    ui->tableWidget->viewport()->installEventFilter(this);
    ui->tableWidget->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Names differ at their ends (..._final.WAV): cut them in the middle.
    ui->tableWidget->setTextElideMode(Qt::ElideMiddle);
    // A header click sorts the view by the column's value; it selects nothing, so Delete after it
    // removes nothing. The list itself keeps its order (the run renders in list order).
    ui->tableWidget->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    ui->tableWidget->setSortingEnabled(true);
    ui->tableWidget->setItemDelegate(new ClipCellDelegate(ui->tableWidget));
    ui->tableWidget->setItemDelegateForColumn(NameColumn, new ClipNameDelegate(ui->tableWidget));
    // A path stays on its line, cut short if it must.
    ui->tableWidget->setWordWrap(false);
    ui->tableWidget->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->tableWidget, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { rowMenu()->exec(ui->tableWidget->viewport()->mapToGlobal(at)); });
    // What the current row's state and pairing say, in sight rather than only in a tooltip.
    rowDetails_ = new ElidedLabel(ui->centralwidget);
    rowDetails_->setObjectName(QStringLiteral("rowDetails"));
    qobject_cast<QBoxLayout*>(ui->centralwidget->layout())->addWidget(rowDetails_);
    connect(ui->tableWidget->selectionModel(), &QItemSelectionModel::currentChanged, this, &Mywindow::showRowDetails);
    connect(&todolist, &QAbstractItemModel::dataChanged, this, &Mywindow::showRowDetails);
    // The filter narrows the rows shown; the list, and what a run renders, stay whole.
    connect(ui->filterEdit, &QLineEdit::textChanged, sorted_.get(), &ClipTableProxy::setFilterText);
    // A double click plays the clip in the desktop's player.
    connect(ui->tableWidget, &QAbstractItemView::doubleClicked, this, &Mywindow::openClip);
    // The header's menu hides and shows columns.
    ui->tableWidget->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->tableWidget->horizontalHeader(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { columnMenu()->exec(ui->tableWidget->horizontalHeader()->mapToGlobal(at)); });
    // The Sound column shows once sound has been paired with picture.
    ui->tableWidget->setColumnHidden(SoundColumn, true);
    // What the cells need is measured again once they change.
    const auto forget = [this] { contentWidths_.reset(); };
    connect(&todolist, &QAbstractItemModel::modelReset, this, forget);
    connect(&todolist, &QAbstractItemModel::rowsInserted, this, forget);
    connect(&todolist, &QAbstractItemModel::rowsRemoved, this, forget);
    connect(&todolist, &QAbstractItemModel::dataChanged, this, forget);
    // A column the user drags keeps its width; the others follow the table's room.
    connect(ui->tableWidget->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column) {
        if (!fitting_ && (QGuiApplication::mouseButtons() & Qt::LeftButton))
            userSized_.insert(column);
    });
    // The status takes what is left, so no empty strip follows the last header.
    ui->tableWidget->horizontalHeader()->setStretchLastSection(true);
    // The stretching last column starts narrow, so it fills exactly what the others leave.
    const QVector<int> widths = columnWidthsFrom(prefs.get(setting::columnwidth), ctx_.platform());
    for (int i = 0; i + 1 < widths.size(); ++i)
        ui->tableWidget->setColumnWidth(i, widths[i]);
    ui->tableWidget->setColumnWidth(widths.size() - 1, ui->tableWidget->horizontalHeader()->minimumSectionSize());
}

QVector<int> Mywindow::columnWidths() const
{
    QVector<int> widths;
    for (int i = 0; i < todolist.columnCount(); ++i)
        widths << ui->tableWidget->columnWidth(i);
    return widths;
}

QVector<ClipItem> Mywindow::selectedClips() const
{
    QVector<ClipItem> clips;
    QVector<int> rows = selectedListRows();
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (int row : rows) {
        if (row >= 0 && row < todolist.indexlist().size())
            clips << todolist.clips()[todolist.indexlist()[row]];
    }
    return clips;
}

void Mywindow::showRowDetails()
{
    const QModelIndex current = sorted_->mapToSource(ui->tableWidget->currentIndex());
    rowDetails_->setText(current.isValid() ? todolist.rowDetails(current.row()) : QString());
}

void Mywindow::openClip(const QModelIndex& at)
{
    const QModelIndex source = sorted_->mapToSource(at);
    if (!source.isValid() || source.row() >= todolist.indexlist().size())
        return;
    const QString path = todolist.clips()[todolist.indexlist()[source.row()]].fullpath;
    if (!dialogs_->openExternally(path))
        warnuser(QStringLiteral("No program on this computer opens %1.").arg(QDir::toNativeSeparators(path)));
}

std::unique_ptr<QMenu> Mywindow::columnMenu()
{
    auto menu = std::make_unique<QMenu>(this);
    // The name stays: a row without it tells nothing.
    for (int column = NameColumn + 1; column < todolist.columnCount(); ++column) {
        // The Sound column has something to show only once pairing ran.
        if (column == SoundColumn && !todolist.paired())
            continue;
        QAction* action = menu->addAction(todolist.headerData(column, Qt::Horizontal).toString());
        action->setObjectName(QStringLiteral("column%1").arg(column));
        action->setCheckable(true);
        action->setChecked(!ui->tableWidget->isColumnHidden(column));
        connect(action, &QAction::toggled, this, [this, column](bool shown) {
            ui->tableWidget->setColumnHidden(column, !shown);
            fitColumns();
        });
    }
    return menu;
}

std::unique_ptr<QMenu> Mywindow::rowMenu()
{
    auto menu = std::make_unique<QMenu>(this);
    const bool idle = !scanning() && !rendering() && !pairing();
    const bool any = !selectedClips().isEmpty();
    const auto add = [&](const char* name, const QString& text, void (Mywindow::*operation)(), bool enabled) {
        QAction* action = menu->addAction(text, this, operation);
        action->setObjectName(QLatin1String(name));
        action->setEnabled(enabled && any);
    };
    add("rowOpenOutput", QStringLiteral("Open the output file's folder"), &Mywindow::openOutputOfSelected, true);
    add("rowShowSource", QStringLiteral("Show the source in the file manager"), &Mywindow::showSourceOfSelected, true);
    menu->addSeparator();
    add("rowRender", QStringLiteral("Render only these clips"), &Mywindow::renderSelected, idle);
    add("rowPair", QStringLiteral("Pair these clips again"), &Mywindow::pairSelected, idle);
    menu->addSeparator();
    add("rowRemove", QStringLiteral("Remove"), &Mywindow::removeSelectedRows, !scanning());
    return menu;
}

void Mywindow::openOutputOfSelected()
{
    const RenderSettings settings = renderSettingsFrom(prefs, ctx_.platform());
    QStringList folders;
    for (const ClipItem& clip : selectedClips())
        folders << QFileInfo(slashPath(ctx_.platform(), outputPathFor(clip, settings))).path();
    folders.removeDuplicates();
    for (const QString& folder : folders)
        open_file(folder);
}

void Mywindow::showSourceOfSelected()
{
    QStringList folders;
    for (const ClipItem& clip : selectedClips())
        folders << QFileInfo(clip.fullpath).path();
    folders.removeDuplicates();
    for (const QString& folder : folders)
        open_file(folder);
}

Mywindow::ContentWidths Mywindow::contentWidths() const
{
    // Widths of the longest texts only: the widest cell is among the longest in characters, and
    // measuring every cell of thousands of rows would hold up the window.
    constexpr int kMeasured = 16;
    const QFontMetrics metrics = ui->tableWidget->fontMetrics();
    ContentWidths widths;
    widths.cells.fill(0, ColumnCount);
    QVector<std::pair<int, int>> lengths(todolist.rowCount());
    const auto longest = [&](const std::function<QString(int)>& textOf, const std::function<int(const QString&)>& width) {
        for (int row = 0; row < lengths.size(); ++row)
            lengths[row] = {int(textOf(row).size()), row};
        const int measured = qMin(kMeasured, int(lengths.size()));
        std::partial_sort(lengths.begin(), lengths.begin() + measured, lengths.end(), std::greater<>());
        int widest = 0;
        for (int k = 0; k < measured; ++k)
            widest = qMax(widest, width(textOf(lengths[k].second)));
        return widest;
    };
    const auto advance = [&metrics](const QString& text) { return metrics.horizontalAdvance(text); };
    for (int column = 0; column < ColumnCount; ++column)
        widths.cells[column] = longest([&](int row) { return todolist.index(row, column).data().toString(); }, advance);
    // Each name up to the part that tells it apart, and its extension.
    widths.nameLeast = longest(
        [&](int row) {
            const QModelIndex index = todolist.index(row, NameColumn);
            const QString name = index.data().toString();
            return name.left(index.data(ClipListModel::DistinctRole).toInt()) + QStringLiteral("….") + QFileInfo(name).suffix();
        },
        advance);
    return widths;
}

QVector<ColumnNeed> Mywindow::columnNeeds()
{
    const QTableView* table = ui->tableWidget;
    const QFontMetrics metrics = table->fontMetrics();
    if (!contentWidths_)
        contentWidths_ = contentWidths();
    QVector<ColumnNeed> columns(ColumnCount);
    for (int column = 0; column < ColumnCount; ++column) {
        columns[column].hidden = table->isColumnHidden(column);
        // The header's words, and the widest cell.
        const QString title = todolist.headerData(column, Qt::Horizontal).toString();
        columns[column].needed
            = qMin(kWidestCell, qMax(metrics.horizontalAdvance(title), contentWidths_->cells[column]) + kCellPadding);
        columns[column].least = columns[column].needed;
    }
    // The status cell grows to "rendering 100%" during a run: room for it from the start.
    columns[StatusColumn].needed = columns[StatusColumn].least
        = qMax(columns[StatusColumn].needed, metrics.horizontalAdvance(QStringLiteral("rendering 100%")) + kCellPadding);
    columns[NameColumn].least = qMin(contentWidths_->nameLeast + kCellPadding, columns[NameColumn].needed);
    columns[PathColumn].least = qMin(kNarrowestPath, columns[PathColumn].needed);
    for (int column : userSized_)
        columns[column].needed = columns[column].least = table->columnWidth(column);
    return columns;
}

void Mywindow::fitColumns()
{
    // An empty table keeps the widths stored from the last session; a scan's rows are sized
    // once it has ended.
    if (todolist.rowCount() == 0 || scanning())
        return;
    QTableView* table = ui->tableWidget;
    const QVector<int> widths = fittedColumnWidths(columnNeeds(), table->viewport()->width(), {PathColumn, NameColumn});
    int last = ColumnCount - 1;
    while (last > 0 && table->isColumnHidden(last))
        --last;
    // The last column shown stretches over what the others leave.
    fitting_ = true;
    for (int column = 0; column < last; ++column)
        table->setColumnWidth(column, widths[column]);
    fitting_ = false;
}

bool Mywindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->tableWidget->viewport() && event->type() == QEvent::Resize)
        fitColumns();
    if (watched != ui->tableWidget)
        return false;
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
            // While a scan fills the table its rows are not yet the list's: keys wait for the end.
            if (!scanning())
                removeSelectedRows();
            return true;
        }
    }
    return false;
}

QVector<int> Mywindow::selectedListRows() const
{
    QVector<int> rows;
    for (const QModelIndex& index : ui->tableWidget->selectionModel()->selectedIndexes())
        rows << sorted_->mapToSource(index).row();
    return rows;
}

void Mywindow::removeSelectedRows()
{
    // While a scan fills the table its rows are not yet the list's.
    if (scanning())
        return;
    const QVector<int> rows = selectedListRows();
    QStringList before;
    for (const ClipItem& clip : todolist.clips())
        before << clip.fullpath;
    alsoremove = todolist.removeShownRows(rows);
    // Rows deleted during a run leave the part of it not yet started.
    for (const ClipItem& clip : todolist.clips())
        before.removeOne(clip.fullpath);
    run_.withdraw(before);
}

void Mywindow::undoRemoval()
{
    // The clips come back waiting; a run already going does not take them.
    if (scanning())
        return;
    QSet<QString> listed;
    for (const ClipItem& clip : todolist.clips())
        listed.insert(clip.fullpath);
    QScrollBar* scroll = ui->tableWidget->verticalScrollBar();
    const int at = scroll->value();
    const int before = todolist.shownCount();
    if (!todolist.undoRemoval())
        return;
    const int putBack = todolist.shownCount() - before;
    info(putBack == 1 ? QStringLiteral("1 clip put back") : QStringLiteral("%1 clips put back").arg(putBack));
    // The rows put back are selected again, and the view stays where it was.
    QItemSelection back;
    for (int row = 0; row < todolist.rowCount(); ++row) {
        if (!listed.contains(todolist.clips()[todolist.indexlist()[row]].fullpath)) {
            const QModelIndex shown = sorted_->mapFromSource(todolist.index(row, 0));
            back.select(shown, shown);
        }
    }
    ui->tableWidget->selectionModel()->select(back, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scroll->setValue(at);
}

void Mywindow::removeFinished()
{
    if (scanning() || rendering())
        return;
    // The status line speaks of the list as it is now, not of the run that made those clips.
    const int removed = todolist.removeFinished();
    info(removed == 1 ? QStringLiteral("1 finished clip removed (Ctrl+Z puts it back)")
                      : QStringLiteral("%1 finished clips removed (Ctrl+Z puts them back)").arg(removed));
}
