#include "contrast.h"
#include "mediafixture.h"
#include "syncshoot.h"
#include "windowfixture.h"

#include "app/theme.h"

#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

#include <sys/stat.h>

namespace {

// Sends the drag and the drop straight to the window, then waits for any scan they began. The
// events can live on the stack because sendEvent delivers them before it returns. The drop follows
// even when the drag was refused, so a test can also show that a refused drop starts nothing.
void drop(Mywindow& w, QMimeData* data, bool* acceptedDrag = nullptr)
{
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &enter);
    // Read before the drop is sent, so the result tells of the drag alone.
    if (acceptedDrag)
        *acceptedDrag = enter.isAccepted();
    QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &dropped);
    waitForScan(w);
}

// Wraps local paths as file URLs, the form in which a file manager hands them over. The mime data
// is a local here, which works because drop() returns only after both events have been handled.
void dropPaths(Mywindow& w, const QStringList& paths)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& p : paths)
        urls << QUrl::fromLocalFile(p);
    data.setUrls(urls);
    drop(w, &data);
}

// 10 h × 3600 s × 48000 = 1728000000. Tests add 48000 to move a start by one second. The 64-bit
// type matters for later starts: past about 12.4 hours a 48 kHz count no longer fits a signed
// 32-bit integer.
const qint64 kTenHours = 1728000000; // samples at 48 kHz

} // namespace

class TestScanWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pickedFolderIsScanned();
    void cancelledPickAndIrigGate();
    void tooltipsNameStartSourceAndTracks();
    void exportWritesWhatTheCliWrites();
    void exportsNeverReplaceASource_data();
    void exportsNeverReplaceASource();
    void retimeTranscriptFromTheSpecialMenu();
    void retimeOfAFileThatNeverAnswers();
    void subfolders();
    void extensions();
    void drops();
    void secondDropAdds();
    void scanShowsItsProgressAndCancels();
    void outputFolderInTheWindow();
    void headerSortsByValue();
    void statesAndVerdictsShowInColour_data();
    void statesAndVerdictsShowInColour();
    void namesKeepWhatTellsThemApart();
    void pairSoundShowsTheSoundColumn();
    void timelineExportConformsDriftingSound();
    void camerasWithoutSoundAreNamedOnce();
    void pairingEndsAtOnce_data();
    void pairingEndsAtOnce();
    void sameAsSourceNeedsARate();
    void irigHookChoosesChannelAndOffset();
    void orderAndGroupsInTheTable();
    void deleteAndBackspaceRemoveRows();
    void patchCheckNamesShortClips();
    void unreadableFilesAreLeftOutWithOneWarning();
    void rateMenuRedisplaysTheList();
    void undetectedRateKeepsEveryRow();
    void eventLoopTurnsDuringAScan_data();
    void eventLoopTurnsDuringAScan();
    void closingDuringASearchEndsIt_data();
    void closingDuringASearchEndsIt();
    void secondScanReplacesTheFirst();
};

// Follows one pick from dialog to table: the dialog opens at the stored folder, the two media
// files are listed, the picked folder becomes the new lastinputloc and the contros are usable
// again afterwards.
void TestScanWindow::pickedFolderIsScanned()
{
    Fixture f;
    QTemporaryDir src;
    QVERIFY(media::wav(src.filePath("A.WAV"), 2, kTenHours));
    QVERIFY(media::ffmpeg(src.filePath("b.mov"), "mov"));
    // Opening for writing is enough to create the empty file. It and the ._ file below must both
    // stay out of the table; the latter is a readable WAV, so only its name can rule it out.
    QFile(src.filePath("notes.txt")).open(QIODevice::WriteOnly);
    QVERIFY(media::wav(src.filePath("._A.WAV"), 2, kTenHours));

    f.store({{"lastinputloc", "/earlier/shoot"}});
    Mywindow& w = f.open();
    f.dialogs.folderAnswer = src.path();
    QTest::mouseClick(f.ui().picksource, Qt::LeftButton);
    waitForScan(*f.window);

    QCOMPARE(f.dialogs.folderStarts, QStringList{"Select a folder.|/earlier/shoot"});
    // A row reads name|start|duration|rate|channels|path. A.WAV starts at kTenHours and lasts one
    // second, hence 10:00:00:00 and 00:00:01:00 at 25.
    QCOMPARE(f.table(),
             QStringList({"A.WAV|10:00:00:00|00:00:01:00|25|2|" + src.filePath("A.WAV"),
                          "b.mov|01:00:00:00|00:00:00:16|25|2|" + src.filePath("b.mov")}));
    QCOMPARE(f.ui().info->text(), QStringLiteral("Files are loaded"));
    QCOMPARE(w.prefs.get(setting::lastinputloc), src.path());
    QVERIFY(f.dialogs.warnings.isEmpty());
    QVERIFY(f.ui().picksource->isEnabled());
    QVERIFY(f.ui().render->isEnabled());

    // The File menu's entry does the same.
    f.dialogs.folderAnswer.clear();
    // With the answer cleared the dialog counts as cancelled. The second entry in folderStarts
    // shows that the menu did open it, and the names show that cancelling leaves the list alone.
    f.ui().action_pick_source->trigger();
    waitForScan(*f.window);
    QCOMPARE(f.dialogs.folderStarts.size(), 2);
    QCOMPARE(f.names(), QStringList({"A.WAV", "b.mov"}));
}

// Builds a WAV with its own bext and iXML chunks, so that tape, circled take and track names have
// known values, and sets it beside a movie that carries none of them. The tooltips must add lines
// only for what a clip has.
void TestScanWindow::tooltipsNameStartSourceAndTracks()
{
    Fixture f;
    QTemporaryDir src;
    const QByteArray ixml = "<BWFXML><TAPE>DAY01</TAPE><CIRCLED>TRUE</CIRCLED><TRACK_LIST>"
                            "<TRACK><CHANNEL_INDEX>1</CHANNEL_INDEX><NAME>Boom</NAME></TRACK>"
                            "<TRACK><CHANNEL_INDEX>2</CHANNEL_INDEX><NAME>Lav Anna</NAME><FUNCTION>ISO</FUNCTION></TRACK>"
                            "</TRACK_LIST></BWFXML>";
    // The time reference in bext gives the start its source. The 400 zero bytes are 100 frames of
    // two 16-bit channels, which is sound enough for a file that is only described, never played.
    QVERIFY(wav::write(src.filePath("A.WAV"),
                       wav::file(wav::fmt(2, 48000, 16) + wav::bext("", quint64(kTenHours)) + wav::chunk("iXML", ixml)
                                 + wav::data(QByteArray(400, '\0')))));
    QVERIFY(media::ffmpeg(src.filePath("b.mov"), "mov"));
    f.open();
    f.dialogs.folderAnswer = src.path();
    QTest::mouseClick(f.ui().picksource, Qt::LeftButton);
    waitForScan(*f.window);

    const QAbstractItemModel* table = f.ui().tableWidget->model();
    const auto tip = [table](int row, int column) { return table->index(row, column).data(Qt::ToolTipRole).toString(); };
    QCOMPARE(table->rowCount(), 2);
    // Every cell names the clip in full first, as names may be cut short in the middle.
    const QString a = src.filePath("A.WAV") + "\n";
    // This one has no line break at the end, unlike the WAV's: cells of the movie without anything
    // to add show the bare path, and a stray break would fail the comparison.
    const QString b = src.filePath("b.mov");
    QCOMPARE(tip(0, 1), a + "Start from: bext\nTape: DAY01\nCircled take");
    QCOMPARE(tip(0, 4), a + "1: Boom\n2: Lav Anna (ISO)");
    QCOMPARE(tip(1, 1), b + "\nStart from: stream");
    QCOMPARE(tip(1, 4), b);
    QCOMPARE(tip(1, 0), b);
    QCOMPARE(f.ui().tableWidget->textElideMode(), Qt::ElideMiddle);
}

