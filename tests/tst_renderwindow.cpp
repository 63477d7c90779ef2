#include "mediafixture.h"
#include "syncshoot.h"
#include "windowfixture.h"

#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>

#include <sys/stat.h>

namespace {

// Ten hours times 3600 seconds times 48000 samples is 1728000000, so a recording with this start
// reads 10:00:00:00. Adding 48000 moves the start on by one second.
const qint64 kTenHours = 1728000000; // samples at 48 kHz

// Looks the key up without regard to case, since containers differ in how they spell tag names. A
// key that is not there gives a null string, which fails a comparison with any expected text. The
// description must hold format and tags, because operator[] on a const json cannot add a missing
// key.
QString tagOf(const nlohmann::json& description, const std::string& key)
{
    const auto& tags = description["format"]["tags"];
    for (auto it = tags.begin(); it != tags.end(); ++it) {
        if (QString::fromStdString(it.key()).compare(QString::fromStdString(key), Qt::CaseInsensitive) == 0)
            return QString::fromStdString(it.value().get<std::string>());
    }
    return QString();
}

// The duration arrives as JSON text, not as a number, so it is fetched as a string first. Text
// that does not parse becomes 0, which the tolerance checks in the tests then reject.
double durationOf(const nlohmann::json& description)
{
    return QString::fromStdString(description["format"]["duration"].get<std::string>()).toDouble();
}

// Returns the timecode of the first stream that carries one, whichever kind of stream that is.
// Streams without tags are skipped before their tags are read; no timecode at all gives a null
// string.
QString streamTimecode(const nlohmann::json& description)
{
    for (const auto& stream : description["streams"]) {
        if (stream.contains("tags") && stream["tags"].contains("timecode"))
            return QString::fromStdString(stream["tags"]["timecode"].get<std::string>());
    }
    return QString();
}

// Renders what the window holds into `out`, and waits for the run to end.
void render(Fixture& f, const QString& out)
{
    f.dialogs.folderAnswer = out;
    QTest::mouseClick(f.ui().render, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!f.window->rendering() && !f.window->preparingRender(), 120000);
}

// Opens a window that renders one clip at a time with this FFmpeg, scans the folder and presses
// Render, choosing the output folder.
// An FFmpeg that notes each start in `starts` beside it and takes a second over each clip.
QString countingFFmpeg(const QString& dir)
{
    const QString path = dir + "/ffmpeg";
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly))
        return QString();
    script.write(QByteArray("#!/bin/sh\n") + kMeasuredSound
                 + "[ $# -eq 0 ] && exit 0\necho start >> \"$(dirname \"$0\")/starts\"\n"
                   "for a; do last2=\"$last1\"; last1=\"$a\"; done\nsleep 1\necho rendered > \"$last2\"\n");
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    return path;
}

// Opens a window that renders one clip at a time with this FFmpeg, scans the folder and presses
// Render, choosing the output folder.
Mywindow& startRender(Fixture& f, const QString& ffmpeg, const QString& src, const QString& out)
{
    // With one render at a time, the clips after the first are still waiting while the first one
    // runs, which the stop tests count on. Unlike render(), this helper returns without waiting
    // for the run to end.
    f.store({{"FFmpeg", ffmpeg.toStdString()}, {"parallelRenders", "1"}});
    Mywindow& w = f.open();
    scanAndWait(w, {src});
    f.dialogs.folderAnswer = out;
    QTest::mouseClick(f.ui().render, Qt::LeftButton);
    return w;
}

// The day the fixtures' broadcast-wave headers say they were recorded: the tags carry it, not the
// day the file was written.
const QString kRecorded = QStringLiteral("2019-05-12");

} // namespace

class TestRenderWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void audioFiles_data();
    void audioFiles();
    void movieOverBackground();
    void movieOverCameraPicture();
    void splitRecordingRendersOnce();
    void failingClipIsReportedAndTheNextRenders();
    void theListIsKeptAcrossARestart();
    void renderKeepsTheSettingsItStartedWith();
    void testModeRendersFifteenSeconds();
    void debugLog();
    void checksBeforeTheRun();
    void outputFolderThatCannotBeMade();
    void failedReRenderKeepsTheEarlierFile();
    void foreignFilesAreReplacedOnlyWhenAsked();
    void anOutputThatNeverAnswersIsLookedAtOffTheWindow();
    void shortClipsRenderFromTheirChannelsOrStayOut_data();
    void shortClipsRenderFromTheirChannelsOrStayOut();
    void rowMenuAndTheEndOfARun();
    void stopMidClip();
    void stopQuestionHoldsNewStarts_data();
    void stopQuestionHoldsNewStarts();
    void progressIsWholeAtTheLeastSize();
    void pairedSoundPairsThenRenders();
    void eventLoopTurnsDuringARender();
};

// Supplies the rows for audioFiles(), which runs once per row: the codec as the setting stores it,
// and the extension the rendered file should get.
void TestRenderWindow::audioFiles_data()
{
    QTest::addColumn<QString>("codec");
    QTest::addColumn<QString>("extension");
    QTest::newRow("AAC") << "AAC"
                         << ".aac";
    QTest::newRow("MP3") << "MP3"
                         << ".mp3";
}

