#include "app/mywindow.h"

#include "base/longmessage.h"
#include "base/wholefile.h"
#include "cliplist/clipexport.h"

#include "app/optionbindings.h"
#include "app/ratemenu.h"
#include "app/windowlayout.h"
#include "app/windowprompts.h"
#include "app/windowstatus.h"
#include "cliplist/cliptable.h"
#include "cliplist/scan.h"
#include "irig/irigplan.h"
#include "render/channelpatch.h"
#include "render/outputownership.h"
#include "render/progress.h"
#include "render/renderchecks.h"
#include "render/renderjobs.h"
#include "render/renderplan.h"
#include "render/runprogress.h"
#include "sync/pairedsound.h"
#include "sync/syncsettings.h"
#include "timeline/timelineformat.h"
#include "tools/toolcheck.h"
#include "transcript/renderedclockrun.h"
#include "transcript/retime.h"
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
#include <QScrollBar>
#include <QSet>
#include <QStatusBar>
#include <QStyle>
#include <QThread>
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
    setWindowTitle(QStringLiteral("Tollamere"));
    wireControls();
    setUpTable();
    setcolorsys();
    buildStatusBar();
    connectRuns();

    // A settings file kept aside is said once the window stands.
    QTimer::singleShot(0, this, [this] {
        for (const QString& warning : prefs.loadWarnings)
            warnuser(warning);
        prefs.loadWarnings.clear();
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

void Mywindow::setUpTable()
{
    sorted_ = std::make_unique<ClipTableProxy>(*ui->tableWidget);
    sorted_->setSourceModel(&todolist);
    sorted_->setSortRole(ClipListModel::SortRole);
    sorted_->setSortCaseSensitivity(Qt::CaseInsensitive);
    ui->tableWidget->setModel(sorted_.get());
    ui->tableWidget->installEventFilter(this);
    ui->tableWidget->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Names differ at their ends (..._final.WAV): cut them in the middle.
    ui->tableWidget->setTextElideMode(Qt::ElideMiddle);
    // A header click sorts the view by the column's value; it selects nothing, so Delete after it
    // removes nothing. The list itself keeps its order (the run renders in list order).
    ui->tableWidget->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    ui->tableWidget->setSortingEnabled(true);
    ui->tableWidget->setItemDelegateForColumn(NameColumn, new ClipNameDelegate(ui->tableWidget));
    // A path stays on its line, cut short if it must.
    ui->tableWidget->setWordWrap(false);
    ui->tableWidget->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->tableWidget, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { rowMenu()->exec(ui->tableWidget->viewport()->mapToGlobal(at)); });
    // The Sound column shows once sound has been paired with picture.
    ui->tableWidget->setColumnHidden(SoundColumn, true);
    // The status takes what is left, so no empty strip follows the last header.
    ui->tableWidget->horizontalHeader()->setStretchLastSection(true);
    // The stretching last column starts narrow, so it fills exactly what the others leave.
    const QVector<int> widths = columnWidthsFrom(prefs.get(setting::columnwidth), ctx_.platform());
    for (int i = 0; i + 1 < widths.size(); ++i)
        ui->tableWidget->setColumnWidth(i, widths[i]);
    ui->tableWidget->setColumnWidth(widths.size() - 1, ui->tableWidget->horizontalHeader()->minimumSectionSize());
}

void Mywindow::connectRuns()
{
    connect(&pick_, &ToolPick::finished, this, &Mywindow::pickTested);
    connect(&scan_, &ScanRun::info, this, &Mywindow::info);
    connect(&scan_, &ScanRun::sourceFolder, this, [this](const QString& folder) {
        prefs.set(setting::lastinputloc, folder);
        // Files added to a list keep the title of the folder it came from.
        if (!adding_ || todolist.isEmpty())
            setWindowTitle(QStringLiteral("%1 – Tollamere").arg(QDir::toNativeSeparators(folder)));
    });
    connect(&scan_, &ScanRun::clipAppended, this, [this](const ClipItem& clip, int index) {
        // A scan that adds shows its clips at its end, each file once.
        if (adding_)
            return;
        // The old list goes once the new one has its first clip.
        if (index == 0)
            todolist.clear();
        todolist.appendClip(clip);
    });
    connect(&scan_, &ScanRun::progress, this, [this](int done, int total) { status_->showScanProgress(done, total); });
    connect(&scan_, &ScanRun::finished, this, &Mywindow::scanEnded);

    run_.log = [this](const QString& text) { logText(text); };
    connect(&run_, &RenderRun::clipStarted, this, [this](const ClipItem& clip, const QString& command) {
        logText(command);
        ++runStarted_;
        todolist.setState(clip.fullpath, RenderState::Rendering);
        showRunProgress();
    });
    connect(&run_, &RenderRun::outputLine, this, &Mywindow::readStdOutput);
    connect(&run_, &RenderRun::clipProgress, this, [this](const ClipItem& clip, double, double fraction) {
        todolist.setState(clip.fullpath, RenderState::Rendering, int(fraction * 100));
        showRunProgress();
    });
    connect(&run_, &RenderRun::clipFinished, this, &Mywindow::renderdone);
    connect(&sync_, &SyncRun::progress, this,
            [this](int done, int total) { status_->showPairingProgress(done, total, syncClock_.elapsed()); });
    connect(&sync_, &SyncRun::finished, this, [this](const SyncResult& result) {
        lockOptions();
        // Half a pairing is no pairing: the list stays as it was, and a render waiting on it
        // does not start.
        if (result.outcome.isCancelled()) {
            afterPairing_ = nullptr;
            renderOnly_.clear();
            pairOnly_.clear();
            info(QStringLiteral("Pairing cancelled"));
            return;
        }
        todolist.updateClips(result.placed);
        // Clips paired again replace their own pairs; the others keep theirs.
        QVector<SoundPair> pairs = result.pairs;
        if (!pairOnly_.isEmpty()) {
            for (const SoundPair& pair : todolist.pairs()) {
                if (!pairOnly_.contains(pair.camera))
                    pairs << pair;
            }
            pairOnly_.clear();
        }
        todolist.setPairs(pairs);
        ui->tableWidget->setColumnHidden(SoundColumn, false);
        fitSoundColumn();
        info(pairingSummary(result));
        if (syncClock_.elapsed() >= notifyAfterMs)
            dialogs_->notify(QStringLiteral("Pairing finished"), pairingSummary(result));
        if (!result.problems.isEmpty())
            warnuser(QStringLiteral("The sound of these clips could not be compared:\n\n")
                     + result.problems.join(QLatin1Char('\n')));
        // When nothing paired, why, clip by clip.
        if (result.pairs.isEmpty() && !result.unpaired.isEmpty())
            warnuser(unpairedMessage(result.unpaired));
        if (const auto next = std::exchange(afterPairing_, nullptr))
            (this->*next)();
    });
    connect(&run_, &RenderRun::finished, this, &Mywindow::runEnded);
    connect(&retime_, &RenderedClockRun::finished, this, &Mywindow::retimeRead);
}

Mywindow::~Mywindow()
{
    // A scan or run ended by its destruction reports to no half-destroyed window.
    disconnect(&scan_, nullptr, this, nullptr);
    disconnect(&run_, nullptr, this, nullptr);
    disconnect(&sync_, nullptr, this, nullptr);
    disconnect(&retime_, nullptr, this, nullptr);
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
    showCounts();
    showOutputFolder();
}

void Mywindow::showCounts() { status_->showCounts(todolist.shownCount(), todolist.hiddenCount()); }

void Mywindow::showOutputFolder()
{
    status_->showOutputFolder(prefs.get(setting::lastloc));
    status_->showRecentOutputs(prefs.get(setting::recentOutputs));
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

void Mywindow::showRunProgress()
{
    RunProgress now;
    now.total = runTotal_;
    now.started = runStarted_;
    now.finished = runFinished_;
    for (const ClipItem& clip : run_.renderingNow())
        now.runningFraction += todolist.percent(clip.fullpath) / 100.0;
    now.elapsedMs = runClock_.elapsed();
    status_->showRunProgress(now);
}

QVector<int> Mywindow::columnWidths() const
{
    QVector<int> widths;
    for (int i = 0; i < todolist.columnCount(); ++i)
        widths << ui->tableWidget->columnWidth(i);
    return widths;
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
        if (!dialogs_->ask(this, QString::fromLatin1(kQuitDuringRun), QStringLiteral("Quit"), false)) {
            event->ignore();
            return;
        }
        run_.cancel(QStringLiteral("the window was closed"));
    }
    // The window closes all the same: the user learns that this run's changes are not kept.
    if (const auto saved = savesettings(); !saved)
        warnuser(QStringLiteral("Your settings could not be saved:\n%1").arg(saved.error()));
    event->accept();
}

Result<void> Mywindow::savesettings()
{
    savePos();
    return prefs.saveprefs();
}

void Mywindow::shutDown(const QString& why)
{
    cancelWork(why);
    run_.cancel(why);
    // No one is left to read a message box: the debug log keeps the reason.
    if (const auto saved = savesettings(); !saved)
        logText(saved.error());
}

void Mywindow::cancelWork(const QString& why)
{
    scan_.cancel(why);
    sync_.cancel(why);
    retime_.cancel(why);
}

void Mywindow::stopRendering()
{
    if (!rendering())
        return;
    // No clip starts while the question is open: what the user stops is what runs now.
    run_.hold(true);
    const char* question = run_.renderingNow().size() > 1 ? kStopRunSeveral : kStopRun;
    if (dialogs_->ask(this, QString::fromLatin1(question), QStringLiteral("Stop"), false))
        run_.cancel(QStringLiteral("Stop was pressed"));
    else
        run_.hold(false);
}

void Mywindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && rendering()) {
        stopRendering();
        return;
    }
    if (event->key() == Qt::Key_Escape && (scanning() || pairing() || retiming())) {
        cancelWork(QStringLiteral("Escape was pressed"));
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void Mywindow::flip(const Setting<bool>& option) { prefs.set(option, !prefs.get(option)); }
void Mywindow::sourceSub() { flip(setting::sourceSub); }
void Mywindow::videoOut() { flip(setting::videoOut); }
void Mywindow::burnIn() { flip(setting::burnIn); }
void Mywindow::retainSub() { flip(setting::retainSub); }
void Mywindow::gain() { flip(setting::gain); }
void Mywindow::reversedpatch() { flip(setting::reversedpatch); }
void Mywindow::set_testmodus() { flip(setting::testmodus); }
void Mywindow::set_debugmodus() { flip(setting::debugmode); }

void Mywindow::setParallelRenders(const QString& choice)
{
    prefs.set(setting::parallelRenders, choice);
    checkParallelRenders();
}

void Mywindow::checkParallelRenders()
{
    const QString current = prefs.get(setting::parallelRenders);
    const bool known = parallelRenderChoices().contains(current);
    for (const QString& choice : parallelRenderChoices()) {
        findChild<QAction*>(QStringLiteral("actionJobs_") + choice.toLower())
            ->setChecked(choice == current || (!known && choice == QLatin1String("Automatic")));
    }
}

void Mywindow::setPatch(int channel) { prefs.setPatch(channel, !prefs.patchlist().value(channel - 1)); }

void Mywindow::toggleHuntIrig()
{
    flip(setting::huntirig);
    if (prefs.get(setting::huntirig))
        warnuser(irigWarning(prefs.get(setting::colorsystem)));
}

void Mywindow::toggleHuntLtc() { flip(setting::huntltc); }

void Mywindow::togglePairedSound() { flip(setting::pairedSound); }

void Mywindow::pairSound()
{
    if (scanning() || rendering() || pairing())
        return;
    if (exportRefusal(todolist.clips()))
        return warnuser(QStringLiteral("There are no clips to pair."));
    info(QStringLiteral("Pairing sound with picture…"));
    syncClock_.start();
    // Pairing the selected clips again: those camera clips with every recording.
    QVector<ClipItem> clips = todolist.clips();
    if (!pairOnly_.isEmpty()) {
        clips.erase(std::remove_if(clips.begin(), clips.end(),
                                   [this](const ClipItem& c) { return !c.isWav() && !pairOnly_.contains(c.fullpath); }),
                    clips.end());
    }
    sync_.start(clips, syncSettingsFrom(prefs));
    lockOptions();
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

QVector<ClipItem> Mywindow::runList() const
{
    if (renderOnly_.isEmpty())
        return todolist.clips();
    // The selected clips only, rendered again if they were rendered before.
    QVector<ClipItem> list;
    for (ClipItem clip : todolist.clips()) {
        if (!clip.display || renderOnly_.contains(clip.fullpath)) {
            if (clip.display)
                clip.renderState = RenderState::Waiting;
            list << clip;
        }
    }
    return list;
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

void Mywindow::renderSelected()
{
    const QVector<ClipItem> chosen = selectedClips();
    if (chosen.isEmpty() || rendering() || pairing())
        return;
    for (const ClipItem& clip : chosen)
        renderOnly_ << clip.fullpath;
    render_the_stuff();
    // Refused or cancelled: the next Render takes the whole list again.
    if (!rendering() && !pairing())
        renderOnly_.clear();
}

void Mywindow::pairSelected()
{
    for (const ClipItem& clip : selectedClips()) {
        if (!clip.isWav())
            pairOnly_ << clip.fullpath;
    }
    if (pairOnly_.isEmpty())
        return;
    pairSound();
    if (!pairing())
        pairOnly_.clear();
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

void Mywindow::openOutputFolder() { open_file(prefs.get(setting::lastloc)); }

namespace {

QString replaceQuestion(const QString& path) { return QStringLiteral("%1 exists.\nReplace it?").arg(path); }

} // namespace

QString Mywindow::chooseSavePath(const QString& caption, const QString& askTitle, const QString& suggested,
                                 const QString& filters, QString* filter)
{
    const QString chosen = dialogs_->saveFile(this, caption, suggested, filters, filter);
    if (chosen.isEmpty())
        return QString();
    const QString path = withFilterSuffix(chosen, *filter);
    if (QFileInfo::exists(path) && !dialogs_->ask(this, replaceQuestion(path), askTitle, false))
        return QString();
    return path;
}

void Mywindow::exportClipList()
{
    if (const auto refusal = exportRefusal(todolist.clips()))
        return warnuser(refusal->message);
    QString filter;
    // Named after the source folder, in the output folder.
    const QString source = QFileInfo(prefs.get(setting::lastinputloc)).fileName();
    const QString suggested = QDir(prefs.get(setting::lastloc))
                                  .filePath((source.isEmpty() ? QStringLiteral("clips") : source) + QStringLiteral(".csv"));
    const QString path = chooseSavePath(QStringLiteral("Export clip list"), QStringLiteral("Export clip list"), suggested,
                                        dialogFilters(kClipListFormats), &filter);
    if (path.isEmpty())
        return;
    const ClipListFormat* format = formatOfFile(kClipListFormats, path);
    const auto bytes
        = ::exportClipList(todolist.clips(), todolist.rate(), format ? format->format : ExportFormat::Csv, todolist.pairs());
    if (!bytes)
        return warnuser(bytes.error());
    const auto written = writeWholeFile(path, bytes.value());
    if (!written)
        return warnuser(written.error());
    info(QStringLiteral("Clip list exported to %1").arg(path));
}

void Mywindow::exportTimeline()
{
    if (const auto refusal = exportRefusal(todolist.clips()))
        return warnuser(refusal->message);
    if (pairing() || scanning())
        return;
    // A timeline is of the synced clips: a list never paired is paired first.
    if (!todolist.paired()) {
        afterPairing_ = &Mywindow::exportTimeline;
        pairSound();
        return;
    }
    QString filter;
    const TimelineSettings settings = timelineSettingsFrom(prefs, prefs.get(setting::lastinputloc));
    const QString suggested = QDir(prefs.get(setting::lastloc)).filePath(settings.name + QStringLiteral(".fcpxml"));
    const QString path = chooseSavePath(QStringLiteral("Export timeline"), QStringLiteral("Export timeline"), suggested,
                                        dialogFilters(kTimelineFormats), &filter);
    if (path.isEmpty())
        return;
    const TimelineFileFormat* chosen = formatOfFile(kTimelineFormats, path);
    if (!chosen)
        chosen = formatOfFile(kTimelineFormats, withFilterSuffix(QStringLiteral("timeline"), filter));
    const TimelineFormat format = chosen ? chosen->format : TimelineFormat::Fcpxml;
    const auto timeline = buildTimeline(todolist.clips(), todolist.pairs(), settings);
    if (!timeline)
        return warnuser(timeline.error());
    const auto written = writeWholeFile(path, writeTimeline(timeline.value(), format));
    if (!written)
        return warnuser(written.error());
    info(QStringLiteral("Timeline exported to %1").arg(path));
    if (const auto notice = leftOutNotice(timeline.value()))
        warnuser(*notice);
}

void Mywindow::retimeTranscript()
{
    if (retiming())
        return;
    const QString transcript = dialogs_->pickFile(this, QStringLiteral("Pick the transcript:"), prefs.get(setting::lastloc),
                                                  QLatin1String(kTranscriptFilter));
    if (transcript.isEmpty())
        return;
    const QString folder = QFileInfo(transcript).path();
    const QString media = dialogs_->pickFile(this, QStringLiteral("Pick the rendered file it was made from:"), folder,
                                             QLatin1String(kRenderedFileFilter));
    if (media.isEmpty())
        return;
    QFile file(transcript);
    if (!file.open(QIODevice::ReadOnly))
        return warnuser(QStringLiteral("%1 cannot be read (%2)").arg(transcript, file.errorString()));
    retimeText_ = file.readAll();
    retimeSource_ = transcript;
    // The rendered file is described as the scan describes clips, off the window's thread.
    info(QStringLiteral("Reading the timecode of %1…").arg(QFileInfo(media).fileName()));
    retime_.start(media, {probeWorkerIn(ctx_.programDir()), prefs.get(setting::FFprobe)});
    lockOptions();
}

void Mywindow::retimeRead(const RenderedClockResult& read)
{
    lockOptions();
    const QString transcript = std::exchange(retimeSource_, QString());
    const QByteArray text = std::exchange(retimeText_, QByteArray());
    if (read.outcome.isCancelled())
        return info(QStringLiteral("Retime cancelled"));
    if (!read.outcome.isFinished()) {
        info(QString());
        return warnuser(read.outcome.reason());
    }
    QString filter;
    // Beside the transcript under a name of its own: never the transcript itself.
    const QFileInfo original(transcript);
    const QString folder = original.path();
    const QString suggested = QDir(folder).filePath(original.completeBaseName() + QStringLiteral(".source.") + original.suffix());
    const QString path = chooseSavePath(QStringLiteral("Save the retimed transcript"), QStringLiteral("Retime transcript"),
                                        suggested, dialogFilters(kRetimeFormats), &filter);
    if (path.isEmpty())
        return;
    const RetimeFileFormat* chosen = formatOfFile(kRetimeFormats, path);
    if (!chosen)
        chosen = formatOfFile(kRetimeFormats, withFilterSuffix(QStringLiteral("cues"), filter));
    const RetimeFormat format = chosen ? chosen->format : RetimeFormat::Srt;
    const auto retimed = ::retimeTranscript(text, read.clock, format);
    if (!retimed)
        return warnuser(QStringLiteral("%1: %2").arg(transcript, retimed.error()));
    const auto written = writeWholeFile(path, retimed.value());
    if (!written)
        return warnuser(written.error());
    info(QStringLiteral("Transcript retimed to %1").arg(path));
}

bool Mywindow::checkFPSforIrig() const { return irigCarriesRate(prefs.get(setting::colorsystem)); }

void Mywindow::gainchange(int value)
{
    prefs.set(setting::gainVol, value);
    ui->label_gain->setText(QString::number(value));
}

void Mywindow::fontsizechange(int value)
{
    prefs.set(setting::fontsize, value);
    ui->label_fontsize->setText(QString::number(value));
}

void Mywindow::gopsizechange(int value)
{
    prefs.set(setting::gop, value);
    ui->label_GOP->setText(QString::number(value) + QStringLiteral(" %"));
}

void Mywindow::set_videores(const QString& text) { prefs.set(setting::videoRes, text); }
void Mywindow::set_acodec(const QString& text) { prefs.set(setting::acodec, text); }

void Mywindow::set_23976() { chooseRate(rateChosenBy(&Mywindow::set_23976)); }
void Mywindow::set_24() { chooseRate(rateChosenBy(&Mywindow::set_24)); }
void Mywindow::set_25() { chooseRate(rateChosenBy(&Mywindow::set_25)); }
void Mywindow::set_2997df() { chooseRate(rateChosenBy(&Mywindow::set_2997df)); }
void Mywindow::set_2997ndf() { chooseRate(rateChosenBy(&Mywindow::set_2997ndf)); }
void Mywindow::set_30() { chooseRate(rateChosenBy(&Mywindow::set_30)); }
void Mywindow::set_47952() { chooseRate(rateChosenBy(&Mywindow::set_47952)); }
void Mywindow::set_48() { chooseRate(rateChosenBy(&Mywindow::set_48)); }
void Mywindow::set_50() { chooseRate(rateChosenBy(&Mywindow::set_50)); }
void Mywindow::set_5994df() { chooseRate(rateChosenBy(&Mywindow::set_5994df)); }
void Mywindow::set_5994ndf() { chooseRate(rateChosenBy(&Mywindow::set_5994ndf)); }
void Mywindow::set_60() { chooseRate(rateChosenBy(&Mywindow::set_60)); }
void Mywindow::set_autoswitch() { chooseRate(rateChosenBy(&Mywindow::set_autoswitch)); }

void Mywindow::chooseRate(const QString& value)
{
    // The menu is locked while a scan or a render runs; a rate chosen then would apply to half
    // a list.
    if (!scanning() && !rendering())
        prefs.set(setting::colorsystem, value);
    setcolorsys();
}

void Mywindow::setcolorsys()
{
    cleanFPSmenu();
    const QString colorsystem = prefs.get(setting::colorsystem);
    for (const RateEntry& entry : rateEntries()) {
        if (colorsystem == QLatin1String(entry.rate))
            findChild<QAction*>(QLatin1String(entry.objectName))->setChecked(true);
    }
}

void Mywindow::cleanFPSmenu()
{
    for (const RateEntry& entry : rateEntries())
        findChild<QAction*>(QLatin1String(entry.objectName))->setChecked(false);
    displayClips();
}

void Mywindow::openPresetfolder() { open_file(prefs.get(setting::presetpath)); }

void Mywindow::open_the_manual()
{
    const QString manual = ctx_.resource(QStringLiteral("manual.pdf"));
    if (manual.isEmpty()) {
        warnuser(QStringLiteral("could not open manual.pdf"));
        return;
    }
    const QString html = ctx_.resource(QStringLiteral("manual.html"));
    if (dialogs_->canShowPdf() || html.isEmpty()) {
        open_file(manual);
        return;
    }
    // No program shows PDF files here: the manual as a web page, or the folder that holds it.
    const int answer
        = dialogs_->choose(this, QString::fromLatin1(kNoPdfViewer), QStringLiteral("Manual"),
                           {QStringLiteral("Open the HTML copy"), QStringLiteral("Open its folder"), QStringLiteral("Cancel")});
    if (answer == 0)
        open_file(html);
    else if (answer == 1)
        open_file(QFileInfo(manual).path());
}

void Mywindow::open_file(const QString& path)
{
    if (!dialogs_->openExternally(normalisedPath(ctx_.platform(), path)))
        warnuser(QStringLiteral("could not open ") + path);
}

void Mywindow::show_about() { dialogs_->about(this, QStringLiteral("About"), aboutText(ctx_.build())); }

void Mywindow::init_ff_test()
{
    findff = std::make_unique<FindFFmpeg>(prefs, ctx_, *toolPrompts_);
    findff->check();
}

void Mywindow::pickFFmpeg()
{
    const QString current = prefs.get(setting::FFmpeg);
    const QString start = current.isEmpty() ? QString() : QFileInfo(slashPath(ctx_.platform(), current)).path();
    const QString chosen = dialogs_->pickFile(this, QStringLiteral("Pick FFmpeg:"), start, pickFilter(ctx_.platform()));
    if (chosen.isEmpty())
        return;
    pickedFFmpeg_ = chosen;
    pick_.start(ctx_.platform(), chosen);
}

void Mywindow::pickTested(const PickOutcome& found)
{
    if (found.ffmpegFound)
        prefs.set(setting::FFmpeg, pickedFFmpeg_);
    if (found.ffprobeFound)
        prefs.set(setting::FFprobe, found.ffprobePath);
    if (found.ffmpegFound && found.ffprobeFound)
        warnuser(QString::fromLatin1(kPickWorks), QString::fromLatin1(kPickWorksTitle));
    else
        dialogs_->richWarn(this, QString::fromLatin1(kPickFailed), QStringLiteral("Warning"));
}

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
    if (rendering() || !event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    QStringList names;
    for (const QUrl& url : event->mimeData()->urls())
        names << url.toLocalFile();
    // A drop adds to what is listed, as in every batch tool's queue.
    addfiles(names);
}

void Mywindow::lockOptions()
{
    const bool busy = scanning() || rendering() || pairing();
    Ui_MainWindow& f = *ui;
    f.picksource->setEnabled(!busy);
    f.action_pick_source->setEnabled(!busy);
    f.action_add_sources->setEnabled(!busy);
    f.actionRemove_finished->setEnabled(!busy);
    // During a render the button reads "Stop" and stays usable.
    f.render->setEnabled(!scanning() && !pairing());
    f.actionRender->setEnabled(!scanning() && !pairing());
    f.actionPair_sound->setEnabled(!busy);
    // A retime reads no option: it only waits for its own file.
    f.actionRetime_transcript->setEnabled(!retiming());
    status_->showBusy(scanning() || pairing() || retiming(), busy || retiming());
    for (const OptionBinding& option : optionBindings()) {
        if (option.lockedWhileBusy)
            findChild<QObject*>(QLatin1String(option.objectName))->setProperty("enabled", !busy);
    }
    for (QWidget* option : std::initializer_list<QWidget*>{f.horizontalSlider_gain, f.horizontalSlider_fontsize,
                                                           f.horizontalSlider_GOP, f.comboBox_videosize, f.comboBox_audiocodec})
        option->setEnabled(!busy);
    for (QCheckBox* box : findChildren<QCheckBox*>()) {
        if (box->objectName().startsWith(QLatin1String("checkBox_ch_")))
            box->setEnabled(!busy);
    }
    for (const RateEntry& entry : rateEntries())
        findChild<QAction*>(QLatin1String(entry.objectName))->setEnabled(!busy);
    for (const QString& choice : parallelRenderChoices())
        findChild<QAction*>(QStringLiteral("actionJobs_") + choice.toLower())->setEnabled(!busy);
}

void Mywindow::getfiles(const QStringList& names) { startScan(names, false); }

void Mywindow::addfiles(const QStringList& names) { startScan(names, true); }

void Mywindow::startScan(const QStringList& names, bool adding)
{
    // None while a run renders the list; a scan still running gives way to this one.
    if (rendering())
        return;
    adding_ = adding;
    status_->showScanStarting();
    scan_.recoverIrigStart = recoverIrigStart;
    ScanSettings settings = scanSettingsFrom(prefs, ctx_.platform());
    settings.probeWorker = probeWorkerIn(ctx_.programDir());
    scan_.start(names, settings);
    lockOptions();
}

void Mywindow::scanEnded(const ScanResult& result)
{
    lockOptions();
    // A cancelled scan leaves what it had taken; a refused one or one that found nothing leaves
    // the list as it was. A scan that adds puts its clips after the listed ones.
    const bool cancelled = result.outcome.isCancelled();
    if (adding_ && (result.outcome.isFinished() || cancelled))
        todolist.addClips(result.clips);
    else if (result.outcome.isFinished())
        todolist.setClips(result.clips);
    adding_ = false;
    fitNameColumn();
    // The wait is over, and the list is not whole.
    if (cancelled)
        info(cancelledScanText(int(result.clips.size()), result.filesFound));
    for (const QString& warning : result.warnings)
        warnuser(warning);
}

void Mywindow::fitNameColumn()
{
    // Wide enough for each name up to the part that tells it apart, and its extension; a column
    // made wider stays so.
    const QFontMetrics metrics = ui->tableWidget->fontMetrics();
    int needed = 0;
    for (int row = 0; row < todolist.rowCount(); ++row) {
        const QModelIndex index = todolist.index(row, NameColumn);
        const QString name = index.data().toString();
        const QString head = name.left(index.data(ClipListModel::DistinctRole).toInt());
        needed = qMax(needed, metrics.horizontalAdvance(head + QStringLiteral("….") + QFileInfo(name).suffix()));
    }
    const int width = qMin(needed + kNamePadding, kWidestName);
    if (ui->tableWidget->columnWidth(NameColumn) < width)
        ui->tableWidget->setColumnWidth(NameColumn, width);
}

void Mywindow::fitSoundColumn()
{
    // The Sound column fills what the others leave: the path gives it room for its verdicts.
    QTableView* table = ui->tableWidget;
    const QFontMetrics metrics = table->fontMetrics();
    int needed = 0;
    for (int row = 0; row < todolist.rowCount(); ++row)
        needed = qMax(needed, metrics.horizontalAdvance(todolist.index(row, SoundColumn).data().toString()));
    needed = qMin(needed + kNamePadding, kWidestName);
    int others = 0;
    for (int column = 0; column < SoundColumn; ++column)
        others += table->isColumnHidden(column) ? 0 : table->columnWidth(column);
    const int room = table->viewport()->width() - others;
    if (room < needed)
        table->setColumnWidth(PathColumn, qMax(kNarrowestPath, table->columnWidth(PathColumn) - (needed - room)));
}

void Mywindow::displayClips()
{
    todolist.setRate(FrameRate::fromSetting(prefs.get(setting::colorsystem)));
    if (!todolist.rateless().isEmpty())
        warnuser(ratelessWarning(kRateNotDetected, todolist.rateless()));
}

bool Mywindow::eventFilter(QObject* watched, QEvent* event)
{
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
    if (!todolist.undoRemoval())
        return;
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
    if (!scanning() && !rendering())
        todolist.removeFinished();
}

bool Mywindow::checkpatchamount()
{
    if (const auto message = patchShortfall(todolist.clips(), prefs.patchlist())) {
        warnuser(*message);
        return false;
    }
    return true;
}

void Mywindow::logText(const QString& text)
{
    if (!prefs.get(setting::debugmode) || logfile.isEmpty())
        return;
    QFile log(logfile);
    if (log.open(QIODevice::Append | QIODevice::Text))
        log.write((text + QLatin1Char('\n')).toUtf8());
}

void Mywindow::render_the_stuff()
{
    // During a run the button reads "Stop".
    if (rendering()) {
        stopRendering();
        return;
    }
    if (pairing())
        return;
    // Camera clips are to take their recordings' sound but the list was never paired: pair it,
    // then render.
    if (prefs.get(setting::pairedSound) && !todolist.paired() && !todolist.isEmpty()) {
        afterPairing_ = &Mywindow::render_the_stuff;
        pairSound();
        return;
    }
    // A list rendered in full renders anew, with the settings of now.
    if (renderOnly_.isEmpty())
        todolist.renewIfAllDone();
    // The run renders every clip with the settings of this moment.
    RenderSettings settings = renderSettingsFrom(prefs, ctx_.platform());
    settings.probeWorker = probeWorkerIn(ctx_.programDir());
    ownSoundNotice_.reset();
    if (settings.pairedSound) {
        settings.pairedSounds = pairedSounds(todolist.pairs(), todolist.clips());
        ownSoundNotice_ = ownSoundNotice(runList(), settings.pairedSounds);
    }
    // Clips short of the ticked channels: the user says whether they render from what they have
    // or stay out; the rest of the batch goes on either way.
    if (const auto shortfall = patchShortfall(soundSources(runList(), settings), settings.patchlist)) {
        const int answer = dialogs_->choose(this, *shortfall, QStringLiteral("Warning"),
                                            QStringList(std::begin(kShortChannelAnswers), std::end(kShortChannelAnswers)));
        if (answer != 0 && answer != 1)
            return;
        settings.shortChannels = answer == 0 ? RenderSettings::ShortChannels::Available : RenderSettings::ShortChannels::LeaveOut;
    }
    RenderQuestions questions;
    questions.notice = [this](const QString& text) { warnuser(text); };
    questions.outputFolder = [this] { return chooseRenderFolder(); };
    // "No" here is the user's choice: those clips are skipped, not failed.
    bool leaveForeign = false;
    questions.replaceForeign = [this, &leaveForeign](const QStringList& foreign) {
        leaveForeign = !dialogs_->ask(this, foreignOutputsQuestion(foreign), QStringLiteral("Replace"), false);
        return !leaveForeign;
    };
    const auto prepared = prepareRender(runList(), settings, prefs.get(setting::huntirig),
                                        ctx_.resource(QStringLiteral("courbd.ttf")), questions);
    if (const auto* refusal = std::get_if<RunRefusal>(&prepared)) {
        if (!refusal->message.isEmpty())
            warnuser(refusal->message);
        return;
    }
    if (prefs.get(setting::debugmode)) {
        logfile = QDir(prefs.get(setting::lastloc)).filePath(QStringLiteral("QRL_log.txt"));
        logText(QStringLiteral("FireFF "));
        logText(QStringLiteral("Version:") + prefs.get(setting::version));
    }
    renderSettings_ = std::get<RenderSettings>(prepared);
    renderSettings_.skipKeptOutputs = leaveForeign;
    fireFF();
}

QString Mywindow::chooseRenderFolder()
{
    // The output folder shown in the status bar; asked once, when there is none yet.
    const QString shown = prefs.get(setting::lastloc);
    if (!shown.isEmpty())
        return shown;
    const QString folder = dialogs_->pickFolder(this, QStringLiteral("Select an Output folder."), outputFolderStart());
    if (!folder.isEmpty())
        useOutputFolder(folder);
    return folder;
}

void Mywindow::fireFF()
{
    ui->render->setText(QStringLiteral("Stop"));
    status_->showOpenOutput(false);
    const QVector<ClipItem> list = runList();
    runTotal_ = runClips(list).size();
    runStarted_ = 0;
    runFinished_ = 0;
    runClock_.start();
    for (const ClipItem& clip : runClips(list))
        todolist.setState(clip.fullpath, RenderState::Waiting);
    run_.start(list, renderSettings_, ctx_.resource(QStringLiteral("courbd.ttf")),
               renderJobs(prefs.get(setting::parallelRenders), usableCores()));
    lockOptions();
}

void Mywindow::readStdOutput(const ClipItem& clip, const QString& line)
{
    const QVector<ClipItem> now = run_.renderingNow();
    if (now.size() <= 1) {
        if (const auto text = progressText(line, clip.fn))
            info(*text);
        return;
    }
    // Several clips at once: each with its percentage.
    QStringList parts;
    for (const ClipItem& running : now)
        parts << QStringLiteral("%1 %2%").arg(running.fn).arg(todolist.percent(running.fullpath));
    info(QStringLiteral("Working on ") + parts.join(QStringLiteral(", ")));
}

void Mywindow::renderdone(const ClipItem& clip, RenderState outcome, const QString& why)
{
    // Every clip keeps its row, marked with how it ended; the next run leaves the rendered out.
    todolist.setState(clip.fullpath, outcome, outcome == RenderState::Done ? 100 : 0, why);
    if (outcome != RenderState::Stopped)
        ++runFinished_;
    showRunProgress();
}

void Mywindow::runEnded(const RenderSummary& summary)
{
    if (summary.outcome.isFailed()) {
        // The clips not yet rendered stay listed for another try.
        info(QString::fromLatin1(kFolderFailed));
        endRun();
        warnuser(QString::fromLatin1(kFolderFailed));
        return;
    }
    if (summary.outcome.isCancelled()) {
        info(summary.stoppedText());
        endRun();
        return;
    }
    info(summary.statusText());
    endRun();
    status_->showOpenOutput(true);
    if (runClock_.elapsed() >= notifyAfterMs)
        dialogs_->notify(
            QStringLiteral("Render finished"),
            QStringLiteral("%1 of %2 clips rendered: %3").arg(summary.rendered).arg(summary.total).arg(summary.statusText()));
    if (const auto report = summary.failureReport())
        warnuser(*report);
    if (const auto gaps = summary.uncoveredReport())
        warnuser(*gaps);
    if (const auto mixes = summary.availableReport())
        warnuser(*mixes);
    if (ownSoundNotice_)
        warnuser(*ownSoundNotice_);
}

void Mywindow::endRun()
{
    renderOnly_.clear();
    ui->render->setText(QStringLiteral("Render"));
    lockOptions();
}
