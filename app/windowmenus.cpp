// The window's menus and option switches: each sets its setting, or hands the desktop a file.
#include "app/mywindow.h"

#include "app/ratemenu.h"
#include "app/windowprompts.h"
#include "irig/irigplan.h"
#include "render/renderjobs.h"
#include "tools/toolcheck.h"
#include "ui_mainwindow.h"

#include <QAction>
#include <QFileInfo>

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
void Mywindow::toggleTimelineTakes() { flip(setting::timelineTakes); }
void Mywindow::toggleConformSound() { flip(setting::conformSound); }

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
