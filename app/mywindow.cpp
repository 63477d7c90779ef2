#include "app/mywindow.h"

#include "base/wholefile.h"
#include "cliplist/savedlist.h"

#include "base/longmessage.h"

#include "app/optionbindings.h"
#include "app/ratemenu.h"
#include "app/windowlayout.h"
#include "app/windowprompts.h"
#include "app/windowstatus.h"
#include "cliplist/cliptable.h"
#include "cliplist/scan.h"
#include "render/channelpatch.h"
#include "render/renderchecks.h"
#include "render/renderjobs.h"
#include "ui_mainwindow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>

#include <cmath>
#include <utility>

Mywindow::Mywindow(const AppContext& ctx, Dialogs* dialogs, QWidget* parent)
    : QMainWindow(parent), ui(std::make_unique<Ui_MainWindow>()), ctx_(ctx), dialogs_(dialogs)
{
    if (!dialogs_) {
        ownDialogs_ = std::make_unique<QtDialogs>(ctx_.platform());
        dialogs_ = ownDialogs_.get();
    }
    toolPrompts_ = std::make_unique<WindowToolPrompts>(this, *dialogs_);
    setAcceptDrops(true);
    // What the settings folder reports (its path, "SAVING") belongs in the debug log, not on
    // standard output.
    prefs.say = [this](const QString& text) { logText(text); };
    prefs.loadprefs(ctx_);
    ui->setupUi(this);
    arrangeForm(*ui);
    setWindowIcon(QIcon(ctx_.resource(QStringLiteral("org.tollamere.Tollamere.png"))));

    placeOnScreen();
    setListTitle(QStringLiteral("Tollamere"));
    wireControls();
    setUpTable();
    setcolorsys();
    buildStatusBar();
    connectRuns();

    // A settings file kept aside is said once the window stands; then yesterday's list is offered.
    QTimer::singleShot(0, this, [this] {
        for (const QString& warning : prefs.loadWarnings)
            warnuser(warning);
        prefs.loadWarnings.clear();
        // A turn later, once files named on the command line have started their scan.
        QTimer::singleShot(0, this, &Mywindow::offerSavedList);
    });
    listSave_.setSingleShot(true);
    listSave_.setInterval(1500);
    connect(&listSave_, &QTimer::timeout, this, &Mywindow::saveList);
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(&todolist, signal, &listSave_, qOverload<>(&QTimer::start));
    connect(&todolist, &QAbstractItemModel::modelReset, &listSave_, qOverload<>(&QTimer::start));
    connect(&todolist, &QAbstractItemModel::dataChanged, &listSave_, [this] {
        if (!listSave_.isActive())
            listSave_.start();
    });
    QTimer::singleShot(600, this, &Mywindow::init_ff_test);
}

void Mywindow::placeOnScreen()
{
    // The stored geometry (x, y, height, width), else the form's size where the window manager
    // puts it; either way on the screen the window opens on, whatever its size and scale.
    const QVector<int> pos = prefs.get(setting::mainPos);
    const bool stored = pos.size() == 4;
    QRect wanted = stored ? QRect(pos[0], pos[1], pos[3], pos[2]) : QRect(QPoint(), size());
    const QScreen* screen = QGuiApplication::screenAt(wanted.topLeft());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // A size stored at another scale is as many device pixels at this one.
    const int storedScale = prefs.get(setting::mainPosScale);
    if (stored && screen && storedScale > 0) {
        const double factor = storedScale / (100.0 * screen->devicePixelRatio());
        wanted.setSize(QSize(int(wanted.width() * factor), int(wanted.height() * factor)));
    }
    // The window manager's frame is not known before the window shows: room for a title bar.
    const int titleBar = style()->pixelMetric(QStyle::PM_TitleBarHeight);
    const QRect placed
        = screen ? clampToScreen(wanted, screen->availableGeometry().adjusted(0, 0, 0, -titleBar), minimumSizeHint()) : wanted;
    if (stored)
        move(placed.topLeft());
    resize(placed.size());
}

