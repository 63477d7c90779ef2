#include "contrast.h"
#include "wavfixture.h"
#include "windowfixture.h"

#include <QtTest>

#include "app/detailsbox.h"
#include "app/theme.h"
#include "app/windowlayout.h"

#include <QClipboard>
#include <QScreen>
#include <QStyle>

#include <csignal>
#include <numeric>

namespace {

// The program's own style sheet, which sets the sizes a user sees.
void useAppStyle(const Fixture& f)
{
    // Call this before f.open(), because the sheet takes part in the sizes the window works out as
    // it opens.
    loadThemePack(f.ctx);
    QFile css(f.ctx.resource("style.css"));
    // QVERIFY returns from this helper and not from the test that called it. A missing sheet is
    // recorded as a failure while the caller runs on without it.
    QVERIFY(css.open(QIODevice::ReadOnly));
    qApp->setStyleSheet(QString::fromUtf8(css.readAll()));
}

} // namespace

// Lets a Platform travel in a QVariant, which the "platform" column of defaultSizeAndColumns()
// needs. The macro has to stand outside any namespace and ahead of that use.
Q_DECLARE_METATYPE(Platform)

class TestMywindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void formBeforeSettings();
    // Each test starts without the style sheet a size test may have set.
    void cleanup() { qApp->setStyleSheet(QString()); }
    void keyboardReachesEveryCommand();
    void focusComesBackAfterAFileDialog();
    void windowFitsSmallAndScaledScreens();
    void renderButtonShowsItsState();
    void screenClamp_data();
    void screenClamp();
    void geometryRestoredAndStoredInOrder();
    void longTextsNeverWidenTheWindow();
    void longWarningsCanBeReadAndCopied();
    void tabLeavesTheTable();
    void defaultSizeAndColumns_data();
    void defaultSizeAndColumns();
    void storedColumnWidths_data();
    void storedColumnWidths();
    void columnsFitTheirRoom_data();
    void columnsFitTheirRoom();
    void controlsSetFromSettingsWithoutChangingThem();
    void switchFlipsItsField_data();
    void switchFlipsItsField();
    void channelBoxesFlipTheirChannel();
    void slidersStoreTextOrNumber();
    void boxesStoreTheChosenText();
    void rateMenuKeepsOneCheckMark();
    void storedRateChecksItsEntry_data();
    void storedRateChecksItsEntry();
    void irigWarning_data();
    void irigWarning();
    void testAndDebugSwitches();
    void openingFilesAndTheManual();
    void aboutNamesVersionAndMaker();
    void closingWritesSettingsEvenUnchanged();
    void settingsSurvive();
    void sigtermSavesTheSettings();
    void sigtermDuringASearch_data();
    void sigtermDuringASearch();
};

void TestMywindow::formBeforeSettings()
{
    Ui_MainWindow form;
    QMainWindow bare;
    form.setupUi(&bare);
    QCOMPARE(bare.size(), QSize(1008, 714));
    QCOMPARE(form.label_gain->text(), QStringLiteral("99"));
    QCOMPARE(form.label_GOP->text(), QStringLiteral("99"));
    QCOMPARE(form.label_fontsize->text(), QStringLiteral("99"));
    QCOMPARE(form.info->text(), QStringLiteral("Info:"));
    QCOMPARE(form.comboBox_videosize->count(), 0);
    QCOMPARE(form.comboBox_audiocodec->itemText(0), QStringLiteral("AAC"));
    QCOMPARE(form.comboBox_audiocodec->itemText(1), QStringLiteral("MP3"));
    QCOMPARE(form.comboBox_audiocodec->count(), 2);
    QCOMPARE(form.horizontalSlider_gain->minimum(), -10);
    QCOMPARE(form.horizontalSlider_gain->maximum(), 30);
    QCOMPARE(form.horizontalSlider_fontsize->minimum(), 16);
    QCOMPARE(form.horizontalSlider_fontsize->maximum(), 120);
    QCOMPARE(form.horizontalSlider_GOP->maximum(), 100);
    QCOMPARE(form.horizontalSlider_GOP->singleStep(), 2);
    QCOMPARE(form.checkBox_ch_7->geometry(), QRect(100, 90, 61, 17));
    QCOMPARE(form.checkBox_ch_16->geometry(), QRect(250, 120, 61, 17));
    // Render and Pick source folder take the keyboard focus as every other control does.
    QCOMPARE(form.render->focusPolicy(), Qt::StrongFocus);
    QCOMPARE(form.picksource->focusPolicy(), Qt::StrongFocus);
    QCOMPARE(form.checkBox_retainSub->focusPolicy(), Qt::StrongFocus);
    QCOMPARE(form.checkBox_VideoOut->focusPolicy(), Qt::StrongFocus);

    // The texts as shown; each has its accelerator ("&") besides.
    const auto entries = [](const QList<QAction*>& actions) {
        QStringList texts;
        for (QAction* a : actions)
            texts << (a->isSeparator() ? QStringLiteral("-") : QString(a->text()).remove('&'));
        return texts;
    };
    QCOMPARE(entries(form.menubar->actions()), QStringList({"File", "Setup", "Special", "Help"}));
    QCOMPARE(entries(form.menuFile->actions()),
             QStringList({"Pick source folder", "Add files or folders…", "Recent output folders", "Export clip list…",
                          "Export timeline…", "Takes as multicam clips", "Conform drifting sound", "-", "Render",
                          "Remove selected rows", "Undo remove", "Remove finished", "-", "Quit"}));
    QCOMPARE(entries(form.menuSpecial->actions()),
             QStringList({"Expect IRIG on unpatched channel", "Search LTC", "-", "Retime transcript…", "-", "Pair sound"}));
    const QStringList setup = entries(form.menuSetup->actions());
    QCOMPARE(setup,
             QStringList({"23.976",
                          "24",
                          "25",
                          "29.97 drop",
                          "29.97 non-drop",
                          "30",
                          "47.952",
                          "48",
                          "50",
                          "59.94 drop",
                          "59.94 non-drop",
                          "60",
                          "Same as source",
                          "-",
                          "Pick FFmpeg",
                          "-",
                          "Open preset folder",
                          "-",
                          "Test Modus (Just 15 seconds)",
                          "-",
                          "Debug Modus",
                          "-",
                          "Parallel renders",
                          "-",
                          "Use paired sound for camera clips"}));
}

