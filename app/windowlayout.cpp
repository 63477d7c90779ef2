#include "app/windowlayout.h"

#include "ui_mainwindow.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

QVector<int> defaultColumnWidths(Platform platform)
{
    // The last shown column (the status, or the paired sound once shown) fills what the others
    // leave.
    if (platform == Platform::Windows)
        return {140, 80, 80, 60, 40, 446, 84, 120};
    return {140, 92, 92, 64, 44, 400, 84, 120};
}

QVector<int> columnWidthsFrom(const QVector<int>& stored, Platform platform)
{
    QVector<int> widths = defaultColumnWidths(platform);
    // A list of six stored widths replaces the first six and leaves 84 and 120 for the last two; a
    // list of three or fewer is ignored.
    if (stored.size() > 3) {
        for (int i = 0; i < widths.size() && i < stored.size(); ++i)
            widths[i] = stored[i];
    }
    return widths;
}

QVector<int> fittedColumnWidths(const QVector<ColumnNeed>& columns, int room, const QVector<int>& givingWay)
{
    QVector<int> widths;
    int total = 0;
    for (const ColumnNeed& column : columns) {
        widths << column.needed;
        total += column.hidden ? 0 : column.needed;
    }
    for (int index : givingWay) {
        if (total <= room)
            break;
        const ColumnNeed& column = columns[index];
        if (column.hidden)
            continue;
        const int cut = qMin(total - room, column.needed - qMin(column.least, column.needed));
        widths[index] -= cut;
        total -= cut;
    }
    return widths;
}

void arrangeForm(Ui_MainWindow& f)
{
    auto* source = new QVBoxLayout(f.groupBox_2);
    source->addWidget(f.picksource);
    source->addWidget(f.checkBox_sourceSub);
    source->addWidget(f.label_3);
    source->addStretch();

    // Channels 1-4 down the first column, 5-8 the second, and so on.
    auto* channels = new QGridLayout(f.groupBox_4);
    const QList<QCheckBox*> boxes
        = {f.checkBox_ch_1,  f.checkBox_ch_2,  f.checkBox_ch_3,  f.checkBox_ch_4,  f.checkBox_ch_5,  f.checkBox_ch_6,
           f.checkBox_ch_7,  f.checkBox_ch_8,  f.checkBox_ch_9,  f.checkBox_ch_10, f.checkBox_ch_11, f.checkBox_ch_12,
           f.checkBox_ch_13, f.checkBox_ch_14, f.checkBox_ch_15, f.checkBox_ch_16};
    for (int i = 0; i < boxes.size(); ++i)
        channels->addWidget(boxes[i], i % 4, i / 4);
    channels->addWidget(f.checkBox_reversedpatch, 4, 0, 1, 4);
    channels->setRowStretch(5, 1);

    auto* output = new QGridLayout(f.groupBox);
    output->addWidget(f.checkBox_VideoOut, 0, 0, 1, 2);
    output->addWidget(f.comboBox_videosize, 0, 2);
    output->addWidget(f.label, 1, 0);
    output->addWidget(f.label_GOP, 1, 1);
    output->addWidget(f.horizontalSlider_GOP, 1, 2);
    output->addWidget(f.checkBox_BurnIn, 2, 0);
    output->addWidget(f.label_fontsize, 2, 1);
    output->addWidget(f.horizontalSlider_fontsize, 2, 2);
    output->addWidget(f.checkBox_gain, 3, 0);
    output->addWidget(f.label_gain, 3, 1);
    output->addWidget(f.horizontalSlider_gain, 3, 2);
    output->addWidget(f.checkBox_retainSub, 4, 0, 1, 3);
    output->addWidget(f.label_2, 5, 0, 1, 2);
    output->addWidget(f.comboBox_audiocodec, 5, 2);
    output->setColumnStretch(2, 1);
    output->setRowStretch(6, 1);

    auto* status = new QHBoxLayout(f.groupBox_3);
    status->addWidget(f.info);

    auto* options = new QHBoxLayout;
    options->addWidget(f.groupBox_2);
    options->addWidget(f.groupBox_4);
    options->addWidget(f.groupBox, 1);
    auto* statusRow = new QHBoxLayout;
    statusRow->addWidget(f.groupBox_3, 1);
    statusRow->addWidget(f.render, 0, Qt::AlignBottom);

    auto* page = new QVBoxLayout(f.centralwidget);
    page->addLayout(options);
    page->addLayout(statusRow);
    page->addWidget(f.filterEdit);
    page->addWidget(f.tableWidget, 1);
    // The table keeps a few rows in view however small the window.
    f.tableWidget->setMinimumHeight(100);
}

QRect clampToScreen(const QRect& stored, const QRect& available, const QSize& minimum)
{
    QRect rect = stored;
    // The inner qMax keeps the upper bound from falling below the lower one, as qBound requires.
    // On a screen smaller than the minimum, the minimum size wins.
    rect.setWidth(qBound(minimum.width(), stored.width(), qMax(minimum.width(), available.width())));
    rect.setHeight(qBound(minimum.height(), stored.height(), qMax(minimum.height(), available.height())));
    // Needs the width settled above. QRect's right() is left + width - 1, hence the + 1: on a
    // screen from 0 to 1919 a window 800 wide may start at 1120 at most, so a stored 1500 becomes
    // 1120 and -200 becomes 0. A window wider than the screen starts at its left edge.
    rect.moveLeft(qBound(available.left(), stored.left(), qMax(available.left(), available.right() + 1 - rect.width())));
    rect.moveTop(qBound(available.top(), stored.top(), qMax(available.top(), available.bottom() + 1 - rect.height())));
    return rect;
}