// Holds the window and the command line to the same output: the same folder goes through both and
// the bytes must be equal. The second half checks that an existing file survives a No.
void TestScanWindow::exportWritesWhatTheCliWrites()
{
    Fixture f;
    QTemporaryDir src, out;
    QVERIFY(media::wav(src.filePath("A.WAV"), 2, kTenHours, 2.0));
    QVERIFY(media::ffmpeg(src.filePath("b.mov"), "mov"));
    f.open();

    // Nothing scanned yet: nothing to export.
    f.ui().actionExport_clip_list->trigger();
    // The empty list is caught before the save dialog opens, so the user isn't asked for a name in
    // vain.
    QCOMPARE(f.dialogs.warnings.size(), 1);
    QCOMPARE(f.dialogs.warnings[0].text, QStringLiteral("There are no clips to export."));
    QVERIFY(f.dialogs.saveDialogs.isEmpty());

    f.dialogs.folderAnswer = src.path();
    QTest::mouseClick(f.ui().picksource, Qt::LeftButton);
    waitForScan(*f.window);
    QCOMPARE(f.names().size(), 2);

    // The file type chosen in the dialog decides the format and adds its extension.
    f.dialogs.saveAnswer = out.filePath("day1");
    f.dialogs.saveFilterAnswer = "Avid Log Exchange (*.ale)";
    f.ui().actionExport_clip_list->trigger();
    QCOMPARE(f.dialogs.saveDialogs.size(), 1);
    // The dialog suggests a name after the source folder.
    const QString folderName = QFileInfo(src.path()).fileName();
    QVERIFY2(f.dialogs.saveDialogs[0].section('|', 1, 1).endsWith("/" + folderName + ".csv"),
             qPrintable(f.dialogs.saveDialogs[0]));
    QVERIFY(f.dialogs.saveDialogs[0].endsWith("|CSV (*.csv);;Avid Log Exchange (*.ale);;JSON (*.json)"));
    QFile ale(out.filePath("day1.ale"));
    QVERIFY(ale.open(QIODevice::ReadOnly));
    const QByteArray written = ale.readAll();
    // The same QFile is opened again further down, and open() fails on a file that is still open.
    ale.close();

    QProcess cli;
    cli.start(QStringLiteral(TOLLAMERE_BIN_DIR "/tollamere-cli"), {"scan", src.path(), "--format", "ale"});
    QVERIFY(cli.waitForFinished(30000));
    // Compared as bytes, so line endings and column order count too. A change to the ALE writer
    // has to reach the window and the command line alike.
    QCOMPARE(written, cli.readAllStandardOutput());
    QCOMPARE(f.ui().info->text(), "Clip list exported to " + out.filePath("day1.ale"));

    // An existing file is replaced only when the user says so.
    f.dialogs.saveAnswer = out.filePath("day1.ale");
    // The name already ends in .ale while the filter says CSV. The extension in the name wins: the
    // question asks about day1.ale itself, and the content still begins as an ALE does.
    f.dialogs.saveFilterAnswer = "CSV (*.csv)";
    f.dialogs.answerYes = false;
    f.ui().actionExport_clip_list->trigger();
    QCOMPARE(f.dialogs.questions.size(), 1);
    QCOMPARE(f.dialogs.questions[0].text, out.filePath("day1.ale") + " exists.\nReplace it?");
    // Yes must not be the default button, so that pressing Enter by reflex doesn't overwrite a
    // file.
    QVERIFY(!f.dialogs.questions[0].yesIsDefault);
    QVERIFY(ale.open(QIODevice::ReadOnly));
    QCOMPARE(ale.readAll(), written);
    ale.close();
    f.dialogs.answerYes = true;
    f.ui().actionExport_clip_list->trigger();
    QVERIFY(ale.open(QIODevice::ReadOnly));
    QVERIFY(ale.readAll().startsWith("Heading\r\n"));
}

void TestScanWindow::exportsNeverReplaceASource_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("filter");
    QTest::newRow("clip list through a link") << "clips"
                                              << "take.csv"
                                              << "CSV (*.csv)";
    QTest::newRow("timeline through a link") << "timeline"
                                             << "day.fcpxml"
                                             << "FCPXML (*.fcpxml)";
}

void TestScanWindow::exportsNeverReplaceASource()
{
    QFETCH(QString, kind);
    QFETCH(QString, name);
    QFETCH(QString, filter);
    Fixture f;
    QTemporaryDir src, out;
    QVERIFY(media::wav(src.filePath("T1.WAV"), 2, kTenHours, 2.0));
    QVERIFY(media::ffmpeg(src.filePath("A.mov"), "mov"));
    QFile recording(src.filePath("T1.WAV"));
    QVERIFY(recording.open(QIODevice::ReadOnly));
    const QByteArray before = recording.readAll();
    recording.close();
    // A link in the output folder that leads to the recording; the user says Yes to everything.
    QVERIFY(QFile::link(src.filePath("T1.WAV"), out.filePath(name)));
    Mywindow& w = f.open();
    scanAndWait(w, {src.path()});
    f.dialogs.saveAnswer = out.filePath(name);
    f.dialogs.saveFilterAnswer = filter;
    f.dialogs.answerYes = true;
    (kind == QLatin1String("clips") ? f.ui().actionExport_clip_list : f.ui().actionExport_timeline)->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!w.pairing(), 60000);
    QVERIFY2(f.dialogs.warningTexts().join('\n').contains(out.filePath(name) + " is " + src.filePath("T1.WAV")
                                                          + ", which this command reads; choose another"),
             qPrintable(f.dialogs.warningTexts().join('\n')));
    QVERIFY(f.dialogs.questions.isEmpty());
    QVERIFY(recording.open(QIODevice::ReadOnly));
    QCOMPARE(recording.readAll(), before);
    QVERIFY(QFileInfo(out.filePath(name)).isSymLink());
}

void TestScanWindow::retimeTranscriptFromTheSpecialMenu()
{
    Fixture f;
    QTemporaryDir dir;
    // A file with the tags a render writes: start 10:00:00:00 at 25.
    const QString media = dir.filePath("T001.m4a");
    QVERIFY(media::taggedRendering(media, 5));
    const QString transcript = dir.filePath("T001.vtt");
    QVERIFY(wav::write(transcript, "WEBVTT\n\n00:01.000 --> 00:02.040\nHello\n"));
    f.open();
    f.dialogs.fileAnswers = QStringList{transcript, media};
    f.dialogs.saveAnswer = dir.filePath("T001-source");
    f.dialogs.saveFilterAnswer = "CSV (*.csv)";
    Mywindow& w = *f.window;
    f.ui().actionRetime_transcript->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!w.retiming(), 30000);
    QVERIFY(f.ui().menuSpecial->actions().contains(f.ui().actionRetime_transcript));
    QCOMPARE(f.dialogs.fileDialogs.size(), 2);
    QVERIFY2(f.dialogs.warnings.isEmpty(), qPrintable(f.dialogs.warnings.value(0).text));
    // The save dialog suggests a name beside the transcript, never the transcript itself.
    QCOMPARE(f.dialogs.saveDialogs.value(0).section('|', 1, 1), dir.filePath("T001.source.vtt"));
    QFile csv(dir.filePath("T001-source.csv"));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    QCOMPARE(csv.readAll(), QByteArray("In,Out,Text\r\n10:00:01:00,10:00:02:01,Hello\r\n"));

    // A media file without those tags: a warning, nothing written.
    QVERIFY(media::ffmpeg(dir.filePath("plain.m4a"), "audio"));
    f.dialogs.fileAnswers = QStringList{transcript, dir.filePath("plain.m4a")};
    f.dialogs.saveAnswer = dir.filePath("plain.csv");
    f.ui().actionRetime_transcript->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!w.retiming(), 30000);
    QCOMPARE(f.dialogs.warnings.size(), 1);
    QVERIFY(f.dialogs.warnings[0].text.contains("carries no start timecode"));
    QVERIFY(!QFileInfo::exists(dir.filePath("plain.csv")));
}

void TestScanWindow::retimeOfAFileThatNeverAnswers()
{
    // A FIFO stands for a stalled network share: opening it waits for a writer that never comes.
    Fixture f;
    QTemporaryDir dir;
    const QString media = dir.filePath("T001.m4a");
    QCOMPARE(::mkfifo(QFile::encodeName(media).constData(), 0600), 0);
    const QString transcript = dir.filePath("T001.srt");
    QVERIFY(wav::write(transcript, "1\n00:00:01,000 --> 00:00:02,000\nHello\n"));
    Mywindow& w = f.open();
    f.dialogs.fileAnswers = QStringList{transcript, media};
    f.ui().actionRetime_transcript->trigger();
    QVERIFY(w.retiming());
    // The window keeps answering: a click on a check box is handled at once.
    QElapsedTimer clock;
    clock.start();
    const bool before = f.ui().checkBox_ch_1->isChecked();
    QTest::mouseClick(f.ui().checkBox_ch_1, Qt::LeftButton);
    QCOMPARE(f.ui().checkBox_ch_1->isChecked(), !before);
    QVERIFY2(clock.elapsed() < 200, qPrintable(QString::number(clock.elapsed())));
    // Escape ends the describe at once; nothing is asked or written.
    QTest::qWait(300);
    clock.restart();
    QTest::keyClick(&w, Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!w.retiming(), 1000);
    QVERIFY(clock.elapsed() < 1000);
    QCOMPARE(f.ui().info->text(), QStringLiteral("Retime cancelled"));
    QVERIFY(f.dialogs.saveDialogs.isEmpty());
    QVERIFY(f.dialogs.warnings.isEmpty());
    QVERIFY(f.ui().actionRetime_transcript->isEnabled());
}