void TestMywindow::keyboardReachesEveryCommand()
{
    Fixture f;
    Mywindow& w = f.open();
    Ui_MainWindow& form = f.ui();
    // Every menu and entry has an accelerator, none twice in one menu.
    const std::function<void(QMenu*)> check = [&](QMenu* menu) {
        QSet<QChar> keys;
        for (QAction* a : menu->actions()) {
            if (a->isSeparator())
                continue;
            const int amp = a->text().indexOf('&');
            QVERIFY2(amp >= 0 && amp + 1 < a->text().size(), qPrintable(a->text()));
            const QChar key = a->text()[amp + 1].toLower();
            QVERIFY2(!keys.contains(key), qPrintable(a->text()));
            keys.insert(key);
            if (a->menu())
                check(a->menu());
        }
    };
    for (QAction* a : form.menubar->actions()) {
        QVERIFY2(a->text().contains('&'), qPrintable(a->text()));
        check(a->menu());
    }
    const QList<QPair<QAction*, QString>> shortcuts = {
        {form.action_pick_source, "Ctrl+O"}, {form.action_add_sources, "Ctrl+Shift+O"}, {form.actionExport_clip_list, "Ctrl+E"},
        {form.actionRender, "Ctrl+R"},       {form.actionRemove_rows, "Del"},           {form.actionUndo_remove, "Ctrl+Z"},
        {form.action_quit, "Ctrl+Q"},        {form.actionOpen_the_manual, "F1"}};
    for (const auto& [action, keys] : shortcuts)
        QCOMPARE(action->shortcut().toString(), keys);

    // The keys reach their commands.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTest::keyClick(&w, Qt::Key_O, Qt::ControlModifier);
    waitForScan(w);
    QTest::keyClick(&w, Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(f.dialogs.folderStarts.size(), 2);
    QVERIFY(f.dialogs.folderStarts[0].startsWith("Select a folder.|"));
    QVERIFY(f.dialogs.folderStarts[1].startsWith("Select files or folders to add.|"));
    QTest::keyClick(&w, Qt::Key_R, Qt::ControlModifier);
    QCOMPARE(f.dialogs.warningTexts().value(0), QStringLiteral("No clips loaded!"));
    QTest::keyClick(&w, Qt::Key_F1);
    QCOMPARE(f.dialogs.opened.size() + f.dialogs.warnings.size(), 2);
    // Tab reaches every option, the gain and the output's subfolders among them.
    QSet<QString> reached;
    form.tableWidget->setFocus();
    for (int k = 0; k < 80; ++k) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (QApplication::focusWidget())
            reached.insert(QApplication::focusWidget()->objectName());
    }
    for (const char* name : {"checkBox_gain", "checkBox_retainSub", "checkBox_sourceSub", "checkBox_BurnIn", "render"})
        QVERIFY2(reached.contains(name), name);
    QTest::keyClick(&w, Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(!w.isVisible());
}

void TestMywindow::focusComesBackAfterAFileDialog()
{
    // The real dialogs: each file dialog, however it closes, leaves the focus where it was.
    Fixture f;
    Mywindow& w = f.open();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QWidget* opener = f.ui().checkBox_gain;
    opener->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), opener);
    QtDialogs real(Platform::Other);
    QTimer closer;
    connect(&closer, &QTimer::timeout, [opener] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            // What a window manager does: the focus goes elsewhere as the dialog closes.
            opener->window()->findChild<QWidget*>("render")->setFocus();
            dialog->reject();
        }
    });
    closer.start(50);
    // The window's own focus: the one it gives back once it is active again.
    QVERIFY(real.pickFolder(&w, "Select a folder.", QDir::tempPath()).isEmpty());
    QCOMPARE(w.focusWidget(), opener);
    QVERIFY(real.pickSources(&w, "Select files or folders to add.", QDir::tempPath()).isEmpty());
    QCOMPARE(w.focusWidget(), opener);
}

void TestMywindow::windowFitsSmallAndScaledScreens()
{
    Fixture f;
    useAppStyle(f);
    Mywindow& w = f.open();
    const QSize least = w.minimumSizeHint();
    // The bound of 900x520 already covers the scaled screens: at factor 2 it needs 1800x1040 of
    // 1920x1080, and at factor 1.5 it needs 1350x780 of 1600x1000. Raising it means working these
    // out again.
    QVERIFY2(least.width() <= 900 && least.height() <= 520,
             qPrintable(QStringLiteral("%1x%2").arg(least.width()).arg(least.height())));
    // At a scale factor every logical pixel takes that many on the screen.
    QVERIFY(least.width() * 2 <= 1920 && least.height() * 2 <= 1080);
    QVERIFY(least.width() * 1.5 <= 1600 && least.height() * 1.5 <= 1000);
    // At the smallest size every control is whole and the table shows a few rows.
    w.resize(least);
    // Lets pending layout work finish, so that the geometries read below belong to the new size.
    QCoreApplication::processEvents();
    // geometry() is given in the parent's coordinates. These six must therefore lie directly in
    // the central widget for the compare to mean something, while the controls in the next loop
    // are held against their own parents.
    for (QWidget* control : std::initializer_list<QWidget*>{f.ui().groupBox, f.ui().groupBox_2, f.ui().groupBox_4,
                                                            f.ui().groupBox_3, f.ui().render, f.ui().tableWidget})
        QVERIFY2(w.centralWidget()->rect().contains(control->geometry()), qPrintable(control->objectName()));
    for (QWidget* control : std::initializer_list<QWidget*>{f.ui().checkBox_reversedpatch, f.ui().horizontalSlider_gain,
                                                            f.ui().comboBox_audiocodec, f.ui().checkBox_ch_16})
        QVERIFY2(control->parentWidget()->rect().contains(control->geometry()), qPrintable(control->objectName()));
    QVERIFY(f.ui().tableWidget->height() >= 100);
}

void TestMywindow::renderButtonShowsItsState()
{
    Fixture f;
    useAppStyle(f);
    f.open();
    QPushButton* render = f.ui().render;
    const QImage enabled = render->grab().toImage();
    render->setEnabled(false);
    const QImage disabled = render->grab().toImage();
    QVERIFY(enabled != disabled);
    // The enabled button wears the warm accent; the disabled one is grey.
    const QColor on = enabled.pixelColor(enabled.width() / 8, enabled.height() / 2);
    const QColor off = disabled.pixelColor(disabled.width() / 8, disabled.height() / 2);
    QVERIFY2(on.red() > on.blue() + 60, qPrintable(on.name()));
    QVERIFY2(qAbs(off.red() - off.blue()) < 30, qPrintable(off.name()));

    // With the keyboard's focus its ring stands out against its own face and the panel around it.
    render->setEnabled(true);
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    render->setFocus(Qt::TabFocusReason);
    QVERIFY(render->hasFocus());
    const QImage focused = render->grab().toImage();
    const QColor ring = focused.pixelColor(1, focused.height() / 2);
    const QColor face = focused.pixelColor(focused.width() / 8, focused.height() / 2);
    const QColor panel = render->parentWidget()->grab().toImage().pixelColor(1, 1);
    QVERIFY2(contrast(ring, face) >= 3, qPrintable(ring.name() + " on " + face.name()));
    QVERIFY2(contrast(ring, panel) >= 3, qPrintable(ring.name() + " on " + panel.name()));
}