void TestRenderWindow::audioFiles()
{
    QFETCH(QString, codec);
    QFETCH(QString, extension);
    QTemporaryDir src, out;
    // Two channels lasting two seconds from ten hours on. The tags checked below follow from these
    // numbers: a start of 10:00:00:00 and, at 25 frames a second, a length of 00:00:02:00.
    QVERIFY(media::wavAudio(src.filePath("A001.wav"), 2, kTenHours, 2.0));
    Fixture f;
    f.store({{"acodec", codec.toStdString()}});
    Mywindow& w = f.open();
    scanAndWait(w, {src.path()});
    QCOMPARE(f.names(), QStringList{"A001.wav"});
    render(f, out.path());

    QCOMPARE(f.ui().info->text(), QStringLiteral("all done"));
    QCOMPARE(f.statuses(), QStringList{"done"});
    QVERIFY(f.ui().render->isVisible());
    QVERIFY(f.ui().picksource->isVisible());
    QVERIFY(f.dialogs.warnings.isEmpty());

    const QString file = out.filePath("A001" + extension);
    const auto d = media::probe(file);
    QCOMPARE(tagOf(d, "title"), QStringLiteral("SC=12A TK=3"));
    QCOMPARE(tagOf(d, "album"), QStringLiteral("FR=025.000-ND D=00:00:02:00"));
    QCOMPARE(tagOf(d, "artist"), kRecorded + " TC=10:00:00:00");
    // The two input channels come out mixed down to one, and resampled from 48000 to 32000.
    QCOMPARE(d["streams"][0]["channels"].get<int>(), 1);
    QCOMPARE(d["streams"][0]["sample_rate"].get<std::string>(), std::string("32000"));
    // Encoders pad to whole frames, so the length is not exact. An AAC frame of 1024 samples lasts
    // 32 ms at 32000 Hz, which lets the tolerance cover about three of them.
    QVERIFY2(qAbs(durationOf(d) - 2.0) < 0.1, qPrintable(QString::number(durationOf(d))));

    // Loaded again, the file starts where it was rendered from.
    scanAndWait(w, {file});
    // A table row is text joined with bars; section 0 to 1 keeps the first two fields, the name
    // and the start.
    QCOMPARE(f.table()[0].section('|', 0, 1), "A001" + extension + "|10:00:00:00");
}

void TestRenderWindow::movieOverBackground()
{
    QTemporaryDir src, out;
    QVERIFY(media::wavAudio(src.filePath("B002.wav"), 1, kTenHours, 2.0));
    Fixture f;
    // Only the first input channel is ticked, to match the one-channel recording. The large font
    // gives the pixel count further down enough bright area to find.
    f.store({{"burnIn", true},
             {"fontsize", "96"},
             {"patchlist",
              {true, false, false, false, false, false, false, false, false, false, false, false, false, false, false, false}}});
    Mywindow& w = f.open();
    scanAndWait(w, {src.path()});
    render(f, out.path());
    QCOMPARE(f.ui().info->text(), QStringLiteral("all done"));

    const QString movie = out.filePath("B002.mov");
    const auto d = media::probe(movie);
    QCOMPARE(streamTimecode(d), QStringLiteral("10:00:00:00"));
    QVERIFY(qAbs(durationOf(d) - 2.0) < 0.2);

    // The middle of the picture holds the timecode: bright pixels on the dark still.
    QProcess grab;
    // The crop is 400 by 120 pixels with its corner at 440, 300, so its centre is 640, 360, the
    // middle of a 1280 by 720 picture. Raw gray output is one byte per pixel with no header.
    grab.start(
        QStandardPaths::findExecutable("ffmpeg"),
        {"-v", "error", "-i", movie, "-frames:v", "1", "-vf", "crop=400:120:440:300", "-f", "rawvideo", "-pix_fmt", "gray", "-"});
    QVERIFY(grab.waitForFinished(60000));
    const QByteArray pixels = grab.readAllStandardOutput();
    // One frame of the crop is exactly 48000 bytes. Any other size means that FFmpeg failed or
    // that the frame was not the expected one, and the count below would mean nothing.
    QCOMPARE(pixels.size(), 400 * 120);
    int bright = 0;
    // Plain char may be signed, where a brightness of 200 would read as -56 and never pass 128;
    // the cast to quint8 prevents that.
    for (char p : pixels)
        bright += quint8(p) > 128;
    // 500 of the 48000 pixels is about one percent, enough to tell drawn digits from stray noise
    // without tying the test to a font's exact shape.
    QVERIFY2(bright > 500, qPrintable(QString::number(bright)));
}

void TestRenderWindow::movieOverCameraPicture()
{
    QTemporaryDir src, out;
    QVERIFY(media::ffmpeg(src.filePath("A001C003.mov"), "mov", "01:02:03:04"));
    Fixture f;
    f.store({{"burnIn", true}, {"videoOut", true}, {"videoRes", "original"}});
    Mywindow& w = f.open();
    scanAndWait(w, {src.path()});
    render(f, out.path());
    QCOMPARE(f.ui().info->text(), QStringLiteral("all done"));
    const auto d = media::probe(out.filePath("A001C003.mov"));
    QCOMPARE(streamTimecode(d), QStringLiteral("01:02:03:04"));
    // The loop checks nothing if the file has no video stream, so the flag makes sure that one was
    // found.
    bool video = false;
    for (const auto& stream : d["streams"]) {
        if (stream["codec_type"] == "video") {
            video = true;
            // The width of 64 is the camera clip's own, which the "original" resolution has to
            // keep.
            QCOMPARE(stream["width"].get<int>(), 64);
            QCOMPARE(stream["codec_name"].get<std::string>(), std::string("h264"));
        }
    }
    QVERIFY(video);
}

void TestRenderWindow::splitRecordingRendersOnce()
{
    // Files that differ in the number after the underscore and share a start are parts of one
    // recording. Each pair gives one row and one output, both named after the first part.
    QTemporaryDir src, out;
    QVERIFY(media::wavAudio(src.filePath("T01_1.wav"), 1, kTenHours, 1.0));
    QVERIFY(media::wavAudio(src.filePath("T01_2.wav"), 1, kTenHours, 1.0));
    // 96000 samples are two seconds, hence the start of 10:00:02:00 expected in the second
    // output's tag.
    QVERIFY(media::wavAudio(src.filePath("T02_1.wav"), 1, kTenHours + 96000, 1.0));
    QVERIFY(media::wavAudio(src.filePath("T02_2.wav"), 1, kTenHours + 96000, 1.0));
    Fixture f;
    Mywindow& w = f.open();
    scanAndWait(w, {src.path()});
    QCOMPARE(f.names(), QStringList({"T01_1.wav", "T02_1.wav"}));
    render(f, out.path());
    QCOMPARE(f.ui().info->text(), QStringLiteral("all done"));
    QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList({"T01_1.aac", "T02_1.aac"}));
    QCOMPARE(tagOf(media::probe(out.filePath("T02_1.aac")), "artist"), kRecorded + " TC=10:00:02:00");
}

