// The window's runs: a scan, a pairing and a render, started from the list and the settings of
// the moment, and what each says as it goes and when it ends.
#include "app/mywindow.h"

#include "app/optionbindings.h"
#include "app/ratemenu.h"
#include "app/windowstatus.h"
#include "cliplist/clipexport.h"
#include "cliplist/cliptable.h"
#include "cliplist/scan.h"
#include "render/channelpatch.h"
#include "render/outputownership.h"
#include "render/ownershiprun.h"
#include "render/progress.h"
#include "render/renderchecks.h"
#include "render/renderjobs.h"
#include "render/renderplan.h"
#include "render/runprogress.h"
#include "sync/pairedsound.h"
#include "sync/syncsettings.h"
#include "ui_mainwindow.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QMenu>

#include <utility>

void Mywindow::connectRuns()
{
    connect(&pick_, &ToolPick::finished, this, &Mywindow::pickTested);
    connect(&scan_, &ScanRun::info, this, &Mywindow::info);
    connect(&scan_, &ScanRun::sourceFolder, this, [this](const QString& folder) {
        prefs.set(setting::lastinputloc, folder);
        // Files added to a list keep the title of the folder it came from.
        if (!adding_ || todolist.isEmpty())
            setListTitle(QStringLiteral("%1 – Tollamere").arg(QDir::toNativeSeparators(folder)));
    });
    connect(&scan_, &ScanRun::clipAppended, this, [this](const ClipItem& clip, int index) {
        // A scan that adds shows its clips at its end, each file once.
        if (adding_)
            return;
        // The old list goes once the new one has its first clip.
        if (index == 0) {
            todolist.clear();
            scannedRows_.clear();
        }
        // The rows a slice of the scan took go in together once the slice has ended: a row at a
        // time, the table lays itself out again for each.
        scannedRows_ << clip;
        if (!rowsFlush_.isActive())
            rowsFlush_.start();
    });
    rowsFlush_.setSingleShot(true);
    rowsFlush_.setInterval(0);
    connect(&rowsFlush_, &QTimer::timeout, this, [this] {
        todolist.appendClips(scannedRows_);
        scannedRows_.clear();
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
        fitColumns();
        info(pairingSummary(result));
        if (syncClock_.elapsed() >= notifyAfterMs)
            dialogs_->notify(QStringLiteral("Pairing finished"), pairingSummary(result));
        if (!result.problems.isEmpty())
            warnuser(QStringLiteral("The sound of these clips could not be compared:\n\n")
                     + result.problems.join(QLatin1Char('\n')));
        // The camera clips that found no sound, each with why, as the CLI names them; the same
        // clips are not named again after the next pairing.
        if (!result.unpaired.isEmpty() && result.unpaired != unpairedShown_)
            warnuser(unpairedMessage(result.unpaired));
        unpairedShown_ = result.unpaired;
        if (const auto next = std::exchange(afterPairing_, nullptr))
            (this->*next)();
    });
    connect(&run_, &RenderRun::finished, this, &Mywindow::runEnded);
    connect(&ownership_, &OwnershipRun::finished, this, &Mywindow::outputsLookedAt);
    connect(&retime_, &RenderedClockRun::finished, this, &Mywindow::retimeRead);
    connect(&conform_, &ConformRun::finished, this, &Mywindow::conformEnded);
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
    setWindowTitle(now.title(listTitle_));
}