// The rows pin down the rule: the size is first cut to the screen and raised to the minimum, then
// the position is moved until that size fits. An already fitting rectangle comes back unchanged.
void TestMywindow::screenClamp_data()
{
    QTest::addColumn<QRect>("stored");
    QTest::addColumn<QRect>("placed");
    QTest::newRow("on the screen") << QRect(100, 50, 1000, 700) << QRect(100, 50, 1000, 700);
    // 2400x1300 is cut to the full 1920x1100, which leaves (0, 0) as the one position that fits.
    QTest::newRow("saved on a larger screen") << QRect(2000, 100, 2400, 1300) << QRect(0, 0, 1920, 1100);
    QTest::newRow("off to the left and up") << QRect(-500, -300, 1000, 700) << QRect(0, 0, 1000, 700);
    // The size fits but the edges do not: 1500 + 1000 passes 1920, so x becomes 1920 - 1000 = 920,
    // and 900 + 700 passes 1100, so y becomes 1100 - 700 = 400.
    QTest::newRow("hanging off the bottom right") << QRect(1500, 900, 1000, 700) << QRect(920, 400, 1000, 700);
    // 300x200 is raised to 800x450. From (10, 10) that still ends inside the screen, so the
    // position stays.
    QTest::newRow("smaller than the window can be") << QRect(10, 10, 300, 200) << QRect(10, 10, 800, 450);
}

void TestMywindow::screenClamp()
{
    // QFETCH declares a local from the column of the same name. A name or type that differs from
    // the addColumn() call stops the whole run.
    QFETCH(QRect, stored);
    QFETCH(QRect, placed);
    // A 1920x1100 screen, a window no smaller than 800x450.
    QCOMPARE(::clampToScreen(stored, QRect(0, 0, 1920, 1100), QSize(800, 450)), placed);
}

// Sends a geometry in through the settings file and reads it back after closing, so a swap of
// height and width on either side would show. In the first list 600 is the height and 1100 the
// width.
void TestMywindow::geometryRestoredAndStoredInOrder()
{
    Fixture f;
    // Stored as x, y, height, width; kept on the screen (the test screen is 800x600).
    f.store({{"mainPos", {100, 50, 600, 1100}}});
    Mywindow& w = f.open();
    // Wider than the screen can hold, it shrinks as far as its controls let it and moves left.
    // Its height leaves room for the title bar the window manager adds.
    const int titleBar = w.style()->pixelMetric(QStyle::PM_TitleBarHeight);
    QCOMPARE(w.pos(), QPoint(0, 0));
    QCOMPARE(w.height(), 600 - titleBar);
    // The width it ends at depends on what the controls need with the fonts in use, so this is a
    // bound, and the saved record is compared with the width the window really has.
    QVERIFY(w.width() < 1100);
    w.close();
    QCOMPARE(QString::fromStdString(f.saved()["mainPos"].dump()),
             QStringLiteral("[0,0,%1,%2]").arg(600 - titleBar).arg(w.width()));

    // A stored size too small for the controls grows to the smallest that shows every one.
    Fixture small;
    small.store({{"mainPos", {0, 0, 200, 300}}});
    Mywindow& tiny = small.open();
    // minimumSize() is the limit in force on the window. The stored 300 wide by 200 high lies
    // below it, so the window opens exactly at the limit.
    QCOMPARE(tiny.size(), tiny.minimumSize());
    const QPushButton* render = small.ui().render;
    QVERIFY(render->isVisible());
    QVERIFY(tiny.centralWidget()->rect().contains(render->geometry()));
    QVERIFY(tiny.centralWidget()->rect().contains(small.ui().groupBox->geometry()));
    QVERIFY(small.ui().tableWidget->height() >= 100);
    QVERIFY(!tiny.windowIcon().isNull());
}

void TestMywindow::longTextsNeverWidenTheWindow()
{
    const QString deep = "/" + QString("a-very-long-folder-name/").repeated(11) + QString(6, 'x');
    QCOMPARE(deep.size(), 271);
    const QString names = QString("A001C003_220304_R1AB.mov, ").repeated(20);
    Fixture f;
    useAppStyle(f);
    Mywindow& w = f.open();
    const QSize before = w.size();
    const int least = w.minimumSizeHint().width();
    // A 271-character output folder and a status line naming twenty clips: cut in the middle,
    // the whole text in the tooltip, and the window keeps its size.
    f.dialogs.folderAnswer = deep;
    QTest::mouseClick(w.findChild<QPushButton*>("changeOutput"), Qt::LeftButton);
    w.info(names);
    QCoreApplication::processEvents();
    QCOMPARE(w.minimumSizeHint().width(), least);
    QVERIFY(w.width() <= qMax(before.width(), least));
    QCOMPARE(f.ui().info->text(), names);
    auto* folder = w.findChild<QLabel*>("outputFolder");
    f.ui().info->grab();
    folder->grab();
    QCOMPARE(f.ui().info->toolTip(), names);
    QCOMPARE(folder->toolTip(), "Output: " + deep);
    w.close();

    // After a restart with that folder remembered and a size stored wider than the screen: held
    // to the screen, as far as its controls let it.
    Fixture again;
    useAppStyle(again);
    again.store({{"lastloc", deep.toStdString()}, {"mainPos", {0, 0, 700, 2600}}});
    Mywindow& restarted = again.open();
    QVERIFY2(restarted.width() <= qMax(least, restarted.screen()->availableGeometry().width()),
             qPrintable(QString::number(restarted.width())));
    restarted.close();

    // A size stored at scale 2 is as many device pixels at scale 1: twice as many here (the test
    // screen is 800x600, so the height tells).
    Fixture scaled;
    scaled.store({{"mainPos", {0, 0, 250, 380}}, {"mainPosScale", 200}});
    Mywindow& back = scaled.open();
    QCOMPARE(back.height(), 500);
    back.close();
    QCOMPARE(scaled.saved()["mainPosScale"].get<int>(), 100);
}