void TestRenderWindow::failingClipIsReportedAndTheNextRenders()
{
    QTemporaryDir src, out;
    QVERIFY(media::wavAudio(src.filePath("a_bad.wav"), 2, kTenHours, 1.0, "sSCENE=1\r\n", 0x1234));
    QVERIFY(media::wavAudio(src.filePath("b_good.wav"), 2, kTenHours + 48000, 1.0));
    Fixture f;
    Mywindow& w = f.open();
    scanAndWait(w, {src.path()});
    // The title tells the run's progress, readable however narrow the window, and is the
    // list's own again after it.
    const QString listTitle = w.windowTitle();
    QStringList titles;
    connect(&w, &QWidget::windowTitleChanged, this, [&titles](const QString& title) { titles << title; });
    render(f, out.path());
    QVERIFY2(titles.contains(listTitle + " — 2 of 2"), qPrintable(titles.join('\n')));
    QCOMPARE(w.windowTitle(), listTitle);
    QCOMPARE(f.ui().info->text(), QStringLiteral("all done, 1 failed"));
    QVERIFY(QFile::exists(out.filePath("b_good.aac")));
    QCOMPARE(f.dialogs.warnings.size(), 1);
    const QStringList lines = f.dialogs.warnings[0].text.split('\n');
    QCOMPARE(lines[0], QStringLiteral("These clips failed to render:"));
    QVERIFY2(lines[2].startsWith("a_bad.wav: ") && lines[2].size() > 12, qPrintable(lines[2]));
    QVERIFY(f.ui().render->isVisible());

    // Both rows stay, marked; the failure's reason is the status cell's tooltip.
    QCOMPARE(f.names(), QStringList({"a_bad.wav", "b_good.wav"}));
    QCOMPARE(f.statuses(), QStringList({"failed", "done"}));
    const QAbstractItemModel* table = f.ui().tableWidget->model();
    QVERIFY(table->index(0, StatusColumn).data(Qt::ToolTipRole).toString().contains("\n"));
    // And in sight under the table for the current row, not only in the tooltip.
    f.ui().tableWidget->setCurrentIndex(table->index(0, NameColumn));
    const QString details = f.window->findChild<QLabel*>("rowDetails")->text();
    QVERIFY2(details.startsWith("a_bad.wav: failed (") && details.size() > 22, qPrintable(details));
    f.ui().tableWidget->setCurrentIndex(table->index(1, NameColumn));
    QCOMPARE(f.window->findChild<QLabel*>("rowDetails")->text(), QStringLiteral("b_good.wav: done"));
    QVERIFY(!f.window->findChild<QProgressBar*>("runProgress")->isVisible());
    // The filter narrows the rows shown, by status as by name, in any case; cleared, all are back.
    QTest::keyClicks(f.ui().filterEdit, "FAIL");
    QCOMPARE(f.names(), QStringList({"a_bad.wav"}));
    f.ui().filterEdit->clear();
    QTest::keyClicks(f.ui().filterEdit, "good");
    QCOMPARE(f.names(), QStringList({"b_good.wav"}));
    f.ui().filterEdit->clear();
    QCOMPARE(f.names(), QStringList({"a_bad.wav", "b_good.wav"}));

    // Rendering again takes the failed clip alone; "Remove finished" clears the done row.
    QVERIFY(QFile::remove(out.filePath("b_good.aac")));
    render(f, out.path());
    QCOMPARE(f.ui().info->text(), QStringLiteral("all done, 1 failed"));
    QVERIFY(!QFile::exists(out.filePath("b_good.aac")));
    f.ui().actionRemove_finished->trigger();
    QCOMPARE(f.names(), QStringList({"a_bad.wav"}));
    QTRY_COMPARE(f.window->findChild<QLabel*>("listCount")->text(), QStringLiteral("1 clip listed"));
    QCOMPARE(f.ui().info->text(), QStringLiteral("1 finished clip removed (Ctrl+Z puts it back)"));
    // Undo puts the done row back, done, and leaves the failed one as it is.
    f.ui().actionUndo_remove->trigger();
    QCOMPARE(f.names(), QStringList({"a_bad.wav", "b_good.wav"}));
    QCOMPARE(f.statuses(), QStringList({"failed", "done"}));
    QCOMPARE(f.ui().info->text(), QStringLiteral("1 clip put back"));
}

void TestRenderWindow::theListIsKeptAcrossARestart()
{
    // A rendered day, the window closed, one recording moved away since.
    QTemporaryDir src, out;
    QVERIFY(media::wavAudio(src.filePath("A.wav"), 2, kTenHours, 1.0, "sSCENE=7\r\nsTAKE=2\r\n"));
    QVERIFY(media::wavAudio(src.filePath("B.wav"), 2, kTenHours + 48000 * 5, 1.0));
    QVERIFY(media::wavAudio(src.filePath("C.wav"), 2, kTenHours + 48000 * 10, 1.0));
    Fixture f;
    scanAndWait(f.open(), {src.path()});
    render(f, out.path());
    QCOMPARE(f.statuses(), QStringList({"done", "done", "done"}));
    f.window->close();
    QVERIFY(QFile::exists(f.folder() + "/cliplist.json"));
    QVERIFY(QFile::rename(src.filePath("B.wav"), src.filePath("moved.wav")));

    // The next start offers it back, and restores it with what each clip was, the moved file named.
    f.dialogs.answerYes = true;
    Mywindow& again = f.open();
    QTRY_VERIFY(!f.dialogs.questions.isEmpty());
    QVERIFY2(f.dialogs.questions.last().text.startsWith("Restore the list of 3 clips from "),
             qPrintable(f.dialogs.questions.last().text));
    QTRY_COMPARE(f.names(), QStringList({"A.wav", "C.wav"}));
    QCOMPARE(f.statuses(), QStringList({"done", "done"}));
    QCOMPARE(again.todolist.clips().first().scene, QStringLiteral("7"));
    QTRY_VERIFY(!f.dialogs.warnings.isEmpty());
    QCOMPARE(f.dialogs.warnings.last().text,
             QStringLiteral("These files moved or changed since the list was kept and are left out; scan them again:\n\n"
                            "B.wav: moved or removed"));
    // Said no to, nothing is put in the list.
    f.window->close();
    f.dialogs.answerYes = false;
    f.open();
    QTRY_COMPARE(f.dialogs.questions.size(), 2);
    QTest::qWait(50);
    QVERIFY(f.names().isEmpty());
}