// IRIG carries whole seconds, so some rates can't use it. The test steps through a cancelled pick,
// a refused rate and an accepted one in the same window, then a cancelled pick in a window without
// IRIG.
void TestScanWindow::cancelledPickAndIrigGate()
{
    Fixture f;
    QTemporaryDir src;
    QVERIFY(media::wav(src.filePath("a.wav"), 1, 0));
    f.store({{"huntirig", true}, {"colorsystem", "23.976"}});
    Mywindow& w = f.open();
    // Stands in for the real search of the audio and reports one hour for whatever file it is
    // given. The start in the table therefore tells whether the hook's answer was used:
    // 01:00:00;00 if so, 00:00:00:00 if not.
    w.recoverIrigStart = [](const QString&, int, double) { return 3600.0; };

    QTest::mouseClick(f.ui().picksource, Qt::LeftButton); // cancelled
    waitForScan(*f.window);
    QVERIFY(f.dialogs.warnings.isEmpty());
    QCOMPARE(f.ui().info->text(), QStringLiteral("Info:"));

    // At a rate IRIG's whole seconds cannot be counted at, the scan goes on: the clip keeps its
    // own start and is named.
    f.action("action29_97_non_drop")->trigger();
    scanAndWait(w, {src.path()});
    QCOMPARE(f.names(), QStringList{"a.wav"});
    QCOMPARE(f.dialogs.warnings.size(), 1);
    QVERIFY2(f.dialogs.warningTexts().value(0).contains(src.filePath("a.wav") + ": IRIG cannot be counted at 29.97"),
             qPrintable(f.dialogs.warningTexts().value(0)));
    QCOMPARE(f.table().value(0).section('|', 1, 1), QStringLiteral("00:00:00:00"));

    f.action("action29_97_drop")->trigger();
    scanAndWait(w, {src.path()});
    // Still one, the warning from the scan before: drop frame is accepted and adds none.
    QCOMPARE(f.dialogs.warnings.size(), 1);
    QCOMPARE(f.names(), QStringList{"a.wav"});
    QCOMPARE(f.table().value(0).section('|', 1, 1), QStringLiteral("01:00:00;00"));

    // Without IRIG, a cancelled dialog changes nothing and says nothing.
    Fixture plain;
    plain.open();
    QTest::mouseClick(plain.ui().picksource, Qt::LeftButton);
    waitForScan(*plain.window);
    QVERIFY(plain.dialogs.warnings.isEmpty());
    QCOMPARE(plain.ui().info->text(), QStringLiteral("Info:"));
}

// The first window has subfolders switched off in its settings; the second has nothing stored,
// which shows that searching them is the default.
void TestScanWindow::subfolders()
{
    QTemporaryDir src;
    QVERIFY(media::wav(src.filePath("top.wav"), 1, 100));
    QVERIFY(media::wav(src.filePath("day1/cardA/deep.wav"), 1, 200));
    {
        Fixture f;
        f.store({{"sourceSub", false}});
        Mywindow& w = f.open();
        scanAndWait(w, {src.path()});
        QCOMPARE(f.names(), QStringList{"top.wav"});
    }
    {
        Fixture f;
        Mywindow& w = f.open();
        QVERIFY(w.prefs.get(setting::sourceSub));
        scanAndWait(w, {src.path()});
        QCOMPARE(f.names(), QStringList({"top.wav", "deep.wav"}));
    }
}

// Both files hold readable media, so only the extension separates them: .m4v is not taken, while
// .MP3 is, whatever its case.
void TestScanWindow::extensions()
{
    Fixture f;
    QTemporaryDir src;
    QVERIFY(media::ffmpeg(src.filePath("clip.m4v"), "mov"));
    QVERIFY(media::ffmpeg(src.filePath("clip.MP3"), "audio"));
    Mywindow& w = f.open();
    scanAndWait(w, {src.path()});
    QCOMPARE(f.names(), QStringList{"clip.MP3"});
    QCOMPARE(f.table()[0], "clip.MP3|00:00:00:00|00:00:00:17|25|2|" + src.filePath("clip.MP3"));
}

void TestScanWindow::drops()
{
    QTemporaryDir src;
    QVERIFY(media::wav(src.filePath("card/T01.wav"), 2, 100));
    QVERIFY(media::wav(src.filePath("card/T02.wav"), 2, 200));
    {
        // A folder and a file inside it: the file is listed once; the folder sets lastinputloc.
        Fixture f;
        Mywindow& w = f.open();
        // The file is reachable both by itself and through its folder, so it would appear twice if
        // paths weren't checked for repeats.
        dropPaths(w, {src.filePath("card"), src.filePath("card/T01.wav")});
        QCOMPARE(f.names(), QStringList({"T01.wav", "T02.wav"}));
        QCOMPARE(w.prefs.get(setting::lastinputloc), src.filePath("card"));
    }
    {
        Fixture f;
        Mywindow& w = f.open();
        dropPaths(w, {src.filePath("card/T02.wav")});
        QCOMPARE(f.names(), QStringList{"T02.wav"});
        // For a single file its folder is remembered, since lastinputloc is where the folder
        // dialog opens next time.
        QCOMPARE(w.prefs.get(setting::lastinputloc), src.filePath("card"));
    }
    {
        // Text alone is refused, and dropping it starts nothing.
        Fixture f;
        Mywindow& w = f.open();
        QMimeData text;
        text.setText(src.filePath("card"));
        // Starts as true so that only a real refusal by the window can turn it false.
        bool accepted = true;
        drop(w, &text, &accepted);
        QVERIFY(!accepted);
        QVERIFY(f.table().isEmpty());
        QCOMPARE(w.prefs.get(setting::lastinputloc), QString());
    }
}

void TestScanWindow::secondDropAdds()
{
    QTemporaryDir src;
    QVERIFY(media::wav(src.filePath("card1/A.wav"), 2, 100));
    QVERIFY(media::wav(src.filePath("card2/B.wav"), 2, 200));
    QVERIFY(media::wav(src.filePath("card2/C.wav"), 2, 300));
    Fixture f;
    Mywindow& w = f.open();
    dropPaths(w, {src.filePath("card1")});
    waitForScan(w);
    dropPaths(w, {src.filePath("card2/B.wav")});
    waitForScan(w);
    QCOMPARE(f.names(), QStringList({"A.wav", "B.wav"}));
    // The title keeps the folder the list came from.
    QCOMPARE(w.windowTitle(), QDir::toNativeSeparators(src.filePath("card1")) + " – Tollamere");
    // A file reached again, by itself and through its folder, stays listed once.
    dropPaths(w, {src.filePath("card2"), src.filePath("card1/A.wav")});
    waitForScan(w);
    QCOMPARE(f.names(), QStringList({"A.wav", "B.wav", "C.wav"}));
    QTRY_COMPARE(f.window->findChild<QLabel*>("listCount")->text(), QStringLiteral("3 clips listed"));
    // File > Add files or folders… adds a file and a folder chosen together.
    QVERIFY(media::wav(src.filePath("card3/D.wav"), 2, 400));
    QVERIFY(media::wav(src.filePath("card4/E.wav"), 2, 500));
    f.dialogs.sourcesAnswer = QStringList{src.filePath("card3/D.wav"), src.filePath("card4")};
    f.ui().action_add_sources->trigger();
    waitForScan(w);
    QCOMPARE(f.names(), QStringList({"A.wav", "B.wav", "C.wav", "D.wav", "E.wav"}));
    // Picking a folder still replaces the list.
    f.dialogs.folderAnswer = src.filePath("card1");
    QTest::mouseClick(f.ui().picksource, Qt::LeftButton);
    waitForScan(w);
    QCOMPARE(f.names(), QStringList({"A.wav"}));
}

void TestScanWindow::scanShowsItsProgressAndCancels()
{
    QTemporaryDir src, tools;
    QVERIFY(media::wav(src.filePath("a.wav"), 2, kTenHours));
    QVERIFY(media::wav(src.filePath("b.wav"), 2, kTenHours + 48000));
    Fixture f;
    f.store({{"FFmpeg", slowFFmpeg(tools.path()).toStdString()}, {"huntltc", true}});
    Mywindow& w = f.open();
    w.getfiles({src.path()});
    QTRY_VERIFY_WITH_TIMEOUT(!slowFFmpegRuns(tools.path()).isEmpty(), 20000);
    QVERIFY(w.scanning());
    auto* progress = w.findChild<QProgressBar*>("runProgress");
    auto* cancel = w.findChild<QPushButton*>("cancelScan");
    QVERIFY(progress->isVisible());
    auto* progressText = w.findChild<QLabel*>("runProgressText");
    QVERIFY2(progressText->text().endsWith(" of 2 files"), qPrintable(progressText->text()));
    QVERIFY(cancel->isVisible());
    QVERIFY(!f.ui().render->isEnabled());
    QVERIFY(f.ui().picksource->isVisible());
    QCOMPARE(w.windowTitle(), QDir::toNativeSeparators(src.path()) + " – Tollamere");

    // Escape cancels; the list stays as it was (the search had taken no clip yet).
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTest::keyClick(w.windowHandle(), Qt::Key_Escape);
    QTRY_VERIFY(!w.scanning());
    QVERIFY(allEnded(slowFFmpegRuns(tools.path())));
    QVERIFY(!cancel->isVisible());
    QVERIFY(!progress->isVisible());
    QVERIFY(f.ui().render->isEnabled());
    QVERIFY(f.names().isEmpty());
    QVERIFY(f.dialogs.warnings.isEmpty());
    // The wait text goes; the status says the list is not whole.
    QCOMPARE(f.ui().info->text(), QStringLiteral("Scan cancelled: 0 of 2 files listed"));
    QCOMPARE(cancelledScanText(152, 3000), QStringLiteral("Scan cancelled: 152 of 3,000 files listed"));

    // The Cancel button does the same.
    w.getfiles({src.path()});
    QTRY_VERIFY(cancel->isVisible());
    QTest::mouseClick(cancel, Qt::LeftButton);
    QTRY_VERIFY(!w.scanning());
}

