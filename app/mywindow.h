#pragma once

#include "app/cliptableview.h"
#include "app/dialogs.h"
#include "app/elidedlabel.h"
#include "app/windowlayout.h"
#include "base/appcontext.h"
#include "cliplist/cliplistmodel.h"
#include "cliplist/scanrun.h"
#include "clips/clipitem.h"
#include "render/conformrun.h"
#include "render/ownershiprun.h"
#include "render/renderrun.h"
#include "settings/prefs.h"
#include "sync/syncrun.h"
#include "timeline/timelineformat.h"
#include "tools/findffmpeg.h"
#include "tools/toolpick.h"
#include "transcript/renderedclockrun.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class QMenu;
class Ui_MainWindow;
class WindowStatus;

extern const char* const kStopRun;
extern const char* const kStopRunSeveral;
extern const char* const kQuitDuringRun;
extern const char* const kNoPdfViewer;
// How the window's user chooses one rate for a list whose clips run at several.
extern const char* const kChooseRateInSetup;
// The answers to the question about clips short of the ticked channels, in order.
extern const char* const kShortChannelAnswers[3];

// The main window: it owns the settings record and the form, sets every control from the
// settings, and turns each control's use into a call of the core.
class Mywindow : public QMainWindow {
    Q_OBJECT
public:
    // `dialogs` answers message boxes and opens files; without one the real Qt dialogs are used.
    explicit Mywindow(const AppContext& ctx, Dialogs* dialogs = nullptr, QWidget* parent = nullptr);
    ~Mywindow() override;

    Prefs prefs;
    std::unique_ptr<Ui_MainWindow> ui;

    // The clip list, which the table shows; `alsoremove` holds the hidden group members the last
    // row removal took with it.
    ClipListModel todolist;
    QStringList alsoremove;
    // Recovers a clip's IRIG start time (path, channel, offset); the real recovery when unset.
    std::function<std::optional<double>(const QString&, int, double)> recoverIrigStart;

    void info(const QString& text);
    void warnuser(const QString& text, const QString& title = QStringLiteral("Warning"));
    void savePos();
    // Window geometry and settings to preferences.json: on close, at the end of the desktop
    // session, on SIGTERM.
    Result<void> savesettings();
    // Stops a run or a scan without asking and saves the settings: the session ends or SIGTERM
    // came.
    void shutDown(const QString& why);

    // Option switches: each flips its field.
    // Turns an on/off option over (the check boxes and checkable menu entries).
    void flip(const Setting<bool>& option);
    void sourceSub();
    void videoOut();
    void burnIn();
    void retainSub();
    void gain();
    void reversedpatch();
    void setPatch(int channel);
    void set_testmodus();
    // Setup > Parallel renders: "1", "2", "4", "8" or "Automatic".
    void setParallelRenders(const QString& choice);
    void checkParallelRenders();
    void set_debugmodus();
    void toggleHuntIrig();
    void toggleHuntLtc();
    // Pairs the camera clips with their recordings (Special menu) and shows the Sound column.
    void pairSound();
    void togglePairedSound();
    void toggleTimelineTakes();
    void toggleConformSound();
    void exportClipList();
    // File > Export timeline…: the synced clips as FCP7 XML, FCPXML or OpenTimelineIO, by the
    // chosen file's type; a list not yet paired is paired first.
    void exportTimeline();
    // Special > Retime transcript…: the transcript and the rendered file it was made from are
    // picked, the file described off the window's thread, then where to save is asked.
    void retimeTranscript();
    bool retiming() const { return retime_.running(); }
    bool conforming() const { return conform_.running(); }
    bool checkFPSforIrig() const;

    void gainchange(int value);
    void fontsizechange(int value);
    void gopsizechange(int value);
    void set_videores(const QString& text);
    void set_acodec(const QString& text);

    // The frame-rate menu.
    void set_23976();
    void set_24();
    void set_25();
    void set_2997df();
    void set_2997ndf();
    void set_30();
    void set_47952();
    void set_48();
    void set_50();
    void set_5994df();
    void set_5994ndf();
    void set_60();
    void set_autoswitch();
    void setcolorsys();
    void cleanFPSmenu();