void TestMywindow::longWarningsCanBeReadAndCopied()
{
    QStringList files;
    for (int i = 1; i <= 150; ++i)
        files << QStringLiteral("/shoot/card %1/C%1.MXF: not a media file").arg(i);
    DetailsBox box("150 files could not be read and are left out.", files.join('\n'), "Warning");
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QVERIFY2(box.visibleLines() >= 15, qPrintable(QString::number(box.visibleLines())));
    // It can be made larger, and shows more then.
    const int before = box.visibleLines();
    box.resize(box.width() + 200, box.height() + 300);
    QCoreApplication::processEvents();
    QVERIFY(box.visibleLines() > before);
    QApplication::clipboard()->clear();
    QTest::mouseClick(box.findChild<QPushButton*>("copy"), Qt::LeftButton);
    QVERIFY(QApplication::clipboard()->text().startsWith("150 files could not be read and are left out.\n\n/shoot/card 1/"));
    QVERIFY(QApplication::clipboard()->text().endsWith("C150.MXF: not a media file"));
}

void TestMywindow::tabLeavesTheTable()
{
    QTemporaryDir src;
    for (const char* name : {"a.wav", "b.wav", "c.wav"})
        QVERIFY(wav::write(src.filePath(name),
                           wav::file(wav::fmt(2, 48000, 16) + wav::bext("", 0) + wav::data(QByteArray(9600, 0)))));
    Fixture f;
    Mywindow& w = f.open();
    scanAndWait(w, {src.path()});
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTableView* table = f.ui().tableWidget;
    table->setFocus();
    table->setCurrentIndex(table->model()->index(0, 0));
    // The arrows move within the table; Tab goes on to the next control.
    QTest::keyClick(table, Qt::Key_Down);
    QCOMPARE(table->currentIndex().row(), 1);
    QTest::keyClick(table, Qt::Key_Tab);
    QVERIFY(QApplication::focusWidget() != table);
    // The two buttons a day begins and ends with take the keyboard's focus.
    for (QWidget* button : std::initializer_list<QWidget*>{f.ui().picksource, f.ui().render})
        QVERIFY2(button->focusPolicy() & Qt::TabFocus, qPrintable(button->objectName()));
    f.ui().render->setFocus();
    QVERIFY(f.ui().render->hasFocus());
}

void TestMywindow::defaultSizeAndColumns_data()
{
    QTest::addColumn<Platform>("platform");
    QTest::addColumn<QVector<int>>("columns"); // the status column fills what is left
    // Six widths are listed, and they add up to 846 here and 832 in the other rows. Both are more
    // than the 800 pixel test screen, so the filling of the table is checked after the window has
    // been made wider.
    QTest::newRow("Windows") << Platform::Windows << QVector<int>{140, 80, 80, 60, 40, 446};
    QTest::newRow("elsewhere") << Platform::Other << QVector<int>{140, 92, 92, 64, 44, 400};
    QTest::newRow("macOS") << Platform::MacOS << QVector<int>{140, 92, 92, 64, 44, 400};
}

void TestMywindow::defaultSizeAndColumns()
{
    QFETCH(Platform, platform);
    QFETCH(QVector<int>, columns);
    // The platform is handed to the Fixture instead of being taken from the build, so the three
    // sets of widths are tested on whichever system runs this.
    Fixture f(platform);
    useAppStyle(f);
    Mywindow& w = f.open();
    // The form's 1008x714, held to the test screen's 800x600 less a title bar.
    QCOMPARE(w.screen()->availableGeometry().size(), QSize(800, 600));
    QCOMPARE(w.size(), QSize(800, 600 - w.style()->pixelMetric(QStyle::PM_TitleBarHeight)));
    QCOMPARE(f.columns().mid(0, 6), columns);
    // At the form's size the status column fills the table; the table spans the window under the
    // options.
    QTableView* table = f.ui().tableWidget;
    w.resize(1008, 714);
    const QVector<int> shown = f.columns();
    // The seven widths add up to the viewport exactly, which means no empty strip at the right and
    // no column pushed out of sight.
    QCOMPARE(std::accumulate(shown.begin(), shown.end(), 0), table->viewport()->width());
    QCOMPARE(table->geometry().right(), f.ui().groupBox->geometry().right());
    QVERIFY(table->height() > 200);
    QStringList headers;
    for (int i = 0; i < 7; ++i)
        headers << f.ui().tableWidget->model()->headerData(i, Qt::Horizontal).toString();
    QCOMPARE(headers, QStringList({"Filename", "TC", "Duration", "Fps", "Chan", "Full path", "Status"}));

    // Growing the window gives the last column the room, the table the rest.
    const int status = f.columns()[6];
    const QSize before = table->size();
    // The window grows by 1208 - 1008 = 200 in width and 800 - 714 = 86 in height. The status
    // column takes the whole 200, and the table takes both.
    w.resize(1208, 800);
    QCOMPARE(f.columns()[6], status + 200);
    QCOMPARE(table->size(), before + QSize(200, 86));
}

// The rows fix the rule for old or short lists: four or more stored widths are used, gaps are
// filled from the defaults, and a list of three is dropped as a whole.
void TestMywindow::storedColumnWidths_data()
{
    QTest::addColumn<QVector<int>>("stored");
    QTest::addColumn<QVector<int>>("shown");
    // The last column fills the table whatever was stored for it.
    QTest::newRow("seven") << QVector<int>{200, 100, 90, 70, 50, 300, 999} << QVector<int>{200, 100, 90, 70, 50, 300};
    QTest::newRow("six, before the status column")
        << QVector<int>{200, 100, 90, 70, 50, 300} << QVector<int>{200, 100, 90, 70, 50, 300};
    // The four stored widths are kept, and the fifth and sixth columns get 44 and 400, the
    // defaults for platforms other than Windows.
    QTest::newRow("four") << QVector<int>{200, 100, 90, 70} << QVector<int>{200, 100, 90, 70, 44, 400};
    QTest::newRow("three are ignored") << QVector<int>{200, 100, 90} << QVector<int>{140, 92, 92, 64, 44, 400};
}

void TestMywindow::storedColumnWidths()
{
    QFETCH(QVector<int>, stored);
    QFETCH(QVector<int>, shown);
    Fixture f;
    Record widths = Record::array();
    for (int v : stored)
        widths.push_back(v);
    f.store({{"columnwidth", widths}});
    f.open();
    // The seventh width is left out because it follows from the window's width and not from the
    // stored list.
    QCOMPARE(f.columns().mid(0, 6), shown);
}