void TestScanWindow::outputFolderInTheWindow()
{
    QTemporaryDir out;
    Fixture f;
    Mywindow& w = f.open();
    auto* shown = w.findChild<QLabel*>("outputFolder");
    QCOMPARE(shown->text(), QStringLiteral("Output: not chosen"));
    f.dialogs.folderAnswer = out.path();
    QTest::mouseClick(w.findChild<QPushButton*>("changeOutput"), Qt::LeftButton);
    QCOMPARE(shown->text(), "Output: " + QDir::toNativeSeparators(out.path()));
    QCOMPARE(w.prefs.get(setting::lastloc), out.path());

    // A second folder: both are in the short list of recent ones, the latest first, and one
    // chosen there is the output folder again.
    QTemporaryDir second;
    f.dialogs.folderAnswer = second.path();
    QTest::mouseClick(w.findChild<QPushButton*>("changeOutput"), Qt::LeftButton);
    QCOMPARE(f.dialogs.folderStarts.last(), "Select an Output folder.|" + out.path());
    QMenu* recent = w.findChild<QToolButton*>("recentOutputs")->menu();
    QCOMPARE(recent->actions().size(), 2);
    QCOMPARE(recent->actions()[0]->text(), QDir::toNativeSeparators(second.path()));
    recent->actions()[1]->trigger();
    QCOMPARE(w.prefs.get(setting::lastloc), out.path());
    QCOMPARE(w.prefs.get(setting::recentOutputs), QStringList({out.path(), second.path()}));
    // The same folders in the File menu, where the keyboard reaches them.
    QMenu* fileRecent = f.ui().menuRecent_outputs;
    QVERIFY(fileRecent->isEnabled());
    QCOMPARE(fileRecent->actions().size(), 2);
    QCOMPARE(fileRecent->actions()[1]->text(), QDir::toNativeSeparators(second.path()));
    fileRecent->actions()[1]->trigger();
    QCOMPARE(w.prefs.get(setting::lastloc), second.path());

    // The dialog never starts inside the source folder.
    w.prefs.set(setting::lastinputloc, out.path());
    w.prefs.set(setting::lastloc, out.filePath("renders"));
    f.dialogs.folderAnswer.clear();
    QTest::mouseClick(w.findChild<QPushButton*>("changeOutput"), Qt::LeftButton);
    QCOMPARE(f.dialogs.folderStarts.last(), "Select an Output folder.|" + QDir::homePath());
}

// Three ways to stop the same search. The last is different in kind, as it takes the window away
// as well.
void TestScanWindow::pairingEndsAtOnce_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Escape") << "Escape";
    QTest::newRow("the Cancel button") << "Cancel";
    QTest::newRow("quitting") << "quit";
}

// Stopping must not wait for the decode in progress. Each decode would last a minute, so ending
// within two seconds is only possible if the running program is stopped rather than waited for.
void TestScanWindow::pairingEndsAtOnce()
{
    QFETCH(QString, how);
    // A phone clip looked for in a recording, with an FFmpeg that works for a minute on each
    // decode: the search is under way when the user acts.
    QTemporaryDir src, tools, temp;
    const auto take = syncshoot::speech(20, 5);
    QVERIFY(syncshoot::recording(src.filePath("T1.WAV"), take, 10 * syncshoot::kHour, "2026-03-04"));
    QVERIFY(syncshoot::camera(src.filePath("PHONE.mov"), syncshoot::scratch(take, 4, 6, 9), "", "2026-03-04"));
    const QByteArray oldTemp = qgetenv("TMPDIR");
    // Set after the test's own folders were made, so this folder holds nothing but what the
    // application puts there, and whatever is left in it at the end was left by the pairing.
    qputenv("TMPDIR", temp.path().toUtf8());
    Fixture f;
    f.store({{"FFmpeg", slowFFmpeg(tools.path()).toStdString()}});
    Mywindow& w = f.open();
    w.getfiles({src.path()});
    waitForScan(w);
    f.action("actionPair_sound")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!slowFFmpegRuns(tools.path()).isEmpty(), 20000);
    QVERIFY(w.pairing());
    auto* cancel = w.findChild<QPushButton*>("cancelScan");
    QVERIFY(cancel->isVisible());
    // Shows that there is a work folder to clean up; without it the empty list at the end would
    // prove nothing.
    QVERIFY(!QDir(temp.path()).entryList({"tollamere-sync-*"}, QDir::Dirs).isEmpty());

    QElapsedTimer clock;
    clock.start();
    if (how == "Escape") {
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTest::keyClick(w.windowHandle(), Qt::Key_Escape);
    } else if (how == "Cancel") {
        QTest::mouseClick(cancel, Qt::LeftButton);
    } else {
        f.ui().action_quit->trigger();
        QVERIFY(!w.isVisible());
        // Destroying the window falls inside the measured time, so its destructor has to end the
        // search quickly too. After this w and cancel point to objects that are gone and must not
        // be used, hence the check of f.window below.
        f.window.reset();
    }
    if (f.window) {
        QTRY_VERIFY_WITH_TIMEOUT(!w.pairing(), 2000);
        QCOMPARE(f.ui().info->text(), QStringLiteral("Pairing cancelled"));
        QVERIFY(!cancel->isVisible());
        QVERIFY(f.ui().picksource->isEnabled());
    }
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(allEnded(slowFFmpegRuns(tools.path())));
    // The pattern is wider than the one above, so that no other work folder of the application
    // goes unnoticed either.
    QCOMPARE(QDir(temp.path()).entryList({"tollamere-*"}, QDir::Dirs), QStringList());
    QVERIFY(f.dialogs.warnings.isEmpty());
    qputenv("TMPDIR", oldTemp);
}

void TestScanWindow::camerasWithoutSoundAreNamedOnce()
{
    // One camera clip heard by the recording, one rolled an hour later with nothing beside it.
    QTemporaryDir src;
    const auto take = syncshoot::speech(12, 7);
    QVERIFY(syncshoot::recording(src.filePath("T1.WAV"), take, 10 * syncshoot::kHour, "2026-03-04"));
    QVERIFY(syncshoot::camera(src.filePath("A001.mov"), syncshoot::scratch(take, 1, 8, 3), "10:00:01:00", "2026-03-04"));
    QVERIFY(syncshoot::camera(src.filePath("X001.mov"), syncshoot::scratch(take, 1, 8, 4), "11:00:00:00", "2026-03-04"));
    Fixture f;
    Mywindow& w = f.open();
    scanAndWait(w, {src.path()});
    f.ui().actionPair_sound->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!w.pairing(), 60000);
    // Named with its reason although another clip paired.
    QCOMPARE(f.dialogs.warnings.size(), 1);
    QVERIFY2(f.dialogs.warnings[0].text.startsWith("These camera clips found no recording:")
                 && f.dialogs.warnings[0].text.contains("X001.mov"),
             qPrintable(f.dialogs.warnings[0].text));
    QVERIFY(!f.dialogs.warnings[0].text.contains("A001.mov"));
    // Paired again, the same clip is not named again.
    f.ui().actionPair_sound->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!w.pairing(), 60000);
    QCOMPARE(f.dialogs.warnings.size(), 1);
}

void TestScanWindow::timelineExportConformsDriftingSound()
{
    QTemporaryDir root, out;
    QVERIFY(syncshoot::makeDrift(root.path()));
    Fixture f;
    Mywindow& w = f.open();
    scanAndWait(w, {root.path()});
    f.ui().actionConform_drifting_sound->trigger();
    QVERIFY(w.prefs.get(setting::conformSound));
    // Paired first, then the copy is written off the window's thread, then the timeline.
    f.dialogs.saveAnswer = out.filePath("Day 3.fcpxml");
    f.dialogs.saveFilterAnswer = "FCPXML (*.fcpxml)";
    f.ui().actionExport_timeline->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!w.pairing() && !w.conforming() && QFileInfo::exists(out.filePath("Day 3.fcpxml")), 120000);
    const QString copy = out.filePath("Day 3 conformed/D1_DRIFT.wav");
    QVERIFY(QFileInfo::exists(copy));
    QFile written(out.filePath("Day 3.fcpxml"));
    QVERIFY(written.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(written.readAll()).contains(QUrl::fromLocalFile(copy).toString(QUrl::FullyEncoded)));
    QVERIFY2(f.dialogs.warningTexts().join('\n').startsWith("Conformed 1 recording to the camera's clock in "),
             qPrintable(f.dialogs.warningTexts().join('\n')));
    QVERIFY(f.ui().info->text().startsWith("Timeline exported to "));
}