    void openPresetfolder();
    void open_the_manual();
    void open_file(const QString& path);
    void show_about();

    // The media tool check, run once shortly after start, and the manual pick of FFmpeg.
    void init_ff_test();
    // Asks for FFmpeg; the picked program and the FFprobe beside it are tested through the event
    // loop, and `pickTested` takes what answered.
    void pickFFmpeg();
    void pickTested(const PickOutcome& found);
    std::unique_ptr<FindFFmpeg> findff;

    // Loading clips and the clip table.
    void picksource();
    // Adds a folder's clips to the list (File menu); a drop adds too.
    void addsource();
    // Starts a scan of the names; one still running is cancelled first. The table fills as
    // clips are taken, and the list is shown ordered and grouped when the scan ends.
    void getfiles(const QStringList& names);
    // Scans the names and adds their clips after those listed; a file listed already stays once.
    void addfiles(const QStringList& names);
    void displayClips();
    // True when every clip has the ticked channels; otherwise names the clips that lack one.
    bool checkpatchamount();
    bool scanning() const { return scan_.running(); }

    // Rendering.
    void render_the_stuff();
    void fireFF();
    void readStdOutput(const ClipItem& clip, const QString& line);
    void renderdone(const ClipItem& clip, RenderState outcome, const QString& why);
    void runEnded(const RenderSummary& summary);
    void logText(const QString& text);
    // Asks, then stops the run (the Stop button, Escape).
    void stopRendering();
    // Ends a scan or a pairing at once (Cancel, Escape).
    void cancelWork(const QString& why);
    bool rendering() const { return run_.running(); }
    // Render was clicked and the outputs that exist already are being looked at.
    bool preparingRender() const { return ownership_.running(); }
    // The menu a right click on rows opens: open the output file's folder, show the source,
    // render or pair only the selected clips, remove them.
    std::unique_ptr<QMenu> rowMenu();
    // The menu the table's header opens: a column shown or hidden, each but the name.
    std::unique_ptr<QMenu> columnMenu();
    // The line under the table: what the current row's state and pairing say, reasons included.
    ElidedLabel* rowDetails_ = nullptr;
    void showRowDetails();
    // A double click on a row: the clip in the desktop's player.
    void openClip(const QModelIndex& at);
    void renderSelected();
    void pairSelected();
    void openOutputOfSelected();
    void showSourceOfSelected();
    // The output folder, in the file manager (the status bar's button once a run ended).
    void openOutputFolder();
    // A render or a pairing that took longer than this ends with a desktop notification.
    qint64 notifyAfterMs = 30000;
    bool pairing() const { return sync_.running(); }
    // The debug log of the run that last started in debug mode.
    QString logfile;

    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Building the window: its place, its controls, the table, what the runs say.
    void placeOnScreen();
    void wireControls();
    void setUpTable();
    void connectRuns();
    void chooseRate(const QString& value);
    QVector<int> columnWidths() const;
    void scanEnded(const ScanResult& result);
    // Sizes the columns to what they hold, in the table's room; the path, then the name (down to
    // what tells each name from the others), give way where it is short. A column the user sized
    // keeps its width.
    void fitColumns();
    QVector<ColumnNeed> columnNeeds();
    // The widest cell of each column, and of the names cut to what tells them apart.
    struct ContentWidths {
        QVector<int> cells;
        int nameLeast = 0;
    };
    ContentWidths contentWidths() const;
    std::optional<ContentWidths> contentWidths_;
    static constexpr int kCellPadding = 24;
    static constexpr int kWidestCell = 640;
    static constexpr int kNarrowestPath = 160;
    QSet<int> userSized_;
    bool fitting_ = false;
    void removeSelectedRows();
    void undoRemoval();
    void removeFinished();
    void startScan(const QStringList& names, bool adding);
    void buildStatusBar();
    // The status bar's count of listed clips and of those hidden in groups.
    void showCounts();
    void showRunProgress();
    void chooseOutputFolder();
    // A file name chosen in the save dialog with its filter's extension, once a file of that name
    // may be replaced (the user is asked); empty when either was declined.
    // Never a file the list or the operation reads (`reads`): that is refused with a warning.
    QString chooseSavePath(const QString& caption, const QString& askTitle, const QString& suggested, const QString& filters,
                           QString* filter, const QStringList& reads);
    // Every file the list reads, the hidden members of groups too.
    QStringList listSources() const;
    // The output folder of a render: the one shown, else asked for once and kept; empty when
    // none was chosen.
    QString chooseRenderFolder();
    // Where the output folder dialog starts, and an output folder taken (the shown one, and the
    // first of the recent ones).
    QString outputFolderStart() const;
    void useOutputFolder(const QString& folder);
    static constexpr int kRecentOutputs = 5;
    void showOutputFolder();
    // The view's rows as the list's rows (the view may be sorted), and their clips.
    QVector<int> selectedListRows() const;
    QVector<ClipItem> selectedClips() const;
    // What a render takes: the whole list, or the selected clips only (rendered again if done).
    QVector<ClipItem> runList() const;
    QStringList renderOnly_;
    // The camera clips being paired again, whose new pairs replace their old ones.
    QStringList pairOnly_;
    // Disables what may not change while a scan or a render runs: its sources and the options
    // that would change its result.
    void lockOptions();
    void endRun();
    // The day's list is kept in the settings folder as it changes, a moment after each change,
    // and offered back at the next start.
    QTimer listSave_;
    // The clips a running scan took since the table last grew.
    QVector<ClipItem> scannedRows_;
    QTimer rowsFlush_;
    void saveList();
    // Writes a change still waiting for its moment, before the window goes.
    void flushListSave();
    void offerSavedList();
    QString savedListPath() const;
    // The notices a run ended with that were shown already, each shown once.
    QSet<QString> noticesShown_;
    // The title the window has between runs (the list's folder); a run adds its progress to it.
    QString listTitle_;
    void setListTitle(const QString& title);