void TestMywindow::columnsFitTheirRoom_data()
{
    // Name (least 80), start, path (least 160), status; the path gives way before the name.
    QTest::addColumn<int>("room");
    QTest::addColumn<bool>("startHidden");
    QTest::addColumn<QVector<int>>("widths");
    QTest::newRow("room to spare: each as it needs") << 1000 << false << QVector<int>{200, 90, 400, 120};
    QTest::newRow("short: the path gives way") << 700 << false << QVector<int>{200, 90, 290, 120};
    QTest::newRow("shorter: the path at its least, then the name") << 450 << false << QVector<int>{80, 90, 160, 120};
    QTest::newRow("too short: both at their least") << 300 << false << QVector<int>{80, 90, 160, 120};
    QTest::newRow("a hidden column leaves its room") << 700 << true << QVector<int>{200, 90, 380, 120};
}

void TestMywindow::columnsFitTheirRoom()
{
    QFETCH(int, room);
    QFETCH(bool, startHidden);
    QFETCH(QVector<int>, widths);
    const QVector<ColumnNeed> columns = {{200, 80, false}, {90, 90, startHidden}, {400, 160, false}, {120, 120, false}};
    QCOMPARE(fittedColumnWidths(columns, room, {2, 0}), widths);
}

// Setting a control from code can emit the same signals as a user's click, and a handler that then
// stored or flipped the value would spoil the settings during loading. So the controls are checked
// first, and then the whole record is compared with the file.
void TestMywindow::controlsSetFromSettingsWithoutChangingThem()
{
    Fixture f;
    // The types are mixed on purpose of the check: some switches are 0 or 1 and others true, and
    // gain and font size are text while gop is a number. The compare at the end goes by the dumped
    // text, so loading has to leave a stored 1 as 1 and not turn it into true.
    f.store({{"huntirig", true},
             {"videoRes", "720x404"},
             {"acodec", "MP3"},
             {"sourceSub", 0},
             {"videoOut", true},
             {"burnIn", 1},
             {"retainSub", true},
             {"gain", 1},
             {"reversedpatch", true},
             {"patchlist",
              {false, true, true, false, false, false, false, false, false, false, false, false, false, false, false, true}},
             {"testmodus", 1},
             {"debugmode", true},
             {"gainVol", "45"},
             {"fontsize", "48"},
             {"gop", 40},
             {"colorsystem", "50"}});
    const Record before = f.saved();
    Mywindow& w = f.open();
    Ui_MainWindow& ui = f.ui();

    QVERIFY(ui.actionExpect_IRIG_on_unpatched_channel->isChecked());
    QCOMPARE(ui.comboBox_videosize->currentText(), QStringLiteral("720x404"));
    QCOMPARE(ui.comboBox_videosize->count(), 4);
    QCOMPARE(ui.comboBox_audiocodec->currentText(), QStringLiteral("MP3"));
    QVERIFY(!ui.checkBox_sourceSub->isChecked());
    QVERIFY(ui.checkBox_VideoOut->isChecked());
    QVERIFY(ui.checkBox_BurnIn->isChecked());
    QVERIFY(ui.checkBox_retainSub->isChecked());
    QVERIFY(ui.checkBox_gain->isChecked());
    QVERIFY(ui.checkBox_reversedpatch->isChecked());
    // The list counts from 0 and the boxes from 1: entries 1, 2 and 15 are true, so boxes 2, 3 and
    // 16 are checked.
    QVERIFY(!ui.checkBox_ch_1->isChecked());
    QVERIFY(ui.checkBox_ch_2->isChecked());
    QVERIFY(ui.checkBox_ch_3->isChecked());
    QVERIFY(ui.checkBox_ch_16->isChecked());
    QVERIFY(ui.actionTest_Modus->isChecked());
    QVERIFY(ui.actionDebug_Modus->isChecked());
    // A gain beyond the slider's range is no gain the window takes: the default stands.
    QCOMPARE(ui.label_gain->text(), QStringLiteral("9"));
    // The stored "45" lies above the slider's maximum of 30. The control shows 9, yet the record
    // must still hold "45", as the compare at the end demands.
    QCOMPARE(ui.horizontalSlider_gain->value(), 9);
    QCOMPARE(ui.label_fontsize->text(), QStringLiteral("48"));
    QCOMPARE(ui.horizontalSlider_fontsize->value(), 48);
    QCOMPARE(ui.label_GOP->text(), QStringLiteral("40 %"));
    QCOMPARE(ui.horizontalSlider_GOP->value(), 40);
    QCOMPARE(f.checkedRates(), QStringList{"action50"});
    QCOMPARE(w.windowTitle(), QStringLiteral("Tollamere"));

    // Nothing but the two fields every load refreshes differs from the file.
    Record now = w.prefs.record();
    // Both sides lose videoResList, but prefpath is taken out of the window's record alone, since
    // the stored one must not hold it for the compare to pass.
    now.erase("videoResList");
    now.erase("prefpath");
    Record stored = before;
    stored.erase("videoResList");
    QCOMPARE(QString::fromStdString(now.dump()), QString::fromStdString(stored.dump()));
}

// Each row gives a check box's object name, the key it writes and its default. Of these switches
// just the subfolder one starts on.
void TestMywindow::switchFlipsItsField_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("before");
    QTest::newRow("Include subfolders") << "checkBox_sourceSub"
                                        << "sourceSub" << true;
    QTest::newRow("Keep video if exists") << "checkBox_VideoOut"
                                          << "videoOut" << false;
    QTest::newRow("Burn in") << "checkBox_BurnIn"
                             << "burnIn" << false;
    QTest::newRow("Retain subfolders") << "checkBox_retainSub"
                                       << "retainSub" << false;
    QTest::newRow("Gain output") << "checkBox_gain"
                                 << "gain" << false;
    QTest::newRow("Reversed") << "checkBox_reversedpatch"
                              << "reversedpatch" << false;
}

void TestMywindow::switchFlipsItsField()
{
    QFETCH(QString, box);
    QFETCH(QString, key);
    QFETCH(bool, before);
    Fixture f;
    Mywindow& w = f.open();
    // A snapshot of the whole record, from which the expected result is built by changing a single
    // key. A handler wired to a second field would then show as a difference.
    const Record start = w.prefs.record();
    auto* check = w.findChild<QCheckBox*>(box);
    QVERIFY(check);
    QCOMPARE(check->isChecked(), before);

    // The click goes 5 pixels in from the left, onto the box itself. A QCheckBox ignores clicks
    // beyond its box and text, so the default click in the middle could miss on a wide one.
    QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(5, check->height() / 2));
    QCOMPARE(check->isChecked(), !before);
    const std::string k = key.toStdString();
    // Loading accepts 0 and 1 for switches, but a click has to write a real boolean.
    QVERIFY(w.prefs.record()[k].is_boolean());
    QCOMPARE(w.prefs.record()[k].get<bool>(), !before);

    // Exactly this field changed.
    Record other = w.prefs.record();
    Record expected = start;
    expected[k] = !before;
    QCOMPARE(QString::fromStdString(other.dump()), QString::fromStdString(expected.dump()));

    QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(5, check->height() / 2));
    QCOMPARE(w.prefs.record()[k].get<bool>(), before);
}