void TestScanWindow::pairSoundShowsTheSoundColumn()
{
    QTemporaryDir root, out;
    QVERIFY(syncshoot::make(root.path()));
    Fixture f;
    Mywindow& w = f.open();
    scanAndWait(w, {root.path()});
    QTableView* table = f.ui().tableWidget;
    QVERIFY(table->isColumnHidden(SoundColumn));
    QCOMPARE(table->model()->headerData(SoundColumn, Qt::Horizontal).toString(), QStringLiteral("Sound"));

    f.ui().actionPair_sound->trigger();
    QVERIFY(w.pairing());
    // While it pairs, what would change its result is locked, and its menu entries say why.
    QVERIFY(!f.ui().checkBox_ch_1->isEnabled());
    QVERIFY(!f.ui().render->isEnabled());
    QVERIFY(!f.ui().actionRender->isEnabled());
    QCOMPARE(f.ui().actionRender->toolTip(), QStringLiteral("Not while sound is paired (Escape stops the pairing)"));
    QVERIFY(f.ui().menuFile->toolTipsVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!w.pairing(), 120000);
    QVERIFY(!f.ui().actionRender->toolTip().startsWith("Not while"));
    QVERIFY2(f.dialogs.warnings.isEmpty(), qPrintable(f.dialogs.warningTexts().join('\n')));
    QVERIFY(!table->isColumnHidden(SoundColumn));
    QVERIFY2(f.ui().info->text().startsWith("5 pairs of sound and picture: "), qPrintable(f.ui().info->text()));
    // The summary names the clips to look at.
    QVERIFY2(f.ui().info->text().contains("1 corrected (B001.mov)"), qPrintable(f.ui().info->text()));
    QVERIFY2(f.ui().info->text().contains("2 unconfirmed (S001.mov, M001.mov)")
                 || f.ui().info->text().contains("2 unconfirmed (M001.mov, S001.mov)"),
             qPrintable(f.ui().info->text()));
    QMap<QString, int> rowOf;
    for (int row = 0; row < table->model()->rowCount(); ++row)
        rowOf.insert(table->model()->index(row, 0).data().toString(), row);
    const auto cell = [&](const QString& name, int column, int role = Qt::DisplayRole) {
        return table->model()->index(rowOf.value(name), column).data(role).toString();
    };
    // The verdict in words, and how far a slipped timecode was moved.
    QCOMPARE(cell("A001.mov", SoundColumn), QStringLiteral("T1.WAV: confirmed"));
    QCOMPARE(cell("B001.mov", SoundColumn), QStringLiteral("T2.WAV: corrected +12 fr"));
    QCOMPARE(cell("PHONE.mov", SoundColumn), QStringLiteral("T1.WAV: waveform only"));
    // A confirmed pair is cut at its timecode's offset: the waveform's carries the microphone's
    // distance.
    QVERIFY(cell("A001.mov", SoundColumn, Qt::ToolTipRole).contains("T1.WAV: confirmed, offset 240000 samples"));
    QVERIFY(cell("B001.mov", SoundColumn, Qt::ToolTipRole).contains("T2.WAV: corrected, offset 4079"));
    // The phone now starts where its sound was found.
    QCOMPARE(cell("PHONE.mov", 1), QStringLiteral("10:00:12:00"));
    QVERIFY(cell("PHONE.mov", 1, Qt::ToolTipRole).contains("Start from: sync"));
    QCOMPARE(cell("T1.WAV", SoundColumn), QString());
    // Music that repeats gives no sure place: the recording is named, and that it is unconfirmed.
    QCOMPARE(cell("M001.mov", SoundColumn), QStringLiteral("M1.WAV: unconfirmed"));

    // B001 paired again alone: its pair is found anew, the others' stay.
    table->selectRow(rowOf.value("B001.mov"));
    w.rowMenu()->findChild<QAction*>("rowPair")->trigger();
    QVERIFY(w.pairing());
    QTRY_VERIFY_WITH_TIMEOUT(!w.pairing(), 60000);
    QCOMPARE(w.todolist.pairs().size(), 5);
    QCOMPARE(cell("B001.mov", SoundColumn), QStringLiteral("T2.WAV: corrected +12 fr"));
    QCOMPARE(cell("A001.mov", SoundColumn), QStringLiteral("T1.WAV: confirmed"));
    QVERIFY2(f.ui().info->text().startsWith("1 pair of sound and picture: 1 corrected (B001.mov)"),
             qPrintable(f.ui().info->text()));

    // The exports gain the double-system sound columns.
    f.dialogs.saveAnswer = out.filePath("shoot.csv");
    f.dialogs.saveFilterAnswer = "CSV (*.csv)";
    f.ui().actionExport_clip_list->trigger();
    QFile csv(out.filePath("shoot.csv"));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(csv.readAll());
    QVERIFY(written.startsWith(
        "Name,Start,End,Duration,Rate,Channels,Scene,Take,Tape,Reel,Start Source,Full Path,Sound Roll,Sound TC,Sound Sync\r\n"));
    QVERIFY2(written.contains(QRegularExpression("\nB001\\.mov,10:05:08:00,.*,T2,10:05:08:12,corrected\r\n")),
             qPrintable(written));

    // The synced clips as a timeline, its format from the filter chosen.
    f.dialogs.saveAnswer = out.filePath("shoot");
    f.dialogs.saveFilterAnswer = "OpenTimelineIO (*.otio)";
    f.ui().actionExport_timeline->trigger();
    QFile otio(out.filePath("shoot.otio"));
    QVERIFY(otio.open(QIODevice::ReadOnly));
    const auto timeline = nlohmann::json::parse(otio.readAll().toStdString());
    QCOMPARE(QString::fromStdString(timeline["OTIO_SCHEMA"].get<std::string>()), QStringLiteral("Timeline.1"));
    // The take of three cameras as one stack, the two others as clips.
    const auto& laid = timeline["tracks"]["children"][0]["children"];
    QCOMPARE(int(laid.size()), 3);
    QCOMPARE(QString::fromStdString(laid[0]["OTIO_SCHEMA"].get<std::string>()), QStringLiteral("Stack.1"));
    QVERIFY(f.ui().info->text().startsWith("Timeline exported to "));
    // Each camera on its own once the menu says so, and the choice is kept.
    f.ui().actionTakes_as_multicam_clips->trigger();
    QVERIFY(!f.ui().actionTakes_as_multicam_clips->isChecked());
    QVERIFY(!w.prefs.get(setting::timelineTakes));
    f.dialogs.saveAnswer = out.filePath("apart");
    f.ui().actionExport_timeline->trigger();
    QFile apart(out.filePath("apart.otio"));
    QVERIFY(apart.open(QIODevice::ReadOnly));
    QCOMPARE(int(nlohmann::json::parse(apart.readAll().toStdString())["tracks"]["children"][0]["children"].size()), 5);

    // A new list drops the pairs; a timeline of it is paired first.
    scanAndWait(w, {root.filePath("camera")});
    QCOMPARE(cell("A001.mov", SoundColumn), QString());
    QVERIFY(table->isColumnHidden(SoundColumn));
    f.dialogs.saveAnswer = out.filePath("cameras.xml");
    f.dialogs.saveFilterAnswer = "FCP7 XML (*.xml)";
    f.ui().actionExport_timeline->trigger();
    QVERIFY(w.pairing());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(out.filePath("cameras.xml")), 60000);
    QFile xml(out.filePath("cameras.xml"));
    QVERIFY(xml.open(QIODevice::ReadOnly));
    QVERIFY(xml.readAll().contains("<xmeml version=\"5\">"));
    // The phone has no start to place it by, and is named.
    QVERIFY2(f.dialogs.warningTexts().join('\n').contains("left out of the timeline:\n\nPHONE.mov"),
             qPrintable(f.dialogs.warningTexts().join('\n')));
}

void TestScanWindow::statesAndVerdictsShowInColour_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("the dark theme") << true;
    QTest::newRow("a light palette, no style sheet") << false;
}

