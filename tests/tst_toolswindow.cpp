/*
 * Checks how the main window finds FFmpeg and FFprobe: by itself after startup, through the menu
 * action that picks a program, and in the small window that shows download progress. A window test
 * first stores the two paths in a Fixture and then opens the window on them. The dialogs the
 * window would show end up as lists in f.dialogs, which also supplies the answer to the file
 * dialog. Outcomes arrive through the event loop, so the tests wait for a state or a message count
 * before they compare.
 */
#include "app/downloadinfo.h"
#include "tools/toolcheck.h"
#include "windowfixture.h"

#include <QLabel>

namespace {

// Writes an executable shell script that prints stderrText to standard error, and returns its
// path. The text is printf's format inside single quotes, so callers write \\n to have printf make
// the newline, and a quote or percent sign in it would change the script.
QString writeProgram(const QString& path, const QByteArray& stderrText)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write("#!/bin/sh\nprintf '" + stderrText + "' >&2\n");
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

} // namespace

class TestToolsWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void startupCheckQuietWhenBothWork();
    void startupCheckAsksWhenOneIsMissing();
    void pickFFmpeg();
    void downloadWindowForm();
};

void TestToolsWindow::startupCheckQuietWhenBothWork()
{
    Fixture f;
    f.store({{"FFmpeg", QStandardPaths::findExecutable("ffmpeg").toStdString()},
             {"FFprobe", QStandardPaths::findExecutable("ffprobe").toStdString()}});
    // findff can still be null just after open(), so the wait tests the pointer before it asks
    // whether the check is done.
    Mywindow& w = f.open();
    // The check runs from a timer 600 ms after the window was built, and then through the event loop.
    QTRY_VERIFY_WITH_TIMEOUT(w.findff != nullptr && !w.findff->checking(), 10000);
    QVERIFY(f.dialogs.questions.isEmpty());
    QVERIFY(f.dialogs.warnings.isEmpty());
}

void TestToolsWindow::startupCheckAsksWhenOneIsMissing()
{
    Fixture f;
    QTemporaryDir dir;
    // The FFprobe path points into an empty temporary folder, so one program is missing while the
    // other is found.
    f.store(
        {{"FFmpeg", QStandardPaths::findExecutable("ffmpeg").toStdString()}, {"FFprobe", dir.filePath("ffprobe").toStdString()}});
    Mywindow& w = f.open();
    QTRY_VERIFY_WITH_TIMEOUT(w.findff != nullptr && !w.findff->checking(), 10000);
    QCOMPARE(f.dialogs.questions.size(), 1);
    QCOMPARE(f.dialogs.questions[0].title, QStringLiteral("Warning"));
    QCOMPARE(f.dialogs.questions[0].text,
             QStringLiteral("FFmpeg and/or FFprobe could not be found\nShall I download and install it?\n"
                            "(Nothing will work without it!)\nIt might take a while,\nbut I'll warn you when it's done.)"));
    QVERIFY(f.dialogs.questions[0].yesIsDefault);
    // Answered No: nothing changes.
    QCOMPARE(w.prefs.get(setting::FFprobe), dir.filePath("ffprobe"));
    QVERIFY(f.dialogs.warnings.isEmpty());
}

void TestToolsWindow::pickFFmpeg()
{
    QTemporaryDir dir;
    // The folder "good" holds both programs and "lonely" only ffmpeg, which decides below whether
    // a pick brings FFprobe along.
    const QString ffmpeg = writeProgram(dir.filePath("good/ffmpeg"), "ffmpeg version 1\\nHyper fast Audio and Video encoder\\n");
    writeProgram(dir.filePath("good/FFprobe"), "ffprobe version 1\\nSimple multimedia streams analyzer\\n");
    const QString lonely
        = writeProgram(dir.filePath("lonely/ffmpeg"), "ffmpeg version 1\\nHyper fast Audio and Video encoder\\n");
    Fixture f;
    f.store({{"FFmpeg", "/opt/old/ffmpeg"}, {"FFprobe", "/opt/old/FFprobe"}});
    Mywindow& w = f.open();

    // An empty answer is a cancelled dialog: the stored path stays and no message appears. The
    // recorded string joins title, start folder and filter, the folder being that of the stored
    // /opt/old/ffmpeg.
    f.dialogs.fileAnswer.clear();
    f.ui().actionPick_FFmpeg->trigger();
    QCOMPARE(f.dialogs.fileDialogs, QStringList{"Pick FFmpeg:|/opt/old|FFmpeg (ffmpeg)"});
    QCOMPARE(w.prefs.get(setting::FFmpeg), QStringLiteral("/opt/old/ffmpeg"));
    QVERIFY(f.dialogs.warnings.isEmpty());

    f.dialogs.fileAnswer = ffmpeg;
    f.ui().actionPick_FFmpeg->trigger();
    // Warnings pile up over the test, one for each pick that returns a file, so waiting for 1, 2
    // and then 3 ties each message to its own pick.
    QTRY_COMPARE_WITH_TIMEOUT(f.dialogs.warnings.size(), 1, 20000);
    QCOMPARE(w.prefs.get(setting::FFmpeg), ffmpeg);
    QCOMPARE(w.prefs.get(setting::FFprobe), dir.filePath("good/FFprobe"));
    QCOMPARE(f.dialogs.warnings.last().text, QStringLiteral("Ok, seems to work!"));
    QCOMPARE(f.dialogs.warnings.last().title, QStringLiteral("happy happy joy joy"));

    // FFmpeg alone: stored, FFprobe kept, and the not-found message.
    f.dialogs.fileAnswer = lonely;
    f.ui().actionPick_FFmpeg->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(f.dialogs.warnings.size(), 2, 20000);
    QCOMPARE(f.dialogs.fileDialogs.last(), "Pick FFmpeg:|" + dir.filePath("good") + "|FFmpeg (ffmpeg)");
    QCOMPARE(w.prefs.get(setting::FFmpeg), lonely);
    QCOMPARE(w.prefs.get(setting::FFprobe), dir.filePath("good/FFprobe"));
    QCOMPARE(f.dialogs.warnings.last().text,
             QStringLiteral("FFmpeg / FFprobe could not be found!<br>See the manual about installing it."));

    // A text file is no FFmpeg.
    const QString text = dir.filePath("notes.txt");
    QFile(text).open(QIODevice::WriteOnly);
    f.dialogs.fileAnswer = text;
    f.ui().actionPick_FFmpeg->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(f.dialogs.warnings.size(), 3, 20000);
    QCOMPARE(w.prefs.get(setting::FFmpeg), lonely);
}

void TestToolsWindow::downloadWindowForm()
{
    downloadinfo dialog;
    QCOMPARE(dialog.size(), QSize(324, 89));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Download info"));
    auto* label = dialog.findChild<QLabel*>("label_info");
    // QVERIFY leaves the test when the label is not found, before the pointer is used. The label
    // is looked up by object name, so renaming it in the form fails here.
    QVERIFY(label);
    QCOMPARE(label->geometry(), QRect(20, 30, 281, 21));
    QCOMPARE(label->text(), QStringLiteral("downloading"));
    dialog.showpercentage("downloading FFmpeg: 42%");
    QCOMPARE(label->text(), QStringLiteral("downloading FFmpeg: 42%"));
}

QTEST_MAIN(TestToolsWindow)
#include "tst_toolswindow.moc"