void TestMywindow::channelBoxesFlipTheirChannel()
{
    Fixture f;
    Mywindow& w = f.open();
    const QVector<bool> start = w.prefs.patchlist();
    QCheckBox* ch3 = f.ui().checkBox_ch_3;
    QTest::mouseClick(ch3, Qt::LeftButton, {}, QPoint(5, ch3->height() / 2));
    QVector<bool> expected = start;
    // Channel 3 sits at index 2. It must be off at the start, or the first click would clear it
    // instead.
    expected[2] = true;
    QCOMPARE(w.prefs.patchlist(), expected);
    QTest::mouseClick(ch3, Qt::LeftButton, {}, QPoint(5, ch3->height() / 2));
    QCOMPARE(w.prefs.patchlist(), start);

    QCheckBox* ch16 = f.ui().checkBox_ch_16;
    QTest::mouseClick(ch16, Qt::LeftButton, {}, QPoint(5, ch16->height() / 2));
    QCOMPARE(w.prefs.patchlist().last(), true);
    // Channel 16 is the last entry, so the fifteen before it must be as they were.
    QCOMPARE(w.prefs.patchlist().mid(0, 15), start.mid(0, 15));
}

// Gain and font size are kept as text and gop as an integer, the same forms that
// controlsSetFromSettingsWithoutChangingThem() loads. Changing a type here changes the format of
// the settings file.
void TestMywindow::slidersStoreTextOrNumber()
{
    Fixture f;
    Mywindow& w = f.open();
    Ui_MainWindow& ui = f.ui();

    ui.horizontalSlider_gain->setFocus();
    // Home goes to the slider's minimum of -10, and the Right key below adds one step, giving -9.
    // The negative values show that the sign survives the change to text.
    QTest::keyClick(ui.horizontalSlider_gain, Qt::Key_Home);
    QCOMPARE(w.prefs.record()["gainVol"].get<std::string>(), std::string("-10"));
    QCOMPARE(ui.label_gain->text(), QStringLiteral("-10"));
    QTest::keyClick(ui.horizontalSlider_gain, Qt::Key_Right);
    QCOMPARE(w.prefs.record()["gainVol"].get<std::string>(), std::string("-9"));

    QTest::keyClick(ui.horizontalSlider_GOP, Qt::Key_Home);
    QVERIFY(w.prefs.record()["gop"].is_number_integer());
    QCOMPARE(w.prefs.get(setting::gop), 0);
    QCOMPARE(ui.label_GOP->text(), QStringLiteral("0 %"));

    QTest::keyClick(ui.horizontalSlider_fontsize, Qt::Key_End);
    QCOMPARE(w.prefs.record()["fontsize"].get<std::string>(), std::string("120"));
    QCOMPARE(ui.label_fontsize->text(), QStringLiteral("120"));
}

void TestMywindow::boxesStoreTheChosenText()
{
    Fixture f;
    Mywindow& w = f.open();
    Ui_MainWindow& ui = f.ui();
    QCOMPARE(ui.comboBox_videosize->currentText(), QStringLiteral("1280x720"));
    // One step down moves from 1280x720 to 720x404, so this also depends on the order of the
    // stored list of sizes.
    QTest::keyClick(ui.comboBox_videosize, Qt::Key_Down);
    QCOMPARE(w.prefs.get(setting::videoRes), QStringLiteral("720x404"));
    QTest::keyClick(ui.comboBox_audiocodec, Qt::Key_Down);
    QCOMPARE(w.prefs.get(setting::acodec), QStringLiteral("MP3"));
    QTest::keyClick(ui.comboBox_audiocodec, Qt::Key_Up);
    QCOMPARE(w.prefs.get(setting::acodec), QStringLiteral("AAC"));
}

void TestMywindow::rateMenuKeepsOneCheckMark()
{
    Fixture f;
    Mywindow& w = f.open();
    QCOMPARE(f.checkedRates(), QStringList{"action25"});

    // Pairs each menu entry with the text stored for it: a trailing "d" stands for drop frame, and
    // "0" for the rate of the source. Reading "29.97" as drop would break the pairs here and the
    // rows of storedRateChecksItsEntry().
    const QList<QPair<const char*, const char*>> choices = {
        {"action29_97_drop", "29.97d"},
        {"action23_976", "23.976"},
        {"action59_94drop", "59.94d"},
        {"action59_94_non_drop", "59.94"},
        {"actionSame_as_source", "0"},
        {"action60", "60"},
        {"action29_97_non_drop", "29.97"},
        {"action47_952", "47.952"},
        {"action48", "48"},
        {"action24", "24"},
        {"action30", "30"},
        {"action50", "50"},
        {"action25", "25"},
    };
    for (const auto& choice : choices) {
        f.action(choice.first)->trigger();
        QCOMPARE(w.prefs.get(setting::colorsystem), QString::fromLatin1(choice.second));
        // checkedRates() gives a list, so a previous entry that kept its mark would show up as a
        // second name.
        QCOMPARE(f.checkedRates(), QStringList{choice.first});
    }
    // The entry already checked stays checked.
    f.action("action25")->trigger();
    // Triggering a checkable action by itself flips it, so this list would be empty if nothing
    // held the mark in place.
    QCOMPARE(f.checkedRates(), QStringList{"action25"});
}

void TestMywindow::storedRateChecksItsEntry_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("checked");
    QTest::newRow("29.97 is non-drop") << "29.97" << QStringList{"action29_97_non_drop"};
    QTest::newRow("same as source") << "0" << QStringList{"actionSame_as_source"};
    // An unknown rate checks no entry at all, and the menu does not fall back to the default of
    // 25.
    QTest::newRow("no such entry") << "12" << QStringList{};
}

void TestMywindow::storedRateChecksItsEntry()
{
    QFETCH(QString, stored);
    QFETCH(QStringList, checked);
    Fixture f;
    f.store({{"colorsystem", stored.toStdString()}});
    f.open();
    QCOMPARE(f.checkedRates(), checked);
}

// The third line of the message is expected for the non-drop rates 29.97 and 23.976 and for "same
// as source", which names no rate. A round rate or a drop-frame one gets the first two lines.
void TestMywindow::irigWarning_data()
{
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("message");
    const QString two = "Do you know what you are doing?\nIRIG is for VERY SPECIFIC files!";
    const QString three = two + "\nSwitch to A DF / round FPS first, IRIG by nature CANNOT be NDF!";
    QTest::newRow("25") << "25" << two;
    QTest::newRow("29.97d") << "29.97d" << two;
    QTest::newRow("29.97") << "29.97" << three;
    QTest::newRow("23.976") << "23.976" << three;
    QTest::newRow("same as source") << "0" << three;
}