void TestRenderWindow::renderKeepsTheSettingsItStartedWith()
{
    QTemporaryDir src, out;
    for (int i = 0; i < 4; ++i)
        QVERIFY(media::wavAudio(src.filePath(QStringLiteral("t%1.wav").arg(i)), 2, kTenHours + i * 48000, 1.0));
    Fixture f;
    f.store({{"acodec", "AAC"}, {"parallelRenders", "1"}});
    Mywindow& w = f.open();
    scanAndWait(w, {src.path()});
    f.dialogs.folderAnswer = out.path();
    QTest::mouseClick(f.ui().render, Qt::LeftButton);
    QVERIFY(w.rendering());
    // The options are locked; the setting changed behind them holds from the next run on.
    QVERIFY(!f.ui().comboBox_audiocodec->isEnabled());
    QVERIFY(!f.action("action24")->isEnabled());
    w.prefs.set(setting::acodec, "MP3");
    QTRY_VERIFY_WITH_TIMEOUT(!w.rendering() && !w.preparingRender(), 120000);
    QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList({"t0.aac", "t1.aac", "t2.aac", "t3.aac"}));
    QVERIFY(f.ui().comboBox_audiocodec->isEnabled());
}

void TestRenderWindow::testModeRendersFifteenSeconds()
{
    QTemporaryDir src, out;
    // The clip has to be longer than the 15-second limit, otherwise the test could not tell a
    // shortened render from a full one.
    QVERIFY(media::wavAudio(src.filePath("long.wav"), 2, kTenHours, 20.0));
    Fixture f;
    f.store({{"testmodus", true}});
    Mywindow& w = f.open();
    scanAndWait(w, {src.path()});
    render(f, out.path());
    QCOMPARE(f.dialogs.warningTexts(), QStringList{"Test modus is on,\nI render just 15 seconds!"});
    const double seconds = durationOf(media::probe(out.filePath("long.aac")));
    QVERIFY2(qAbs(seconds - 15.0) < 0.2, qPrintable(QString::number(seconds)));
}

void TestRenderWindow::debugLog()
{
    QTemporaryDir src, out;
    QVERIFY(media::wavAudio(src.filePath("A001.wav"), 2, kTenHours, 1.0));
    Fixture f;
    f.store({{"debugmode", true}});
    Mywindow& w = f.open();
    scanAndWait(w, {src.path()});
    render(f, out.path());
    QCOMPARE(w.logfile, QDir(out.path()).filePath("QRL_log.txt"));
    QFile log(w.logfile);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    // Pieces of the log in the order they must appear. Each ends where text follows that the test
    // leaves open, such as the full command line after "fullCMD: ".
    const QStringList expected
        = {"FireFF \nVersion:3.2.4\n" + w.prefs.get(setting::FFmpeg) + "\n\ninput: " + src.filePath("A001.wav") + "\n",
           "patch: [0:0][0:0]amix=inputs=2,pan=mono|c0=c0+c1\nffcmd init done. \nfilter-complex added: \n_tmp is now: ",
           "fn_out: " + out.filePath("A001.aac") + "\ngetreelname: \nreelname is: " + kRecorded,
           "_xtraIn:[]\nduration is: 00:00:01:00\ncolorsytem is: 25\nUbits: ",
           "Scene: 12A\ntake: 3\nfullCMD: ",
           "Exitcode: 0 exitstatus 0\n"};
    int at = 0;
    for (const QString& piece : expected) {
        // The search starts behind the previous piece, so a piece found only earlier in the log
        // counts as missing. Text between two pieces is ignored.
        const int found = text.indexOf(piece, at);
        QVERIFY2(found >= 0, qPrintable("missing in order: " + piece));
        at = found + piece.size();
    }

    // Without debug mode nothing is written.
    QTemporaryDir quiet;
    // A second window beside the first, with nothing stored. The check depends on this fixture not
    // seeing the debugmode setting that f holds.
    Fixture g;
    Mywindow& v = g.open();
    scanAndWait(v, {src.path()});
    render(g, quiet.path());
    QVERIFY(!QFile::exists(QDir(quiet.path()).filePath("QRL_log.txt")));
}