void TestScanWindow::statesAndVerdictsShowInColour()
{
    QFETCH(bool, dark);
    QTemporaryDir src;
    const QStringList names = {"a.wav", "b.wav", "c.wav", "d.wav", "e.wav"};
    for (int i = 0; i < names.size(); ++i)
        QVERIFY(media::wav(src.filePath(names[i]), 2, kTenHours + 48000 * i, 1.0));
    Fixture f;
    if (dark) {
        loadThemePack(f.ctx);
        QFile css(f.ctx.resource("style.css"));
        QVERIFY(css.open(QIODevice::ReadOnly));
        qApp->setStyleSheet(QString::fromUtf8(css.readAll()));
    }
    Mywindow& w = f.open();
    scanAndWait(w, {src.path()});
    const QList<RenderState> states
        = {RenderState::Waiting, RenderState::Rendering, RenderState::Done, RenderState::Failed, RenderState::Skipped};
    for (int i = 0; i < names.size(); ++i)
        w.todolist.setState(src.filePath(names[i]), states[i]);
    QTableView* table = f.ui().tableWidget;
    // The cells' own background: the waiting row's status cell, right of its word.
    table->clearSelection();
    const QImage shot = table->viewport()->grab().toImage();
    const QRect cell = table->visualRect(table->model()->index(0, StatusColumn));
    const QColor background
        = shot.pixelColor(QPoint(cell.right() - 3, cell.center().y()) * table->viewport()->devicePixelRatioF());
    QSet<QRgb> seen;
    for (int row = 1; row < names.size(); ++row) {
        const QVariant brush = table->model()->index(row, StatusColumn).data(Qt::ForegroundRole);
        QVERIFY2(brush.canConvert<QBrush>(), qPrintable(names[row]));
        const QColor color = brush.value<QBrush>().color();
        // Readable: WCAG's 4.5 to 1 for text.
        QVERIFY2(
            contrast(color, background) >= 4.5,
            qPrintable(QStringLiteral("%1 on %2: %3").arg(color.name(), background.name()).arg(contrast(color, background))));
        seen.insert(color.rgb());
    }
    // Rendering, done, failed and skipped each look their own.
    QCOMPARE(seen.size(), 4);
    QVERIFY(!table->model()->index(0, StatusColumn).data(Qt::ForegroundRole).isValid());
    // A confirmed pair and a corrected one do not look alike.
    SoundPair confirmed;
    confirmed.camera = src.filePath("a.wav");
    confirmed.sound = src.filePath("b.wav");
    confirmed.offsetSamples = 0;
    confirmed.verdict = Verdict::Confirmed;
    SoundPair corrected = confirmed;
    corrected.camera = src.filePath("c.wav");
    corrected.waveformOffsetSamples = 48000;
    corrected.verdict = Verdict::Corrected;
    w.todolist.setPairs({confirmed, corrected});
    const auto soundColor
        = [&](int row) { return table->model()->index(row, SoundColumn).data(Qt::ForegroundRole).value<QBrush>().color(); };
    QVERIFY(soundColor(0) != soundColor(2));
    QCOMPARE(table->model()->index(2, SoundColumn).data().toString(), QStringLiteral("b.wav: corrected +25 fr"));
    // A selected row keeps its colours: the failed row's status is drawn in its tone, not the
    // selection's text colour.
    table->selectRow(3);
    const QColor failed = table->model()->index(3, StatusColumn).data(Qt::ForegroundRole).value<QBrush>().color();
    const QImage selected = table->viewport()->grab().toImage();
    const QRect failedCell = table->visualRect(table->model()->index(3, StatusColumn));
    const double ratio = table->viewport()->devicePixelRatioF();
    bool toned = false;
    for (int x = failedCell.left(); x < failedCell.right() && !toned; ++x) {
        for (int y = failedCell.top(); y < failedCell.bottom() && !toned; ++y) {
            const QColor pixel = selected.pixelColor(QPoint(x, y) * ratio);
            toned = qAbs(pixel.red() - failed.red()) + qAbs(pixel.green() - failed.green()) + qAbs(pixel.blue() - failed.blue())
                < 30;
        }
    }
    QVERIFY2(toned, qPrintable(failed.name()));
    qApp->setStyleSheet(QString());
}

void TestScanWindow::namesKeepWhatTellsThemApart()
{
    // Camera names that differ only in the middle.
    QTemporaryDir src;
    const QStringList names = {"A001C001_220304_R1AB.wav", "A001C002_220304_R1AB.wav", "A001C003_220304_R1AB.wav"};
    for (int i = 0; i < names.size(); ++i)
        QVERIFY(media::wav(src.filePath(names[i]), 2, kTenHours + 48000 * i, 1.0));
    Fixture f;
    f.store({{"columnwidth", {60, 92, 92, 64, 44, 400, 84, 120}}});
    Mywindow& w = f.open();
    QTableView* table = f.ui().tableWidget;
    QCOMPARE(table->columnWidth(NameColumn), 60);
    scanAndWait(w, {src.path()});
    // Cut short, a name keeps its start up to the part that differs, then its end.
    const QFontMetrics metrics = table->fontMetrics();
    const QString shown = ClipNameDelegate::shownName(names[2], 8, metrics, metrics.horizontalAdvance("A001C003_22….wav"));
    QVERIFY2(shown.startsWith("A001C003") && shown.endsWith(".wav") && shown.contains("…"), qPrintable(shown));
    QCOMPARE(table->model()->index(2, NameColumn).data(ClipListModel::DistinctRole).toInt(), 8);
    // The column is widened so that every name shows what tells it apart, and its extension.
    QVERIFY2(table->columnWidth(NameColumn) >= metrics.horizontalAdvance("A001C003….wav"),
             qPrintable(QString::number(table->columnWidth(NameColumn))));
    // With room to spare every name shows whole, and the status cell has room for a render's
    // longest word; at the least size the path gives way first.
    w.resize(1600, 900);
    QCoreApplication::processEvents();
    for (const QString& name : names)
        QVERIFY2(table->columnWidth(NameColumn) >= metrics.horizontalAdvance(name), qPrintable(name));
    QVERIFY(table->columnWidth(StatusColumn) >= metrics.horizontalAdvance("rendering 100%"));
    QVERIFY(table->columnWidth(PathColumn) >= metrics.horizontalAdvance(src.filePath(names[0])));
    w.resize(w.minimumSizeHint());
    QCoreApplication::processEvents();
    QVERIFY(table->columnWidth(NameColumn) >= metrics.horizontalAdvance("A001C003….wav"));
    QVERIFY(table->columnWidth(PathColumn) >= 160);
    QVERIFY(table->columnWidth(StatusColumn) >= metrics.horizontalAdvance("rendering 100%"));
    w.close();
    QCOMPARE(QString::fromStdString(f.saved()["columnwidth"][0].dump()), QString::number(table->columnWidth(NameColumn)));
    // The full path stays on one line.
    QVERIFY(!table->wordWrap());
}

// Sorting belongs to the view alone. The test sorts by length and by channels, confirms that the
// list underneath hasn't moved, and then deletes from the sorted view, where row number and list
// position differ.
void TestScanWindow::headerSortsByValue()
{
    QTemporaryDir src;
    // Lengths 10 s, 2 s, 65 s; channels 16, 2, 8: as text, "16" would sort before "2".
    QVERIFY(media::wav(src.filePath("a.wav"), 16, kTenHours, 10.0));
    QVERIFY(media::wav(src.filePath("b.wav"), 2, kTenHours + 48000, 2.0));
    QVERIFY(media::wav(src.filePath("c.wav"), 8, kTenHours + 96000, 65.0));
    Fixture f;
    Mywindow& w = f.open();
    scanAndWait(w, {src.path()});
    QTableView* table = f.ui().tableWidget;
    QHeaderView* header = table->horizontalHeader();
    // Clicks the middle of a section, well clear of its edges, where a press would resize the
    // column instead of sorting. The position is asked for each time, so it holds when widths
    // change.
    const auto clickHeader = [&](int column) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, 5));
    };
    const auto shownNames = [&] {
        QStringList names;
        for (int row = 0; row < table->model()->rowCount(); ++row)
            names << table->model()->index(row, 0).data().toString();
        return names;
    };

    clickHeader(2);
    QCOMPARE(shownNames(), QStringList({"b.wav", "a.wav", "c.wav"}));
    QVERIFY(header->isSortIndicatorShown());
    QCOMPARE(header->sortIndicatorSection(), 2);
    clickHeader(2);
    QCOMPARE(shownNames(), QStringList({"c.wav", "a.wav", "b.wav"}));
    clickHeader(4);
    const QStringList byChannels = shownNames();
    // By value the channels run 2, 8, 16 or the reverse, and either direction will do. Sorted as
    // text they would run 16, 2, 8, which matches neither.
    QVERIFY(byChannels == QStringList({"b.wav", "c.wav", "a.wav"}) || byChannels == QStringList({"a.wav", "c.wav", "b.wav"}));
    // The list keeps its order: a run renders in list order whatever the view shows.
    QStringList listOrder;
    for (const ClipItem& clip : w.todolist.clips())
        listOrder << clip.fn;
    QCOMPARE(listOrder, QStringList({"a.wav", "b.wav", "c.wav"}));

    // A header click selects nothing, so Delete after it removes nothing.
    table->setFocus();
    table->clearSelection();
    clickHeader(0);
    QVERIFY(table->selectionModel()->selectedIndexes().isEmpty());
    QTest::keyClick(table, Qt::Key_Delete);
    QCOMPARE(w.todolist.clips().size(), 3);

    // A row picked in the sorted view is the row removed.
    clickHeader(2);
    table->selectRow(0); // b.wav, the shortest
    QTest::keyClick(table, Qt::Key_Delete);
    QCOMPARE(f.names(), QStringList({"a.wav", "c.wav"}));
}

// A stored colorsystem of 0 means that each clip uses its own rate. Sound without a picture has
// none to offer, so the MP3 shows a question mark while the two movies show 25.
void TestScanWindow::sameAsSourceNeedsARate()
{
    QTemporaryDir dir;
    QVERIFY(media::ffmpeg(dir.filePath("a.mp3"), "audio"));
    QVERIFY(media::ffmpeg(dir.filePath("b.mov"), "mov"));
    QVERIFY(media::ffmpeg(dir.filePath("c.mov"), "mov"));
    Fixture f;
    f.store({{"colorsystem", "0"}});
    Mywindow& w = f.open();
    // A clip without a rate ends nothing: every clip has its row, the rate-less one is named once.
    scanAndWait(w, {dir.path()});
    QCOMPARE(f.names(), QStringList({"a.mp3", "b.mov", "c.mov"}));
    // The message is compared in full, so any change to its wording has to be made here too.
    QCOMPARE(f.dialogs.warningTexts(),
             QStringList{"Cound not find FPS in clip, set manual and reload clips:\n" + dir.filePath("a.mp3")});
    QCOMPARE(f.table().value(0).section('|', 3, 3), QStringLiteral("?"));
    QCOMPARE(f.table().value(1).section('|', 3, 3), QStringLiteral("25"));
    QCOMPARE(f.ui().info->text(), QStringLiteral("Files are loaded"));
}