void TestMywindow::irigWarning()
{
    QFETCH(QString, rate);
    QFETCH(QString, message);
    Fixture f;
    f.store({{"colorsystem", rate.toStdString()}});
    Mywindow& w = f.open();
    QAction* irig = f.ui().actionExpect_IRIG_on_unpatched_channel;

    irig->trigger();
    QVERIFY(w.prefs.get(setting::huntirig));
    QVERIFY(irig->isChecked());
    QCOMPARE(f.dialogs.warnings.size(), 1);
    QCOMPARE(f.dialogs.warnings[0].title, QStringLiteral("Warning"));
    QCOMPARE(f.dialogs.warnings[0].text, message);

    irig->trigger();
    QVERIFY(!w.prefs.get(setting::huntirig));
    // The count is still 1 after the second trigger: the warning belongs to switching the search
    // on, and switching it off stays silent.
    QCOMPARE(f.dialogs.warnings.size(), 1);

    // The LTC search beside it: a plain switch, no warning.
    QAction* ltc = f.ui().actionSearch_LTC;
    QVERIFY(f.ui().menuSpecial->actions().contains(ltc));
    ltc->trigger();
    QVERIFY(w.prefs.get(setting::huntltc) && ltc->isChecked());
    ltc->trigger();
    QVERIFY(!w.prefs.get(setting::huntltc));
    QCOMPARE(f.dialogs.warnings.size(), 1);
}

void TestMywindow::testAndDebugSwitches()
{
    Fixture f;
    Mywindow& w = f.open();
    f.ui().actionTest_Modus->trigger();
    // Comparing with a Record and not a plain bool checks the type as well, so a stored 1 would
    // fail here.
    QCOMPARE(w.prefs.record()["testmodus"], Record(true));
    f.ui().actionDebug_Modus->trigger();
    QCOMPARE(w.prefs.record()["debugmode"], Record(true));
    f.ui().actionDebug_Modus->trigger();
    QCOMPARE(w.prefs.record()["debugmode"], Record(false));
}

void TestMywindow::openingFilesAndTheManual()
{
    {
        Fixture f;
        Mywindow& w = f.open();
        f.ui().actionOpen_preset_folder->trigger();
        QCOMPARE(f.dialogs.opened, QStringList{f.folder()});
        f.ui().actionOpen_the_manual->trigger();
        QCOMPARE(f.dialogs.opened.last(), QDir::cleanPath(TOLLAMERE_BIN_DIR "/manual.pdf"));
        QVERIFY(f.dialogs.warnings.isEmpty());

        // Without a PDF viewer: the HTML copy, or the folder.
        f.dialogs.pdfViewer = false;
        f.dialogs.chooseAnswer = 0;
        QTest::keyClick(&w, Qt::Key_F1);
        QCOMPARE(f.dialogs.choices.last().answers, QStringList({"Open the HTML copy", "Open its folder", "Cancel"}));
        QCOMPARE(f.dialogs.opened.last(), QDir::cleanPath(TOLLAMERE_BIN_DIR "/manual.html"));
        QFile html(f.dialogs.opened.last());
        QVERIFY(html.open(QIODevice::ReadOnly) && html.readAll().contains("Tollamere manual"));
        f.dialogs.chooseAnswer = 1;
        f.ui().actionOpen_the_manual->trigger();
        QCOMPARE(f.dialogs.opened.last(), QDir::cleanPath(TOLLAMERE_BIN_DIR));
        QVERIFY(f.dialogs.warnings.isEmpty());

        f.dialogs.openSucceeds = false;
        w.open_file("/media/./shoot//day 1/../day 2/");
        QCOMPARE(f.dialogs.opened.last(), QStringLiteral("/media/shoot/day 2"));
        QCOMPARE(f.dialogs.warnings.size(), 1);
        QCOMPARE(f.dialogs.warnings[0].text, QStringLiteral("could not open /media/./shoot//day 1/../day 2/"));
        QCOMPARE(f.dialogs.warnings[0].title, QStringLiteral("Warning"));
    }
    {
        QTemporaryDir emptyInstall;
        Fixture f(Platform::Other, emptyInstall.path());
        f.open();
        f.ui().actionOpen_the_manual->trigger();
        QVERIFY(f.dialogs.opened.isEmpty());
        QCOMPARE(f.dialogs.warnings.size(), 1);
        QCOMPARE(f.dialogs.warnings[0].text, QStringLiteral("could not open manual.pdf"));
    }
}

void TestMywindow::aboutNamesVersionAndMaker()
{
    Fixture f;
    f.open();
    f.ui().actionAbout->trigger();
    QCOMPARE(f.dialogs.abouts.size(), 1);
    const QStringList lines = f.dialogs.abouts[0].text.split('\n');
    QCOMPARE(lines.size(), 2);
    // The version is spelled out here, while settingsSurvive() uses TOLLAMERE_VERSION, so a new
    // version needs this line edited.
    QCOMPARE(lines[0], QStringLiteral("this is version 3.2.4"));
    QVERIFY(lines[1].contains("Brackwell"));
}

void TestMywindow::closingWritesSettingsEvenUnchanged()
{
    Fixture f;
    useAppStyle(f);
    Mywindow& w = f.open();
    // remove() returns false for a file that is not there, so this also shows that opening the
    // window wrote one. With it gone, the file read below must come from closing.
    QVERIFY(QFile::remove(f.prefsFile()));
    f.ui().action_quit->trigger();
    QVERIFY(!w.isVisible());
    const Record saved = f.saved();
    QVERIFY(saved.is_object());
    QCOMPARE(saved["prefpath"].get<std::string>(), f.folder().toStdString());
    QCOMPARE(saved["videoResList"].size(), size_t(4));
    // The order is x, y, height, width. The height is the test screen's 600 less a title bar of
    // 24, and the width is the full 800.
    QCOMPARE(QByteArray::fromStdString(saved["mainPos"].dump()), QByteArray("[0,0,576,800]"));
}