void TestRenderWindow::checksBeforeTheRun()
{
    QTemporaryDir src, out;
    QVERIFY(media::wavAudio(src.filePath("day1/A001.wav"), 2, kTenHours, 1.0));
    QVERIFY(media::wavAudio(src.filePath("day2/A001.wav"), 2, kTenHours, 1.0));
    Fixture f;
    Mywindow& w = f.open();
    QTest::mouseClick(f.ui().render, Qt::LeftButton);
    QCOMPARE(f.dialogs.warningTexts(), QStringList{"No clips loaded!"});

    scanAndWait(w, {src.path()});
    QCOMPARE(w.todolist.clips().size(), 2);

    // No output folder yet: Render asks for one, starting in the user's home. Cancelling it
    // does nothing, with no message.
    f.dialogs.folderAnswer.clear();
    QTest::mouseClick(f.ui().render, Qt::LeftButton);
    QCOMPARE(f.dialogs.folderStarts, QStringList{"Select an Output folder.|" + QDir::homePath()});
    QCOMPARE(f.dialogs.warnings.size(), 1);

    // Same name in two folders: nothing starts until subfolders are kept.
    f.dialogs.folderAnswer = out.path();
    QTest::mouseClick(f.ui().render, Qt::LeftButton);
    QVERIFY(f.dialogs.warnings.last().text.contains("Retain subfolders on output"));
    QVERIFY(f.dialogs.warnings.last().text.contains(out.filePath("A001.aac")));
    QVERIFY(!w.rendering());
    QVERIFY(QDir(out.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());

    // No channel ticked.
    w.setPatch(1);
    w.setPatch(2);
    QTest::mouseClick(f.ui().render, Qt::LeftButton);
    QVERIFY(f.dialogs.warnings.last().text.startsWith("No input channel is ticked."));
    w.setPatch(1);

    // IRIG at a rate it cannot carry.
    f.action("action29_97_non_drop")->trigger();
    w.toggleHuntIrig();
    QTest::mouseClick(f.ui().render, Qt::LeftButton);
    QCOMPARE(f.dialogs.warnings.last().text, QStringLiteral("For Irig, switch to a DF fps first!"));
    w.toggleHuntIrig();

    // With subfolders kept, both render, each into its own folder: the one chosen once, which
    // is not asked for again.
    QTest::mouseClick(f.ui().checkBox_retainSub, Qt::LeftButton, {}, QPoint(5, 8));
    render(f, QString());
    QCOMPARE(f.dialogs.folderStarts.size(), 2);
    QCOMPARE(f.ui().info->text(), QStringLiteral("all done"));
    QVERIFY(QFile::exists(out.filePath("day1/A001.aac")));
    QVERIFY(QFile::exists(out.filePath("day2/A001.aac")));
}

void TestRenderWindow::outputFolderThatCannotBeMade()
{
    QTemporaryDir src, out;
    QVERIFY(media::wavAudio(src.filePath("sound/A001.wav"), 2, kTenHours, 1.0));
    QVERIFY(media::wavAudio(src.filePath("sound/A002.wav"), 2, kTenHours + 48000, 1.0));
    // A plain file takes the name of the subfolder that both clips need, so the folder cannot be
    // created.
    QFile blocker(out.filePath("sound"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Fixture f;
    f.store({{"retainSub", true}});
    Mywindow& w = f.open();
    scanAndWait(w, {src.path()});
    render(f, out.path());
    // Two clips need the folder, but the whole list is compared, so the message may appear just
    // once.
    QCOMPARE(f.dialogs.warningTexts(), QStringList{"Creating output folder failed!"});
    QCOMPARE(f.ui().info->text(), QStringLiteral("Creating output folder failed!"));
    QVERIFY(f.ui().render->isVisible());
    QVERIFY(f.ui().picksource->isVisible());
    QCOMPARE(f.names(), QStringList({"A001.wav", "A002.wav"}));

    // The rows stay for another try, which works once the way is clear.
    QVERIFY(QFile::remove(out.filePath("sound")));
    render(f, out.path());
    QCOMPARE(f.ui().info->text(), QStringLiteral("all done"));
    QVERIFY(QFile::exists(out.filePath("sound/A002.aac")));
}

void TestRenderWindow::failedReRenderKeepsTheEarlierFile()
{
    QTemporaryDir src, out;
    QVERIFY(media::wavAudio(src.filePath("A001.wav"), 2, kTenHours, 1.0));
    Fixture f;
    Mywindow& w = f.open();
    scanAndWait(w, {src.path()});
    render(f, out.path());
    QFile good(out.filePath("A001.aac"));
    QVERIFY(good.open(QIODevice::ReadOnly));
    const QByteArray rendered = good.readAll();
    good.close();
    // Guards the comparison further down: two empty or stub files would also be equal.
    QVERIFY(rendered.size() > 1000);

    // The recording is replaced by one FFmpeg cannot decode; its render fails.
    QVERIFY(media::wavAudio(src.filePath("A001.wav"), 2, kTenHours, 1.0, "sSCENE=1\r\n", 0x1234));
    scanAndWait(w, {src.path()});
    render(f, out.path());
    QCOMPARE(f.ui().info->text(), QStringLiteral("all done, 1 failed"));
    QVERIFY(good.open(QIODevice::ReadOnly));
    QCOMPARE(good.readAll(), rendered);
    // Hidden files are listed too, so a temporary file left behind by the failed render would show
    // up here.
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"A001.aac"});
}

void TestRenderWindow::anOutputThatNeverAnswersIsLookedAtOffTheWindow()
{
    // Where the output would go lies a FIFO no one writes to, as a stalled share's file would
    // be: describing it waits, and the window does not.
    QTemporaryDir src, out;
    QVERIFY(media::wavAudio(src.filePath("T1.wav"), 2, kTenHours, 1.0));
    QCOMPARE(::mkfifo(QFile::encodeName(out.filePath("T1.aac")).constData(), 0600), 0);
    Fixture f;
    Mywindow& w = f.open();
    scanAndWait(w, {src.path()});
    f.dialogs.folderAnswer = out.path();
    QTest::mouseClick(f.ui().render, Qt::LeftButton);
    QVERIFY(w.preparingRender());
    QElapsedTimer clock;
    clock.start();
    bool turned = false;
    QTimer::singleShot(50, [&] { turned = true; });
    QTRY_VERIFY_WITH_TIMEOUT(turned, 1000);
    QVERIFY2(clock.elapsed() < 500, qPrintable(QString::number(clock.elapsed())));
    clock.restart();
    QTest::keyClick(&w, Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!w.preparingRender(), 1000);
    QVERIFY(clock.elapsed() < 1000);
    QVERIFY(!w.rendering());
    QCOMPARE(f.ui().info->text(), QStringLiteral("Render cancelled"));
    QVERIFY(f.ui().render->isEnabled());
}

void TestRenderWindow::foreignFilesAreReplacedOnlyWhenAsked()
{
    // A recorder's own MP3 beside its WAV, where the render would write.
    QTemporaryDir src;
    QVERIFY(media::wavAudio(src.filePath("T1.wav"), 2, kTenHours, 1.0));
    QVERIFY(media::wavAudio(src.filePath("T2.wav"), 2, kTenHours + 48000 * 5, 1.0));
    QVERIFY(media::ffmpeg(src.filePath("T1.mp3"), "audio"));
    QFile recording(src.filePath("T1.mp3"));
    QVERIFY(recording.open(QIODevice::ReadOnly));
    const QByteArray original = recording.readAll();
    recording.close();

    Fixture f;
    f.store({{"acodec", "MP3"}});
    Mywindow& w = f.open();
    scanAndWait(w, {src.filePath("T1.wav"), src.filePath("T2.wav")});
    // No: the file stays and its clip is skipped, as chosen, with the reason; the other renders.
    f.dialogs.answerYes = false;
    render(f, src.path());
    QVERIFY2(f.dialogs.questions.size() == 1, qPrintable(f.dialogs.warningTexts().join("\n")));
    QVERIFY(f.dialogs.questions[0].text.contains(src.filePath("T1.mp3")));
    QCOMPARE(f.ui().info->text(), QStringLiteral("all done, 1 skipped"));
    QCOMPARE(f.statuses(), QStringList({"skipped", "done"}));
    QVERIFY(f.ui()
                .tableWidget->model()
                ->index(0, StatusColumn)
                .data(Qt::ToolTipRole)
                .toString()
                .contains("T1.mp3 exists and was not made by Tollamere"));
    QVERIFY2(f.dialogs.warnings.isEmpty(), qPrintable(f.dialogs.warningTexts().join("\n")));
    QVERIFY(recording.open(QIODevice::ReadOnly));
    QCOMPARE(recording.readAll(), original);
    recording.close();
    QVERIFY(QFile::exists(src.filePath("T2.mp3")));

    // Yes: replaced; and a file Tollamere made is replaced without a question.
    f.dialogs.answerYes = true;
    scanAndWait(w, {src.filePath("T1.wav")});
    render(f, src.path());
    QVERIFY2(f.dialogs.questions.size() == 2, qPrintable(f.dialogs.warningTexts().join("\n")));
    QCOMPARE(tagOf(media::probe(src.filePath("T1.mp3")), "artist"), kRecorded + " TC=10:00:00:00");
    scanAndWait(w, {src.filePath("T1.wav")});
    render(f, src.path());
    QCOMPARE(f.dialogs.questions.size(), 2);
    QCOMPARE(f.ui().info->text(), QStringLiteral("all done"));
}

void TestRenderWindow::shortClipsRenderFromTheirChannelsOrStayOut_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("statuses");
    QTest::addColumn<QString>("info");
    QTest::newRow("from the channels they have") << 0 << QStringList({"done", "done", "done"}) << "all done";
    QTest::newRow("left out") << 1 << QStringList({"skipped", "done", "skipped"}) << "all done, 2 skipped";
    QTest::newRow("cancelled") << 2 << QStringList({"waiting", "waiting", "waiting"}) << "";
}