    const AppContext& ctx_;
    std::unique_ptr<Dialogs> ownDialogs_;
    Dialogs* dialogs_;
    // The settings the next run takes, decided once when Render is clicked.
    RenderSettings renderSettings_;
    std::unique_ptr<ToolPrompts> toolPrompts_;
    ScanRun scan_;
    ToolPick pick_;
    QString pickedFFmpeg_;
    RenderRun run_;
    SyncRun sync_;
    RenderedClockRun retime_;
    // The look at the outputs a render would replace, before it starts.
    OwnershipRun ownership_;
    void outputsLookedAt(const OwnershipResult& looked);
    void startRendering();
    // The transcript waiting for its rendered file's clock, and where it came from.
    QByteArray retimeText_;
    QString retimeSource_;
    void retimeRead(const RenderedClockResult& read);
    // The timeline waiting for its conformed copies, and where it goes.
    ConformRun conform_;
    struct PendingTimeline {
        Timeline timeline;
        QString path;
        TimelineFormat format;
    };
    std::optional<PendingTimeline> pendingTimeline_;
    void writeExportedTimeline(const PendingTimeline& pending);
    void conformEnded(const RunOutcome& outcome);
    QElapsedTimer syncClock_;
    // What waited for the list to be paired (a render with paired sound, a timeline export): it
    // goes on once pairing ends.
    void (Mywindow::*afterPairing_)() = nullptr;
    // The camera clips the last pairing found no sound for, as named then.
    QStringList unpairedShown_;
    // The camera clips of the run that keep their own sound, named when it ends.
    std::optional<QString> ownSoundNotice_;
    // The table shows the list through this, so a header click sorts the view and not the list.
    std::unique_ptr<ClipTableProxy> sorted_;
    // The scan running adds to the list rather than replacing it.
    bool adding_ = false;
    WindowStatus* status_ = nullptr;
    // The run's progress: clips started and finished, and its clock.
    int runTotal_ = 0;
    int runStarted_ = 0;
    int runFinished_ = 0;
    QElapsedTimer runClock_;
};