void TestMywindow::settingsSurvive()
{
    {
        // One trailing comma: the file is kept beside, named in one warning, and not written over.
        Fixture f;
        QVERIFY(QDir().mkpath(f.folder()));
        QFile broken(f.prefsFile());
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("{\"version\": \"3.2.4\", \"colorsystem\": \"50\",}");
        broken.close();
        Mywindow& w = f.open();
        // The warning may arrive from the event loop after open() has returned, so this waits for
        // it instead of looking once.
        QTRY_COMPARE(f.dialogs.warningTexts().size(), 1);
        const QStringList kept = QDir(f.folder()).entryList({"preferences.json.broken-*"}, QDir::Files);
        QCOMPARE(kept.size(), 1);
        QVERIFY(f.dialogs.warningTexts()[0].contains(f.prefsFile()));
        QVERIFY(f.dialogs.warningTexts()[0].contains(f.folder() + "/" + kept[0]));
        // The broken file asked for 50, but none of it is used, and the default of 25 is checked.
        // Closing then writes a fresh file with that 25, while the copy keeps its bytes unchanged.
        QCOMPARE(f.checkedRates(), QStringList{"action25"});
        w.close();
        QFile keptFile(f.folder() + "/" + kept[0]);
        QVERIFY(keptFile.open(QIODevice::ReadOnly));
        QCOMPARE(keptFile.readAll(), QByteArray("{\"version\": \"3.2.4\", \"colorsystem\": \"50\",}"));
        QCOMPARE(f.saved()["colorsystem"].get<std::string>(), std::string("25"));
    }
    {
        // A file the previous version wrote keeps every setting.
        Fixture f;
        f.store({{"version", "3.2.3"}, {"colorsystem", "29.97d"}, {"acodec", "MP3"}, {"gainVol", "12"}});
        f.open();
        QCOMPARE(f.checkedRates(), QStringList{"action29_97_drop"});
        QCOMPARE(f.ui().comboBox_audiocodec->currentText(), QStringLiteral("MP3"));
        QCOMPARE(f.ui().label_gain->text(), QStringLiteral("12"));
        QVERIFY(f.dialogs.warningTexts().isEmpty());
        // Read while the window is still open: opening by itself has brought the version in the
        // file up to date.
        QCOMPARE(f.saved()["version"].get<std::string>(), std::string(TOLLAMERE_VERSION));
    }
    {
        // Two windows: each keeps what the other changed.
        Fixture f;
        Mywindow& first = f.open();
        // The second window is built directly on the same context, so both use one settings file,
        // and each holds its own copy of the settings in memory.
        Mywindow second(f.ctx, &f.dialogs);
        second.prefs.say = [](const QString&) {};
        f.action("action50")->trigger();
        second.findChild<QAction*>("actionTest_Modus")->trigger();
        // The second window closes last and was never told of the 50. If it wrote its whole record
        // it would put back the rate it loaded, so saving has to merge what was changed into what
        // the file holds by then.
        first.close();
        second.close();
        const Record saved = f.saved();
        QCOMPARE(saved["colorsystem"].get<std::string>(), std::string("50"));
        QVERIFY(saved["testmodus"].get<bool>());
    }
}

void TestMywindow::sigtermSavesTheSettings()
{
    Fixture f;
    f.store({{"colorsystem", "24"}, {"mainPos", Record::array()}});
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", f.home.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(env);
    // A folder named on the command line is scanned as if picked.
    QTemporaryDir shoot;
    QVERIFY(wav::write(shoot.filePath("T001.WAV"),
                       wav::file(wav::fmt(1, 48000, 16) + wav::bext("", 1728000000) + wav::data(QByteArray(96, '\0')))));
    program.start(QStringLiteral(TOLLAMERE_BIN_DIR "/tollamere"), QStringList{shoot.path()});
    QVERIFY(program.waitForStarted());
    QTest::qWait(1500);
    QVERIFY(program.state() == QProcess::Running);
    ::kill(pid_t(program.processId()), SIGTERM);
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QVERIFY2(program.exitCode() == 0, program.readAllStandardError().right(3000).constData());
    // The window prints nothing on standard output; what it did goes to the debug log.
    QCOMPARE(program.readAllStandardOutput(), QByteArray());
    const Record saved = f.saved();
    QVERIFY(saved.contains("mainPos") && saved["mainPos"].size() == 4);
    QCOMPARE(saved["colorsystem"].get<std::string>(), std::string("24"));
    QCOMPARE(QString::fromStdString(saved["lastinputloc"].get<std::string>()), shoot.path());
    // The list scanned a moment before is kept too, though its own save was still to come.
    QFile list(f.folder() + "/cliplist.json");
    QVERIFY(list.open(QIODevice::ReadOnly));
    QVERIFY(list.readAll().contains("T001.WAV"));
}

void TestMywindow::sigtermDuringASearch_data()
{
    QTest::addColumn<QString>("search");
    // The row's value is the settings key itself, which the test stores as true to switch that
    // search on.
    QTest::newRow("LTC") << "huntltc";
    QTest::newRow("IRIG") << "huntirig";
}

// Ends the program while a search has FFmpeg running. Apart from saving the settings, it must
// leave no child process and no temporary folder behind.
void TestMywindow::sigtermDuringASearch()
{
    QFETCH(QString, search);
    QTemporaryDir tools, temp, shoot;
    Fixture f;
    f.store({{"FFmpeg", slowFFmpeg(tools.path()).toStdString()}, {search.toStdString(), true}});
    QVERIFY(wav::write(shoot.filePath("T001.WAV"),
                       wav::file(wav::fmt(1, 48000, 16) + wav::bext("", 1728000000) + wav::data(QByteArray(96, '\0')))));
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", f.home.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // A temporary folder of its own keeps leftovers of other runs out of the final check, which
    // expects no "tollamere-*" folder at all.
    env.insert("TMPDIR", temp.path());
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(TOLLAMERE_BIN_DIR "/tollamere"), QStringList{shoot.path()});
    QVERIFY(program.waitForStarted());
    // Waits until a run of the slow FFmpeg is on record and not for a fixed time, so the signal
    // falls within the search on slow machines as well.
    QTRY_VERIFY_WITH_TIMEOUT(!slowFFmpegRuns(tools.path()).isEmpty(), 20000);
    ::kill(pid_t(program.processId()), SIGTERM);
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QVERIFY2(program.exitCode() == 0, program.readAllStandardError().right(3000).constData());
    QVERIFY(allEnded(slowFFmpegRuns(tools.path())));
    QCOMPARE(QDir(temp.path()).entryList({"tollamere-*"}, QDir::Dirs), QStringList());
    QCOMPARE(QString::fromStdString(f.saved()["lastinputloc"].get<std::string>()), shoot.path());
}

// Creates the QApplication that the widgets need and runs the slots. The class with Q_OBJECT is
// declared in this .cpp file, so the moc output has to be included after it, or its meta-object
// would be missing when linking.
QTEST_MAIN(TestMywindow)
#include "tst_mywindow.moc"