void TestRenderWindow::shortClipsRenderFromTheirChannelsOrStayOut()
{
    QFETCH(int, answer);
    QFETCH(QStringList, statuses);
    QFETCH(QString, info);
    // Channels 1 and 2 ticked (as a fresh window has them); two of the three clips are mono.
    QTemporaryDir src, out;
    QVERIFY(media::wavAudio(src.filePath("A.wav"), 1, kTenHours, 1.0));
    QVERIFY(media::wavAudio(src.filePath("B.wav"), 2, kTenHours + 48000 * 5, 1.0));
    QVERIFY(media::wavAudio(src.filePath("C.wav"), 1, kTenHours + 48000 * 10, 1.0));
    Fixture f;
    Mywindow& w = f.open();
    scanAndWait(w, {src.path()});
    QVERIFY(f.ui().checkBox_ch_1->isChecked() && f.ui().checkBox_ch_2->isChecked());
    f.dialogs.chooseAnswer = answer;
    f.dialogs.folderAnswer = out.path();
    QTest::mouseClick(f.ui().render, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!w.rendering() && !w.preparingRender(), 120000);
    // The message stays, with a choice instead of a dead end.
    QCOMPARE(f.dialogs.choices.size(), 1);
    QVERIFY(f.dialogs.choices[0].text.startsWith(
        "You have patched channel 2.\nThese clips have fewer audio channels than the ticked ones:\n"));
    QVERIFY(f.dialogs.choices[0].text.endsWith("\nA.wav\nC.wav"));
    QCOMPARE(f.dialogs.choices[0].answers, QStringList({"Render them from their channels", "Leave them out", "Cancel"}));
    QCOMPARE(f.statuses(), statuses);
    if (!info.isEmpty())
        QCOMPARE(f.ui().info->text(), info);
    QCOMPARE(QFile::exists(out.filePath("A.aac")), answer == 0);
    QCOMPARE(QFile::exists(out.filePath("B.aac")), answer != 2);
    // Their mix is named at the end.
    if (answer != 0)
        return;
    QCOMPARE(f.dialogs.warningTexts(),
             QStringList({"These clips were rendered from the channels they have:\n\nA.wav: channel 1\nC.wav: channel 1"}));
    // Rendered again the same way, the same clips are not named again.
    QTest::mouseClick(f.ui().render, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!w.rendering() && !w.preparingRender(), 120000);
    QCOMPARE(f.dialogs.choices.size(), 2);
    QCOMPARE(f.statuses(), statuses);
    QCOMPARE(f.dialogs.warningTexts().size(), 1);
}