Mywindow::~Mywindow()
{
    // The table outlives this part of the window: nothing of it may call back in.
    ui->tableWidget->horizontalHeader()->disconnect(this);
    ui->tableWidget->viewport()->removeEventFilter(this);
    // A scan or run ended by its destruction reports to no half-destroyed window.
    disconnect(&scan_, nullptr, this, nullptr);
    disconnect(&run_, nullptr, this, nullptr);
    disconnect(&sync_, nullptr, this, nullptr);
    disconnect(&retime_, nullptr, this, nullptr);
    disconnect(&ownership_, nullptr, this, nullptr);
    disconnect(&conform_, nullptr, this, nullptr);
}

const char* const kStopRun = "Stop rendering?\nThe clip being rendered is abandoned and its partial file removed;\n"
                             "the clips not yet rendered stay in the list.";
const char* const kStopRunSeveral = "Stop rendering?\nThe clips being rendered are abandoned and their partial files removed;\n"
                                    "the clips not yet rendered stay in the list.";
const char* const kQuitDuringRun = "A render is running.\nStop it and quit?";
const char* const kNoPdfViewer = "No program on this computer shows PDF files.\n"
                                 "Open the manual's HTML copy in the browser, or the folder that holds the manual?";
const char* const kShortChannelAnswers[] = {"Render them from their channels", "Leave them out", "Cancel"};