void TestScanWindow::irigHookChoosesChannelAndOffset()
{
    QTemporaryDir src;
    QVERIFY(media::wav(src.filePath("a_mono.wav"), 1, 0, 10));
    QVERIFY(media::wav(src.filePath("b_four.wav"), 4, 0, 180));
    QVERIFY(media::wav(src.filePath("c_two.wav"), 2, 0, 180.5));
    // A recording without IRIG on its channel keeps its own start, 12:40:44:14.
    QVERIFY(media::wav(src.filePath("d_none.wav"), 2, 2190938880, 10));

    Fixture f;
    f.store({{"huntirig", true}, {"colorsystem", "25"}});
    Mywindow& w = f.open();
    QStringList calls;
    w.recoverIrigStart = [&](const QString& path, int chan, double offset) {
        calls << QStringLiteral("%1 %2 %3").arg(QFileInfo(path).fileName()).arg(chan).arg(offset);
        return path.contains("none") ? std::optional<double>() : 3600.0 + 197 * 86400.0;
    };
    scanAndWait(w, {src.path()});
    QCOMPARE(calls, QStringList({"a_mono.wav 0 0", "b_four.wav 2 0", "c_two.wav 1 90.25", "d_none.wav 1 0"}));
    // Every start became the IRIG time of day; the first three share it but differ in length, so
    // they are three recordings, and a miss is never grouped.
    QStringList starts;
    for (const QString& row : f.table())
        starts << row.section('|', 0, 1);
    QCOMPARE(
        starts,
        QStringList({"a_mono.wav|01:00:00:00", "b_four.wav|01:00:00:00", "c_two.wav|01:00:00:00", "d_none.wav|12:40:44:14"}));
    QVERIFY2(f.dialogs.warningTexts().join('\n').contains(src.filePath("d_none.wav")
                                                          + ": no IRIG found on channel 2: its own start is kept"),
             qPrintable(f.dialogs.warningTexts().join('\n')));

    // Every channel patched: the last channel carries the IRIG.
    for (int ch = 3; ch <= 16; ++ch)
        w.setPatch(ch);
    calls.clear();
    scanAndWait(w, {src.filePath("b_four.wav")});
    QCOMPARE(calls, QStringList{"b_four.wav 3 0"});
}

// Files are written in a different order from the one expected, and names repeat across folders,
// so neither creation order nor the bare name can produce the right table by chance.
void TestScanWindow::orderAndGroupsInTheTable()
{
    QTemporaryDir src;
    // WAV-only folder: by time reference, then name; the files of one take form a group.
    QVERIFY(media::wav(src.filePath("wavs/T2_1.wav"), 2, kTenHours + 48000));
    QVERIFY(media::wav(src.filePath("wavs/T1_2.WAV"), 2, kTenHours));
    QVERIFY(media::wav(src.filePath("wavs/T1_1.wav"), 2, kTenHours));
    // Mixed folder: by name; WAVs without time reference are separate recordings.
    QVERIFY(media::wav(src.filePath("mixed/p1.wav"), 1, -1));
    QVERIFY(media::ffmpeg(src.filePath("mixed/p2.mov"), "mov"));
    QVERIFY(media::wav(src.filePath("mixed/p3.wav"), 2, -1));
    // The same start in another folder stays apart.
    QVERIFY(media::wav(src.filePath("other/T1_1.wav"), 2, kTenHours));

    Fixture f;
    Mywindow& w = f.open();
    scanAndWait(w, {src.path()});
    // Folders stay together: mixed, then other, then wavs. T1_1 and T1_2 in wavs share a start and
    // become one row of 2 + 2 = 4 channels, while T2_1 starts 48000 samples, one second, later.
    QCOMPARE(f.table(),
             QStringList({
                 "p1.wav|00:00:00:00|00:00:01:00|25|1|" + src.filePath("mixed/p1.wav"),
                 "p2.mov|01:00:00:00|00:00:00:16|25|2|" + src.filePath("mixed/p2.mov"),
                 "p3.wav|00:00:00:00|00:00:01:00|25|2|" + src.filePath("mixed/p3.wav"),
                 "T1_1.wav|10:00:00:00|00:00:01:00|25|2|" + src.filePath("other/T1_1.wav"),
                 "T1_1.wav|10:00:00:00|00:00:01:00|25|4|" + src.filePath("wavs/T1_1.wav"),
                 "T2_1.wav|10:00:01:00|00:00:01:00|25|2|" + src.filePath("wavs/T2_1.wav"),
             }));
    QCOMPARE(w.todolist.clips().size(), 7);
    // Seven clips but six rows: number 5 is T1_2.WAV, kept in the list as a hidden member of the
    // group whose row is number 4.
    QCOMPARE(w.todolist.indexlist(), QVector<int>({0, 1, 2, 3, 4, 6}));
}