void TestRenderWindow::rowMenuAndTheEndOfARun()
{
    QTemporaryDir src, out;
    QVERIFY(media::wavAudio(src.filePath("A.wav"), 2, kTenHours, 1.0));
    QVERIFY(media::wavAudio(src.filePath("B.wav"), 2, kTenHours + 48000 * 5, 1.0));
    QVERIFY(media::wavAudio(src.filePath("C.wav"), 2, kTenHours + 48000 * 10, 1.0));
    Fixture f;
    Mywindow& w = f.open();
    // Every run counts as long here, so its end is notified.
    w.notifyAfterMs = 0;
    scanAndWait(w, {src.path()});
    auto* openOutput = w.findChild<QPushButton*>("openOutput");
    QVERIFY(!openOutput->isVisible());
    render(f, out.path());
    QCOMPARE(f.statuses(), QStringList({"done", "done", "done"}));
    QCOMPARE(f.dialogs.notices, QStringList{"Render finished|3 of 3 clips rendered: all done"});
    // The summary leads to what was made.
    QVERIFY(openOutput->isVisible());
    QTest::mouseClick(openOutput, Qt::LeftButton);
    QCOMPARE(f.dialogs.opened.last(), out.path());

    // Right click on a row: render that clip alone, again.
    QTableView* table = f.ui().tableWidget;
    table->selectRow(1);
    const QDateTime before = QFileInfo(out.filePath("B.aac")).lastModified();
    const QDateTime other = QFileInfo(out.filePath("A.aac")).lastModified();
    QTest::qWait(1100);
    auto menu = w.rowMenu();
    menu->findChild<QAction*>("rowRender")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!w.rendering() && !w.preparingRender(), 60000);
    QVERIFY(QFileInfo(out.filePath("B.aac")).lastModified() > before);
    QCOMPARE(QFileInfo(out.filePath("A.aac")).lastModified(), other);
    QCOMPARE(f.dialogs.notices.last(), QStringLiteral("Render finished|1 of 1 clips rendered: all done"));
    // The folders of the selected row's output and source, and its removal.
    menu = w.rowMenu();
    menu->findChild<QAction*>("rowOpenOutput")->trigger();
    QCOMPARE(f.dialogs.opened.last(), out.path());
    menu->findChild<QAction*>("rowShowSource")->trigger();
    QCOMPARE(f.dialogs.opened.last(), src.path());
    // A double click plays the clip; the header's menu hides a column and shows it again.
    const QRect cell = table->visualRect(table->model()->index(1, NameColumn));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(f.dialogs.opened.last(), src.filePath("B.wav"));
    auto columns = w.columnMenu();
    QVERIFY(!columns->findChild<QAction*>(QStringLiteral("column%1").arg(SoundColumn)));
    QAction* path = columns->findChild<QAction*>(QStringLiteral("column%1").arg(PathColumn));
    QVERIFY(path && path->isChecked());
    path->trigger();
    QVERIFY(table->isColumnHidden(PathColumn));
    w.columnMenu()->findChild<QAction*>(QStringLiteral("column%1").arg(PathColumn))->trigger();
    QVERIFY(!table->isColumnHidden(PathColumn));
    menu->findChild<QAction*>("rowRemove")->trigger();
    QCOMPARE(f.names(), QStringList({"A.wav", "C.wav"}));
}