void Mywindow::wireControls()
{
    Ui_MainWindow& f = *ui;
    connect(f.picksource, &QPushButton::clicked, this, &Mywindow::picksource);
    connect(f.render, &QPushButton::clicked, this, &Mywindow::render_the_stuff);
    connect(f.action_pick_source, &QAction::triggered, this, &Mywindow::picksource);
    connect(f.action_add_sources, &QAction::triggered, this, &Mywindow::addsource);
    connect(f.actionRender, &QAction::triggered, this, &Mywindow::render_the_stuff);
    connect(f.actionRemove_rows, &QAction::triggered, this, &Mywindow::removeSelectedRows);
    connect(f.actionUndo_remove, &QAction::triggered, this, &Mywindow::undoRemoval);
    connect(f.actionRemove_finished, &QAction::triggered, this, &Mywindow::removeFinished);
    // Delete and Ctrl+Z act on the table's rows only while the table has the focus.
    f.actionRemove_rows->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    f.tableWidget->addAction(f.actionRemove_rows);
    connect(f.action_quit, &QAction::triggered, this, &QWidget::close);
    connect(f.actionPick_FFmpeg, &QAction::triggered, this, &Mywindow::pickFFmpeg);
    for (const RateEntry& entry : rateEntries())
        connect(findChild<QAction*>(QLatin1String(entry.objectName)), &QAction::triggered, this, entry.choose);
    for (const OptionBinding& option : optionBindings()) {
        QObject* control = findChild<QObject*>(QLatin1String(option.objectName));
        control->setProperty("checked", prefs.get(*option.setting));
        if (auto* box = qobject_cast<QCheckBox*>(control))
            connect(box, &QCheckBox::clicked, this, option.toggle);
        else
            connect(qobject_cast<QAction*>(control), &QAction::triggered, this, option.toggle);
    }
    for (const QString& choice : parallelRenderChoices()) {
        QAction* action = findChild<QAction*>(QStringLiteral("actionJobs_") + choice.toLower());
        connect(action, &QAction::triggered, this, [this, choice] { setParallelRenders(choice); });
    }
    checkParallelRenders();
    connect(f.actionOpen_the_manual, &QAction::triggered, this, &Mywindow::open_the_manual);
    connect(f.actionAbout, &QAction::triggered, this, &Mywindow::show_about);

    connect(f.actionExport_clip_list, &QAction::triggered, this, &Mywindow::exportClipList);
    connect(f.actionExport_timeline, &QAction::triggered, this, &Mywindow::exportTimeline);
    connect(f.actionRetime_transcript, &QAction::triggered, this, &Mywindow::retimeTranscript);
    connect(f.actionPair_sound, &QAction::triggered, this, &Mywindow::pairSound);

    // Entries as the settings folder lists them; a stored size that is not listed keeps its value.
    f.comboBox_videosize->addItems(prefs.get(setting::videoResList));
    const int size = f.comboBox_videosize->findText(prefs.get(setting::videoRes), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (size >= 0)
        f.comboBox_videosize->setCurrentIndex(size);
    connect(f.comboBox_videosize, &QComboBox::textActivated, this, &Mywindow::set_videores);

    f.comboBox_audiocodec->setCurrentIndex(
        f.comboBox_audiocodec->findText(prefs.get(setting::acodec), Qt::MatchExactly | Qt::MatchCaseSensitive));
    connect(f.comboBox_audiocodec, &QComboBox::textActivated, this, &Mywindow::set_acodec);

    const QVector<bool> patch = prefs.patchlist();
    const auto boxes = findChildren<QCheckBox*>();
    for (QCheckBox* box : boxes) {
        if (!box->objectName().contains(QLatin1String("checkBox_ch_")))
            continue;
        const int channel = box->objectName().split(QLatin1Char('_')).value(2).toInt();
        if (channel < 1 || channel > patch.size())
            continue;
        connect(box, &QCheckBox::clicked, this, [this, channel] { setPatch(channel); });
        box->setChecked(patch[channel - 1]);
    }

    connect(f.actionOpen_preset_folder, &QAction::triggered, this, &Mywindow::openPresetfolder);

    f.label_gain->setText(QString::number(prefs.get(setting::gainVol)));
    f.label_fontsize->setText(QString::number(prefs.get(setting::fontsize)));
    f.label_GOP->setText(QString::number(prefs.get(setting::gop)) + QStringLiteral(" %"));

    // Set before connecting, so that setting them changes no setting; a stored value out of
    // range leaves the slider at its end and the setting as it was.
    f.horizontalSlider_GOP->setValue(prefs.get(setting::gop));
    f.horizontalSlider_gain->setValue(prefs.get(setting::gainVol));
    f.horizontalSlider_fontsize->setValue(prefs.get(setting::fontsize));
    connect(f.horizontalSlider_GOP, &QSlider::valueChanged, this, &Mywindow::gopsizechange);
    connect(f.horizontalSlider_gain, &QSlider::valueChanged, this, &Mywindow::gainchange);
    connect(f.horizontalSlider_fontsize, &QSlider::valueChanged, this, &Mywindow::fontsizechange);
}

void Mywindow::info(const QString& text) { ui->info->setText(text); }

// splitLongMessage gives nothing for a text that fits a plain box; otherwise the list moves behind
// the details button. The title matters beyond its words: QtDialogs shows a warning icon only for
// "Warning" and an information icon for any other title.
void Mywindow::warnuser(const QString& text, const QString& title)
{
    if (const auto parts = splitLongMessage(text))
        dialogs_->warnWithDetails(this, parts->summary, parts->details, title);
    else
        dialogs_->warn(this, text, title);
}

void Mywindow::buildStatusBar()
{
    status_ = new WindowStatus(statusBar());
    connect(status_, &WindowStatus::cancelScanClicked, this, [this] { cancelWork(QStringLiteral("Cancel was pressed")); });
    connect(status_, &WindowStatus::changeOutputClicked, this, &Mywindow::chooseOutputFolder);
    connect(status_, &WindowStatus::recentOutputChosen, this, &Mywindow::useOutputFolder);
    connect(status_, &WindowStatus::openOutputClicked, this, &Mywindow::openOutputFolder);
    // Counted once the change is whole: rows go before the hidden members they take with them.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(&todolist, signal, this, &Mywindow::showCounts, Qt::QueuedConnection);
    connect(&todolist, &QAbstractItemModel::modelReset, this, &Mywindow::showCounts, Qt::QueuedConnection);
    // The Sound column goes with the pairs a new list drops.
    connect(&todolist, &QAbstractItemModel::modelReset, this, [this] {
        if (!todolist.paired())
            ui->tableWidget->setColumnHidden(SoundColumn, true);
    });
    showCounts();
    showOutputFolder();
}

void Mywindow::showCounts() { status_->showCounts(todolist.shownCount(), todolist.hiddenCount()); }

void Mywindow::showOutputFolder()
{
    status_->showOutputFolder(prefs.get(setting::lastloc));
    status_->showRecentOutputs(prefs.get(setting::recentOutputs));
    // The same folders in the File menu, so the keyboard reaches them too.
    QMenu* recent = ui->menuRecent_outputs;
    recent->clear();
    for (const QString& folder : prefs.get(setting::recentOutputs))
        recent->addAction(QDir::toNativeSeparators(folder), this, [this, folder] { useOutputFolder(folder); });
    recent->setEnabled(!recent->isEmpty());
}

void Mywindow::chooseOutputFolder()
{
    const QString folder = dialogs_->pickFolder(this, QStringLiteral("Select an Output folder."), outputFolderStart());
    if (!folder.isEmpty())
        useOutputFolder(folder);
}

QString Mywindow::outputFolderStart() const
{
    // The last output folder, unless it lies in the source folder (files rendered among the
    // sources are hard to tell from them); else the user's home.
    const QString last = prefs.get(setting::lastloc);
    const QString source = prefs.get(setting::lastinputloc);
    const bool inSource
        = !source.isEmpty() && (QDir::cleanPath(last) + QLatin1Char('/')).startsWith(QDir::cleanPath(source) + QLatin1Char('/'));
    return last.isEmpty() || inSource ? QDir::homePath() : last;
}

void Mywindow::useOutputFolder(const QString& folder)
{
    prefs.set(setting::lastloc, folder);
    QStringList recent = prefs.get(setting::recentOutputs);
    recent.removeAll(folder);
    recent.prepend(folder);
    prefs.set(setting::recentOutputs, recent.mid(0, kRecentOutputs));
    showOutputFolder();
}

void Mywindow::savePos()
{
    prefs.set(setting::mainPos, {x(), y(), height(), width()});
    prefs.set(setting::mainPosScale, int(std::lround(devicePixelRatioF() * 100)));
    prefs.set(setting::columnwidth, columnWidths());
}

void Mywindow::closeEvent(QCloseEvent* event)
{
    cancelWork(QStringLiteral("the window was closed"));
    if (rendering()) {
        // No clip starts while the question is open, as with Stop's.
        run_.hold(true);
        if (!dialogs_->ask(this, QString::fromLatin1(kQuitDuringRun), QStringLiteral("Quit"), false)) {
            run_.hold(false);
            event->ignore();
            return;
        }
        run_.cancel(QStringLiteral("the window was closed"));
    }
    flushListSave();
    // The window closes all the same: the user learns that this run's changes are not kept.
    if (const auto saved = savesettings(); !saved)
        warnuser(QStringLiteral("Your settings could not be saved:\n%1").arg(saved.error()));
    event->accept();
}

QString Mywindow::savedListPath() const { return QDir(prefs.folder()).filePath(QStringLiteral("cliplist.json")); }

void Mywindow::saveList()
{
    // A scan's list is kept once it is whole.
    if (scanning())
        return listSave_.start();
    if (todolist.isEmpty()) {
        QFile::remove(savedListPath());
        return;
    }
    const auto written = writeWholeFile(
        savedListPath(), savedListBytes(todolist.clips(), todolist.pairs(), todolist.paired(), QDateTime::currentDateTime()));
    if (!written)
        logText(QStringLiteral("The list could not be kept: %1").arg(written.error()));
}

void Mywindow::offerSavedList()
{
    QFile file(savedListPath());
    // Files given on the command line make the day's list instead.
    if (!todolist.isEmpty() || scanning() || !file.open(QIODevice::ReadOnly))
        return;
    const auto saved = readSavedList(file.readAll());
    if (!saved || saved->clips.isEmpty())
        return;
    if (!dialogs_->ask(this, restoreQuestion(saved.value()), QStringLiteral("Restore the list"), true))
        return;
    const RestoredList restored = restoredList(saved.value());
    todolist.setClips(restored.clips);
    if (saved->paired) {
        todolist.setPairs(restored.pairs);
        ui->tableWidget->setColumnHidden(SoundColumn, false);
        fitColumns();
    }
    info(QStringLiteral("List restored"));
    if (!restored.leftOut.isEmpty())
        warnuser(QStringLiteral("These files moved or changed since the list was kept and are left out; scan them "
                                "again:\n\n")
                 + restored.leftOut.join(QLatin1Char('\n')));
}

// Place and column widths are not followed while the user changes them, so they are read from the
// widgets here, just before writing. The caller has to handle a failure, since nothing is shown
// from here.
Result<void> Mywindow::savesettings()
{
    savePos();
    return prefs.saveprefs();
}

void Mywindow::flushListSave()
{
    // The list as it is now, whatever was still waiting to be written.
    if (listSave_.isActive()) {
        listSave_.stop();
        saveList();
    }
}

void Mywindow::shutDown(const QString& why)
{
    cancelWork(why);
    run_.cancel(why);
    flushListSave();
    // No one is left to read a message box: the debug log keeps the reason.
    if (const auto saved = savesettings(); !saved)
        logText(saved.error());
}

void Mywindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && rendering()) {
        stopRendering();
        return;
    }
    if (event->key() == Qt::Key_Escape && (scanning() || pairing() || retiming() || ownership_.running() || conforming())) {
        cancelWork(QStringLiteral("Escape was pressed"));
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void Mywindow::openOutputFolder() { open_file(prefs.get(setting::lastloc)); }

// The choice replaces the list, where addsource extends it. A cancelled dialog is not filtered out
// here: the scan then gets a list with one empty name.
void Mywindow::picksource()
{
    getfiles({dialogs_->pickFolder(this, QStringLiteral("Select a folder."), prefs.get(setting::lastinputloc))});
}

void Mywindow::addsource()
{
    const QStringList chosen
        = dialogs_->pickSources(this, QStringLiteral("Select files or folders to add."), prefs.get(setting::lastinputloc));
    if (!chosen.isEmpty())
        addfiles(chosen);
}

void Mywindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (!rendering() && event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void Mywindow::dropEvent(QDropEvent* event)
{
    // Tested again although dragEnterEvent did so, since a run may have started while the drag was
    // over the window.
    if (rendering() || !event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // toLocalFile gives empty text for a URL that is not a local file, so the names can hold empty
    // entries.
    QStringList names;
    for (const QUrl& url : event->mimeData()->urls())
        names << url.toLocalFile();
    // A drop adds to what is listed, as in every batch tool's queue.
    addfiles(names);
}

// Passes the stored rate to the list and then names the clips that have none. It runs again at
// each choice in the rate menu, so the warning comes back as long as such clips are listed.
void Mywindow::displayClips()
{
    todolist.setRate(FrameRate::fromSetting(prefs.get(setting::colorsystem)));
    if (!todolist.rateless().isEmpty())
        warnuser(ratelessWarning(kRateNotDetected, todolist.rateless()));
}

// Writes only in debug mode and once render_the_stuff has named the file, so texts that come
// before the first such run are dropped. The file is opened and closed for each text, which keeps
// earlier lines if the program ends abruptly. A file that cannot be opened is passed over in
// silence.
void Mywindow::logText(const QString& text)
{
    if (!prefs.get(setting::debugmode) || logfile.isEmpty())
        return;
    QFile log(logfile);
    if (log.open(QIODevice::Append | QIODevice::Text))
        log.write((text + QLatin1Char('\n')).toUtf8());
}