void Mywindow::cancelWork(const QString& why)
{
    scan_.cancel(why);
    sync_.cancel(why);
    retime_.cancel(why);
    ownership_.cancel(why);
    conform_.cancel(why);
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

void Mywindow::renderSelected()
{
    const QVector<ClipItem> chosen = selectedClips();
    if (chosen.isEmpty() || rendering() || pairing())
        return;
    for (const ClipItem& clip : chosen)
        renderOnly_ << clip.fullpath;
    render_the_stuff();
    // Refused or cancelled: the next Render takes the whole list again.
    if (!rendering() && !pairing() && !ownership_.running())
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

void Mywindow::lockOptions()
{
    const bool busy = scanning() || rendering() || pairing() || ownership_.running() || conforming();
    Ui_MainWindow& f = *ui;
    f.picksource->setEnabled(!busy);
    f.action_pick_source->setEnabled(!busy);
    f.action_add_sources->setEnabled(!busy);
    f.actionRemove_finished->setEnabled(!busy);
    // During a render the button reads "Stop" and stays usable.
    f.render->setEnabled(!scanning() && !pairing());
    f.actionRender->setEnabled(!scanning() && !pairing());
    f.actionPair_sound->setEnabled(!busy);
    f.menuRecent_outputs->setEnabled(!busy && !f.menuRecent_outputs->isEmpty());
    // A retime reads no option: it only waits for its own file.
    f.actionRetime_transcript->setEnabled(!retiming());
    status_->showBusy(scanning() || pairing() || retiming() || ownership_.running() || conforming(), busy || retiming());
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
    // A menu entry or shortcut that cannot act now says why, rather than doing nothing.
    const QString why = scanning() ? QStringLiteral("Not while the clips are scanned (Escape stops the scan)")
        : pairing()                ? QStringLiteral("Not while sound is paired (Escape stops the pairing)")
        : conforming()             ? QStringLiteral("Not while drifting sound is conformed (Escape stops it)")
        : rendering()              ? QStringLiteral("Not while clips render (Render stops them)")
                                   : QString();
    for (QMenu* menu : findChildren<QMenu*>()) {
        menu->setToolTipsVisible(true);
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator() && !action->menu())
                action->setToolTip(action->isEnabled() ? QString() : why);
        }
    }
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
    // Rows still waiting for the table go in first, as they would have a row at a time.
    rowsFlush_.stop();
    if (!scannedRows_.isEmpty())
        todolist.appendClips(scannedRows_);
    scannedRows_.clear();
    // A cancelled scan leaves what it had taken; a refused one or one that found nothing leaves
    // the list as it was. A scan that adds puts its clips after the listed ones.
    const bool cancelled = result.outcome.isCancelled();
    if (adding_ && (result.outcome.isFinished() || cancelled))
        todolist.addClips(result.clips);
    else if (result.outcome.isFinished())
        todolist.setClips(result.clips);
    adding_ = false;
    fitColumns();
    // The wait is over, and the list is not whole.
    if (cancelled)
        info(cancelledScanText(int(result.clips.size()), result.filesFound));
    for (const QString& warning : result.warnings)
        warnuser(warning);
}

bool Mywindow::checkpatchamount()
{
    if (const auto message = patchShortfall(todolist.clips(), prefs.patchlist())) {
        warnuser(*message);
        return false;
    }
    return true;
}

void Mywindow::render_the_stuff()
{
    // During a run the button reads "Stop".
    if (rendering()) {
        stopRendering();
        return;
    }
    if (pairing() || ownership_.running())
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
    // The outputs that exist already are looked at off the window's thread, below.
    const auto prepared = prepareRender(runList(), settings, prefs.get(setting::huntirig),
                                        ctx_.resource(QStringLiteral("courbd.ttf")), questions);
    if (const auto* refusal = std::get_if<RunRefusal>(&prepared)) {
        if (!refusal->message.isEmpty())
            warnuser(refusal->message);
        return;
    }
    renderSettings_ = std::get<RenderSettings>(prepared);
    if (!anyOutputExists(runList(), renderSettings_))
        return startRendering();
    info(QStringLiteral("Looking at the files already in the output folder…"));
    ownership_.start(runList(), renderSettings_);
    lockOptions();
}

void Mywindow::outputsLookedAt(const OwnershipResult& looked)
{
    lockOptions();
    if (!looked.outcome.isFinished()) {
        renderOnly_.clear();
        return info(QStringLiteral("Render cancelled"));
    }
    // "No" here is the user's choice: those clips are skipped, not failed.
    if (!looked.foreign.isEmpty()
        && !dialogs_->ask(this, foreignOutputsQuestion(looked.foreign), QStringLiteral("Replace"), false)) {
        renderSettings_.keepOutputs = looked.foreign;
        renderSettings_.skipKeptOutputs = true;
    }
    startRendering();
}

void Mywindow::startRendering()
{
    if (prefs.get(setting::debugmode)) {
        logfile = QDir(prefs.get(setting::lastloc)).filePath(QStringLiteral("QRL_log.txt"));
        logText(QStringLiteral("FireFF "));
        logText(QStringLiteral("Version:") + prefs.get(setting::version));
    }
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
    if (const auto silence = summary.silenceReport())
        warnuser(*silence);
    // What only informs (a recording that covers part of a clip, channels taken from what a clip
    // has, clips keeping their own sound) is said once for the same clips, not after every run.
    for (const std::optional<QString>& notice : {summary.uncoveredReport(), summary.availableReport(), ownSoundNotice_}) {
        if (notice && !noticesShown_.contains(*notice)) {
            noticesShown_.insert(*notice);
            warnuser(*notice);
        }
    }
}

void Mywindow::setListTitle(const QString& title)
{
    listTitle_ = title;
    if (!rendering())
        setWindowTitle(title);
}

void Mywindow::endRun()
{
    setWindowTitle(listTitle_);
    renderOnly_.clear();
    ui->render->setText(QStringLiteral("Render"));
    lockOptions();
}
