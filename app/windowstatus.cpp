#include "app/windowstatus.h"

#include "app/elidedlabel.h"

#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>

WindowStatus::WindowStatus(QStatusBar* bar) : QObject(bar)
{
    progress_ = new QProgressBar(bar);
    progress_->setObjectName(QStringLiteral("runProgress"));
    // The bar shows how far; the words beside it are never cut, whatever the window's width.
    progress_->setTextVisible(false);
    progress_->setFixedWidth(120);
    progress_->hide();
    progressText_ = new QLabel(bar);
    progressText_->setObjectName(QStringLiteral("runProgressText"));
    progressText_->hide();
    cancelScan_ = new QPushButton(QStringLiteral("Cancel"), bar);
    cancelScan_->setObjectName(QStringLiteral("cancelScan"));
    cancelScan_->hide();
    connect(cancelScan_, &QPushButton::clicked, this, &WindowStatus::cancelScanClicked);
    counts_ = new QLabel(bar);
    counts_->setObjectName(QStringLiteral("listCount"));
    outputFolder_ = new ElidedLabel(bar);
    outputFolder_->setObjectName(QStringLiteral("outputFolder"));
    changeOutput_ = new QPushButton(QStringLiteral("Output folder…"), bar);
    changeOutput_->setObjectName(QStringLiteral("changeOutput"));
    connect(changeOutput_, &QPushButton::clicked, this, &WindowStatus::changeOutputClicked);
    recentOutputs_ = new QToolButton(bar);
    recentOutputs_->setObjectName(QStringLiteral("recentOutputs"));
    recentOutputs_->setToolTip(QStringLiteral("Recent output folders"));
    recentOutputs_->setArrowType(Qt::DownArrow);
    recentOutputs_->setPopupMode(QToolButton::InstantPopup);
    recentOutputs_->setMenu(new QMenu(recentOutputs_));
    openOutput_ = new QPushButton(QStringLiteral("Open output folder"), bar);
    openOutput_->setObjectName(QStringLiteral("openOutput"));
    openOutput_->hide();
    connect(openOutput_, &QPushButton::clicked, this, &WindowStatus::openOutputClicked);
    bar->addWidget(counts_);
    bar->addWidget(progress_);
    bar->addWidget(progressText_);
    bar->addWidget(cancelScan_);
    bar->addPermanentWidget(openOutput_);
    bar->addPermanentWidget(outputFolder_, 1);
    bar->addPermanentWidget(changeOutput_);
    bar->addPermanentWidget(recentOutputs_);
}

void WindowStatus::showCounts(int shown, int hidden)
{
    QString text = QStringLiteral("%1 %2 listed").arg(shown).arg(shown == 1 ? QStringLiteral("clip") : QStringLiteral("clips"));
    if (hidden > 0)
        text += QStringLiteral(", %1 hidden in groups").arg(hidden);
    counts_->setText(text);
}

void WindowStatus::showOutputFolder(const QString& folder)
{
    outputFolder_->setText(QStringLiteral("Output: ")
                           + (folder.isEmpty() ? QStringLiteral("not chosen") : QDir::toNativeSeparators(folder)));
}

void WindowStatus::showRecentOutputs(const QStringList& folders)
{
    QMenu* menu = recentOutputs_->menu();
    menu->clear();
    for (const QString& folder : folders) {
        QAction* entry = menu->addAction(QDir::toNativeSeparators(folder));
        connect(entry, &QAction::triggered, this, [this, folder] { Q_EMIT recentOutputChosen(folder); });
    }
    recentOutputs_->setEnabled(!folders.isEmpty());
}

void WindowStatus::showOpenOutput(bool shown) { openOutput_->setVisible(shown); }

void WindowStatus::showScanStarting()
{
    progress_->setRange(0, 0);
    progressText_->clear();
}

void WindowStatus::showScanProgress(int done, int total)
{
    // Thousands of small files arrive faster than anyone reads: the line is laid out again a few
    // times a second, and at the first and last.
    if (done > 0 && done < total && shown_.isValid() && shown_.elapsed() < kProgressEveryMs)
        return;
    shown_.start();
    progress_->setRange(0, qMax(1, total));
    progress_->setValue(done);
    progressText_->setText(QStringLiteral("%1 of %2 files").arg(done).arg(total));
}

void WindowStatus::showPairingProgress(int done, int total, qint64 elapsedMs)
{
    progress_->setRange(0, qMax(1, total));
    progress_->setValue(done);
    QString text = QStringLiteral("pairing %1 of %2").arg(done).arg(total);
    if (done > 0 && done < total)
        text += QStringLiteral(", ") + timeLeftText(elapsedMs / 1000.0 * (total - done) / done);
    progressText_->setText(text);
}

void WindowStatus::showRunProgress(const RunProgress& now)
{
    progress_->setRange(0, 1000);
    progress_->setValue(int(now.fraction() * 1000));
    progressText_->setText(now.text());
}

void WindowStatus::showBusy(bool cancellable, bool busy)
{
    cancelScan_->setVisible(cancellable);
    progress_->setVisible(busy);
    progressText_->setVisible(busy);
    changeOutput_->setEnabled(!busy);
    recentOutputs_->setEnabled(!busy && !recentOutputs_->menu()->isEmpty());
}