void TestRenderWindow::stopMidClip()
{
    QTemporaryDir src, out, tools;
    QVERIFY(media::wavAudio(src.filePath("A001.wav"), 2, kTenHours, 1.0));
    QVERIFY(media::wavAudio(src.filePath("A002.wav"), 2, kTenHours + 48000, 1.0));
    // An FFmpeg that writes part of its output and then takes its time.
    const QString ffmpeg = tools.filePath("ffmpeg");
    QFile script(ffmpeg);
    QVERIFY(script.open(QIODevice::WriteOnly));
    // The loop shifts the arguments along, so last2 ends as the last but one: for x y z it holds
    // y. The window's command line has the output path in that place, and a change there has to be
    // followed here. With exec, sleep takes over the shell's process, so killing that process
    // leaves no child running.
    script.write("#!/bin/sh\nfor a; do last2=\"$last1\"; last1=\"$a\"; done\necho partial > \"$last2\"\nexec sleep 30\n");
    // Closing writes out the buffer and lets go of the file; Linux refuses to run a file that is
    // still open for writing.
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    Fixture f;
    Mywindow& w = startRender(f, ffmpeg, src.path(), out.path());
    QVERIFY(w.rendering());
    QCOMPARE(f.ui().render->text(), QStringLiteral("Stop"));
    // Waits until the partial output exists, hidden or not, so that the stop really falls in the
    // middle of a clip.
    QTRY_COMPARE_WITH_TIMEOUT(QDir(out.path()).entryList(QDir::Files | QDir::Hidden).size(), 1, 20000);

    // Escape asks too; answered no, the run goes on.
    f.dialogs.answerYes = false;
    QTest::keyClick(w.windowHandle(), Qt::Key_Escape);
    QCOMPARE(f.dialogs.questions.size(), 1);
    QVERIFY(w.rendering());

    f.dialogs.answerYes = true;
    QTest::mouseClick(f.ui().render, Qt::LeftButton);
    QCOMPARE(f.dialogs.questions.size(), 2);
    // Checked right after the click with no waiting: once the question is answered yes, the run
    // has to be over before the click returns.
    QVERIFY(!w.rendering());
    QCOMPARE(f.ui().info->text(), QStringLiteral("stopped, 0 of 2 clips rendered"));
    QCOMPARE(f.ui().render->text(), QStringLiteral("Render"));
    QVERIFY(f.ui().picksource->isVisible());
    QCOMPARE(f.names(), QStringList({"A001.wav", "A002.wav"}));
    // The partial file has to be gone, under whatever name it was being written.
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TestRenderWindow::stopQuestionHoldsNewStarts_data()
{
    QTest::addColumn<bool>("quitting");
    QTest::newRow("Stop (Escape)") << false;
    QTest::newRow("Quit") << true;
}

void TestRenderWindow::stopQuestionHoldsNewStarts()
{
    QFETCH(bool, quitting);
    QTemporaryDir src, out, tools;
    for (int i = 0; i < 3; ++i)
        QVERIFY(media::wavAudio(src.filePath(QStringLiteral("A%1.wav").arg(i)), 2, kTenHours + i * 48000, 1.0));
    const QString ffmpeg = countingFFmpeg(tools.path());
    QVERIFY(!ffmpeg.isEmpty());
    const auto starts = [&] {
        QFile file(tools.filePath("starts"));
        return file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') : 0;
    };
    Fixture f;
    Mywindow& w = startRender(f, ffmpeg, src.path(), out.path());
    QTRY_COMPARE_WITH_TIMEOUT(starts(), 1, 20000);

    // What would change the run's result is locked; the pick button stays in its place.
    for (QWidget* option : std::initializer_list<QWidget*>{f.ui().checkBox_gain, f.ui().comboBox_audiocodec,
                                                           f.ui().horizontalSlider_fontsize, f.ui().picksource})
        QVERIFY2(!option->isEnabled(), qPrintable(option->objectName()));
    QVERIFY(f.ui().picksource->isVisible());
    QVERIFY(!f.ui().action25->isEnabled());
    QVERIFY(!f.ui().actionRemove_finished->isEnabled());

    // While the question is open the first clip ends and nothing new starts; answered no, the
    // run goes on with the rest.
    int startsWhileAsked = -1;
    QStringList statusesWhileAsked;
    f.dialogs.answerYes = false;
    f.dialogs.onAsk = [&] {
        QTest::qWait(2500);
        startsWhileAsked = starts();
        statusesWhileAsked = f.statuses();
    };
    QVERIFY(QTest::qWaitForWindowActive(&w));
    if (quitting)
        w.close();
    else
        QTest::keyClick(w.windowHandle(), Qt::Key_Escape);
    QCOMPARE(startsWhileAsked, 1);
    QCOMPARE(statusesWhileAsked, QStringList({"done", "waiting", "waiting"}));
    QCOMPARE(f.dialogs.questions.value(0).text, QString::fromLatin1(quitting ? kQuitDuringRun : kStopRun));
    QTRY_VERIFY_WITH_TIMEOUT(!w.rendering() && !w.preparingRender(), 30000);
    QCOMPARE(starts(), 3);
    QCOMPARE(f.statuses(), QStringList({"done", "done", "done"}));
    QCOMPARE(f.ui().info->text(), QStringLiteral("all done"));
}

void TestRenderWindow::progressIsWholeAtTheLeastSize()
{
    // Also run at scale 2 (a CTest entry of its own): logical sizes then halve the screen.
    QTemporaryDir src, out, tools;
    for (int i = 0; i < 3; ++i)
        QVERIFY(media::wavAudio(src.filePath(QStringLiteral("A%1.wav").arg(i)), 2, kTenHours + i * 48000, 1.0));
    Fixture f;
    Mywindow& w = startRender(f, countingFFmpeg(tools.path()), src.path(), out.path());
    w.resize(w.minimumSizeHint());
    auto* text = w.findChild<QLabel*>("runProgressText");
    // Once a clip is done the line is at its longest: the clip, the count and the time left.
    QTRY_VERIFY_WITH_TIMEOUT(text->text().contains("left"), 20000);
    QCoreApplication::processEvents();
    QVERIFY(text->isVisible());
    QVERIFY(w.findChild<QProgressBar*>("runProgress")->isVisible());
    QVERIFY2(text->width() >= text->fontMetrics().horizontalAdvance(text->text()),
             qPrintable(QStringLiteral("%1: %2 px").arg(text->text()).arg(text->width())));
    QVERIFY(w.statusBar()->rect().contains(text->geometry()));
    QCOMPARE(w.size(), w.minimumSizeHint());
    QTRY_VERIFY_WITH_TIMEOUT(!w.rendering(), 30000);
}

void TestRenderWindow::pairedSoundPairsThenRenders()
{
    QTemporaryDir root, out;
    QVERIFY(syncshoot::make(root.path()));
    Fixture f;
    Mywindow& w = f.open();
    // Setup > Use paired sound for camera clips, on a list not yet paired: Render pairs it first.
    f.ui().actionUse_paired_sound->trigger();
    QVERIFY(w.prefs.get(setting::pairedSound));
    scanAndWait(w,
                {root.filePath("camera/A001.mov"), root.filePath("camera/S001.mov"), root.filePath("sound/T1.WAV"),
                 root.filePath("sound/day2/T3.WAV")});
    f.dialogs.folderAnswer = out.path();
    QTest::mouseClick(f.ui().render, Qt::LeftButton);
    QVERIFY(w.pairing());
    QTRY_VERIFY_WITH_TIMEOUT(w.rendering() || !f.dialogs.warnings.isEmpty(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!w.rendering() && !w.preparingRender(), 120000);
    QCOMPARE(f.ui().info->text(), QStringLiteral("all done"));
    QVERIFY(!f.ui().tableWidget->isColumnHidden(SoundColumn));
    // The camera clip's file is the recording's, tagged with the camera's start and the take.
    const auto d = media::probe(out.filePath("A001.aac"));
    QVERIFY2(tagOf(d, "artist").endsWith(" TC=10:00:05:00"), qPrintable(tagOf(d, "artist")));
    QCOMPARE(tagOf(d, "title"), QStringLiteral("SC=4 TK=2"));
    QVERIFY(f.dialogs.warnings.isEmpty());
}

void TestRenderWindow::eventLoopTurnsDuringARender()
{
    QTemporaryDir src, out;
    for (int i = 0; i < 3; ++i)
        QVERIFY(media::wavAudio(src.filePath(QStringLiteral("A%1.wav").arg(i)), 2, kTenHours + i * 480000, 3.0));
    Fixture f;
    Mywindow& w = f.open();
    scanAndWait(w, {src.path()});
    // Made before the render so that it covers the whole run, and stopped before its numbers are
    // read.
    LoopWatch watch;
    render(f, out.path());
    watch.tick.stop();
    QCOMPARE(f.ui().info->text(), QStringLiteral("all done"));
    // A render that blocked the event loop would leave no turns to count. The longest gap is only
    // printed, not limited, because it depends on the speed and load of the machine.
    QVERIFY(watch.turns > 0);
    qInfo("longest gap between event-loop turns during the render: %lld ms over %d turns", watch.longest, watch.turns);
}

// Supplies main() with the application object that widgets need. The .moc include has to follow
// because the Q_OBJECT class is declared in a source file, and its generated code needs the full
// class above it.
QTEST_MAIN(TestRenderWindow)
#include "tst_renderwindow.moc"
