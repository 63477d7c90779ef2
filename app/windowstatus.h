#pragma once

#include "render/runprogress.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

class QLabel;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QToolButton;

// The main window's status bar: the count of listed clips, a progress bar for a scan, a pairing
// or a run, with a Cancel button for the scan and the pairing, and the output folder with a
// button to change it.
class WindowStatus : public QObject {
    Q_OBJECT
public:
    explicit WindowStatus(QStatusBar* bar);

    void showCounts(int shown, int hidden);
    void showOutputFolder(const QString& folder);
    // The output folders chosen before, to choose again from the button beside the folder.
    void showRecentOutputs(const QStringList& folders);
    // The button that opens the output folder, shown once a run ended.
    void showOpenOutput(bool shown);
    // The bar turns while a scan starts; then "n of N files".
    void showScanStarting();
    void showScanProgress(int done, int total);
    // Pairs checked and clips without timecode looked for, of all of them, and the time left
    // once one is done.
    void showPairingProgress(int done, int total, qint64 elapsedMs);
    void showRunProgress(const RunProgress& now);
    // The progress bar shows while anything runs, Cancel only while a scan or a pairing runs;
    // the output folder cannot change meanwhile.
    void showBusy(bool cancellable, bool busy);

Q_SIGNALS:
    void cancelScanClicked();
    void changeOutputClicked();
    void recentOutputChosen(const QString& folder);
    void openOutputClicked();

private:
    QElapsedTimer shown_;
    static constexpr int kProgressEveryMs = 50;
    QProgressBar* progress_;
    QLabel* progressText_;
    QPushButton* cancelScan_;
    QLabel* counts_;
    QLabel* outputFolder_; // an ElidedLabel
    QPushButton* changeOutput_;
    QToolButton* recentOutputs_;
    QPushButton* openOutput_;
};