void TestScanWindow::deleteAndBackspaceRemoveRows()
{
    QTemporaryDir src;
    QVERIFY(media::wav(src.filePath("a.wav"), 2, 100));
    QVERIFY(media::wav(src.filePath("b_1.wav"), 2, 200));
    QVERIFY(media::wav(src.filePath("b_2.wav"), 2, 200));
    QVERIFY(media::wav(src.filePath("c.wav"), 2, 300));
    QVERIFY(media::wav(src.filePath("d.wav"), 2, 400));

    Fixture f;
    Mywindow& w = f.open();
    scanAndWait(w, {src.path()});
    QCOMPARE(f.names(), QStringList({"a.wav", "b_1.wav", "c.wav", "d.wav"}));
    QTableView* table = f.ui().tableWidget;
    const auto select = [table](int row, int column) {
        table->selectionModel()->select(table->model()->index(row, column), QItemSelectionModel::Select);
    };

    // Three cells of row 2 selected: Delete removes that one record.
    table->setFocus();
    table->clearSelection();
    for (int column : {0, 2, 4})
        select(2, column);
    QTest::keyClick(table, Qt::Key_Delete);
    QCOMPARE(f.names(), QStringList({"a.wav", "b_1.wav", "d.wav"}));

    // The group's row: Backspace removes the parent and its hidden member.
    table->clearSelection();
    select(1, 1);
    QTest::keyClick(table, Qt::Key_Backspace);
    QCOMPARE(f.names(), QStringList({"a.wav", "d.wav"}));
    QCOMPARE(w.todolist.clips().size(), 2);
    QCOMPARE(w.alsoremove, QStringList{src.filePath("b_2.wav")});

    // Ctrl+Z puts the last removal back, group member and all, once.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTest::keyClick(table, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(f.names(), QStringList({"a.wav", "b_1.wav", "d.wav"}));
    QCOMPARE(w.todolist.clips().size(), 4);
    // The row put back is selected again.
    const QModelIndexList back = table->selectionModel()->selectedRows();
    QCOMPARE(back.size(), 1);
    QCOMPARE(back[0].data().toString(), QStringLiteral("b_1.wav"));
    QTest::keyClick(table, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(f.names(), QStringList({"a.wav", "b_1.wav", "d.wav"}));
}

void TestScanWindow::patchCheckNamesShortClips()
{
    QTemporaryDir src;
    QVERIFY(media::wav(src.filePath("a.wav"), 2, 100));
    QVERIFY(media::wav(src.filePath("b.wav"), 2, 300));
    QVERIFY(media::wav(src.filePath("c.wav"), 8, 500));
    Fixture f;
    Mywindow& w = f.open();
    scanAndWait(w, {src.path()});
    QVERIFY(w.checkpatchamount());

    QTest::mouseClick(f.ui().checkBox_ch_4, Qt::LeftButton, {}, QPoint(5, 8));
    QVERIFY(!w.checkpatchamount());
    QCOMPARE(f.dialogs.warnings.last().title, QStringLiteral("Warning"));
    QCOMPARE(f.dialogs.warnings.last().text.split('\n'),
             QStringList({"You have patched channel 4.", "These clips have fewer audio channels than the ticked ones:", "",
                          "a.wav", "b.wav"}));
}

// One file breaks off after four bytes and the other holds plain text under a movie's name.
// Neither may stop the scan or bring up a warning of its own.
void TestScanWindow::unreadableFilesAreLeftOutWithOneWarning()
{
    QTemporaryDir src;
    QVERIFY(media::wav(src.filePath("good.wav"), 2, 100));
    QVERIFY(wav::write(src.filePath("bad.wav"), "RIFF"));
    QVERIFY(wav::write(src.filePath("junk.mov"), "not a movie at all"));
    Fixture f;
    Mywindow& w = f.open();
    QStringList shownAtWarning;
    // Captures the table at the very moment of the warning, which can't be told afterwards from
    // the final state.
    f.dialogs.onWarn = [&] { shownAtWarning = f.names(); };
    scanAndWait(w, {src.path()});
    QCOMPARE(f.names(), QStringList{"good.wav"});
    QCOMPARE(f.dialogs.warnings.size(), 1);
    // The warning comes once the final table is up.
    QCOMPARE(shownAtWarning, QStringList{"good.wav"});
    const QString message = f.dialogs.warnings[0].text;
    // Only the path and the separator are checked; the reason that follows is left open, since it
    // may differ with the tool that reports it.
    QVERIFY(message.contains(src.filePath("bad.wav") + ": "));
    QVERIFY(message.contains(src.filePath("junk.mov") + ": "));
    QCOMPARE(f.ui().info->text(), QStringLiteral("Files are loaded"));
}

// A new rate changes how the stored sample counts are shown, with no new scan. The start is
// 172800000 samples, one hour: 90000 frames at 25, or 107892 at 29.97, which drop-frame counting
// also shows as 01:00:00;00.
void TestScanWindow::rateMenuRedisplaysTheList()
{
    QTemporaryDir src;
    QVERIFY(media::wav(src.filePath("a.wav"), 2, kTenHours / 10));
    Fixture f;
    Mywindow& w = f.open();
    scanAndWait(w, {src.path()});
    QCOMPARE(f.table()[0].section('|', 1, 3), QStringLiteral("01:00:00:00|00:00:01:00|25"));
    f.action("action29_97_drop")->trigger();
    QCOMPARE(f.table()[0].section('|', 1, 3), QStringLiteral("01:00:00;00|00:00:01;00|29.97d"));
    f.action("actionSame_as_source")->trigger();
    // The WAV's own rate comes from its description: 25.
    QCOMPARE(f.table()[0].section('|', 1, 3), QStringLiteral("01:00:00:00|00:00:01:00|25"));
}

// A clip without a rate must keep its place, as dropping the row would hide the file from the
// user. The unknown rate costs it start, duration and rate, but the channel count needs none and
// stays.
void TestScanWindow::undetectedRateKeepsEveryRow()
{
    QTemporaryDir src;
    QVERIFY(media::wav(src.filePath("a.wav"), 2, 100));
    // The description given here carries no speed, whereas the other two WAVs have one from which
    // 25 is read.
    QVERIFY(media::wav(src.filePath("b.wav"), 2, 200, 1.0, "sNOTE=no speed\r\n"));
    QVERIFY(media::wav(src.filePath("c.wav"), 2, 300));
    Fixture f;
    f.store({{"colorsystem", "0"}});
    Mywindow& w = f.open();
    scanAndWait(w, {src.path()});
    // Said once, when the scan has ended: a message box in the middle of a scan would hold it up.
    QCOMPARE(f.dialogs.warningTexts(),
             QStringList({"Cound not find FPS in clip, set manual and reload clips:\n" + src.filePath("b.wav")}));
    QCOMPARE(f.table(),
             QStringList({"a.wav|00:00:00:00|00:00:01:00|25|2|" + src.filePath("a.wav"), "b.wav|?|?|?|2|" + src.filePath("b.wav"),
                          "c.wav|00:00:00:00|00:00:01:00|25|2|" + src.filePath("c.wav")}));
    f.action("action25")->trigger();
    // Choosing a fixed rate fills in all three fields from what the scan had stored. It adds no
    // warning, which is why the next one is at position 1.
    QCOMPARE(f.table().value(1), "b.wav|00:00:00:00|00:00:01:00|25|2|" + src.filePath("b.wav"));
    // Back at "same as source", the clip is named again.
    f.action("actionSame_as_source")->trigger();
    QCOMPARE(f.dialogs.warningTexts().value(1),
             "Could not autodetect framerate, please set it manual and reload clips:\n" + src.filePath("b.wav"));
    QCOMPARE(w.todolist.clips().size(), 3);
}

// The second row adds a search of the audio after the probes, so both kinds of outside work are
// covered.
void TestScanWindow::eventLoopTurnsDuringAScan_data()
{
    QTest::addColumn<bool>("huntltc");
    QTest::newRow("probes") << false;
    QTest::newRow("probes and an LTC search") << true;
}

// Checks that the window stays alive while outside programs run. Eight files give the scan enough
// to do for the timer in LoopWatch to fire in between.
void TestScanWindow::eventLoopTurnsDuringAScan()
{
    QFETCH(bool, huntltc);
    QTemporaryDir src;
    for (int i = 0; i < 8; ++i)
        QVERIFY(media::ffmpeg(src.filePath(QStringLiteral("c%1.mov").arg(i)), "mov"));
    Fixture f;
    f.store({{"huntltc", huntltc}});
    Mywindow& w = f.open();
    LoopWatch watch;
    scanAndWait(w, {src.path()});
    // Stopped before the numbers are read, so that later turns don't count towards the scan.
    watch.tick.stop();
    QCOMPARE(f.names().size(), 8);
    // The window kept turning while FFprobe ran; how long it waited at most is reported.
    QVERIFY(watch.turns > 0);
    // The tone the camera files carry is no LTC: one warning names them all.
    QCOMPARE(f.dialogs.warnings.size(), huntltc ? 1 : 0);
    // Reported rather than tested, as the gap depends on the speed and load of the machine.
    qInfo("longest gap between event-loop turns during the scan: %lld ms over %d turns", watch.longest, watch.turns);
}

void TestScanWindow::closingDuringASearchEndsIt_data()
{
    QTest::addColumn<QString>("search");
    QTest::newRow("LTC") << "huntltc";
    QTest::newRow("IRIG") << "huntirig";
}

// Quitting has to end the search before the action returns: the checks after it don't wait. Unlike
// in the pairing test the window object stays alive, so its state can still be read.
void TestScanWindow::closingDuringASearchEndsIt()
{
    QFETCH(QString, search);
    QTemporaryDir src, tools, temp;
    QVERIFY(media::wav(src.filePath("a.wav"), 2, kTenHours));
    QVERIFY(media::wav(src.filePath("b.wav"), 2, kTenHours + 48000));
    // The extraction folders land in a temporary folder of this test's own.
    const QByteArray oldTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", temp.path().toUtf8());
    Fixture f;
    f.store({{"FFmpeg", slowFFmpeg(tools.path()).toStdString()}, {search.toStdString(), true}});
    Mywindow& w = f.open();
    w.getfiles({src.path()});
    QTRY_VERIFY_WITH_TIMEOUT(!slowFFmpegRuns(tools.path()).isEmpty(), 20000);
    QVERIFY(w.scanning());
    QVERIFY(!QDir(temp.path()).entryList({"tollamere-*"}, QDir::Dirs).isEmpty());

    // The rate and the options that would change the scan's result are locked.
    QVERIFY(!f.action("action29_97_drop")->isEnabled());
    QVERIFY(!f.ui().checkBox_sourceSub->isEnabled());
    QVERIFY(!f.ui().picksource->isEnabled());
    // Triggered in spite of the lock, to show that neither the stored rate nor the check mark in
    // the menu moves.
    f.action("action29_97_drop")->trigger();
    QCOMPARE(w.prefs.get(setting::colorsystem), QStringLiteral("25"));
    QCOMPARE(f.checkedRates(), QStringList{"action25"});

    f.ui().action_quit->trigger();
    QVERIFY(!w.isVisible());
    QVERIFY(!w.scanning());
    // Its outside programs ended with it, their folders removed; the settings were saved.
    QVERIFY(allEnded(slowFFmpegRuns(tools.path())));
    QCOMPARE(QDir(temp.path()).entryList({"tollamere-*"}, QDir::Dirs), QStringList());
    // lastinputloc was first set by this unfinished scan, so finding it in the saved settings
    // shows that quitting stores them even when it interrupts a search.
    QCOMPARE(QString::fromStdString(f.saved()["lastinputloc"].get<std::string>()), src.path());
    QVERIFY(f.dialogs.warnings.isEmpty());
    qputenv("TMPDIR", oldTemp);
    // Unlocked again once the scan has gone.
    QVERIFY(f.action("action29_97_drop")->isEnabled());
}

// Starting a scan while another runs replaces it: the first one's programs end, its clips never
// reach the table, and no warning is shown for it.
void TestScanWindow::secondScanReplacesTheFirst()
{
    QTemporaryDir first, second, tools;
    QVERIFY(media::wav(first.filePath("a.wav"), 2, kTenHours));
    QVERIFY(media::wav(second.filePath("z.wav"), 2, kTenHours));
    Fixture f;
    f.store({{"FFmpeg", slowFFmpeg(tools.path()).toStdString()}, {"huntltc", true}});
    Mywindow& w = f.open();
    w.getfiles({first.path()});
    QTRY_VERIFY_WITH_TIMEOUT(!slowFFmpegRuns(tools.path()).isEmpty(), 20000);
    // Kept before the second scan starts, so the check below is about the first scan's programs
    // and no others.
    const QList<qint64> firstRuns = slowFFmpegRuns(tools.path());
    // A drop while the first scan searches: the first gives way, its programs end.
    w.prefs.set(setting::huntltc, false);
    scanAndWait(w, {second.path()});
    QVERIFY(allEnded(firstRuns));
    QCOMPARE(f.names(), QStringList{"z.wav"});
    QVERIFY(f.dialogs.warnings.isEmpty());
}

// Supplies main() and runs the class. The include after it is needed because a class with Q_OBJECT
// is defined in this source file rather than in a header, so its generated code has to be compiled
// in here.
QTEST_MAIN(TestScanWindow)
#include "tst_scanwindow.moc"
