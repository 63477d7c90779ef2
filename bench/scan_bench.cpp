// How much a scan of many small WAV files costs beyond reading their headers: the window's scan
// (collect, analyse, grow the table row by row, order, group, final display) against GetClip
// alone over the same files; and the longest the window's event loop waited meanwhile, and then
// while the window renders 40 recordings of two seconds with FFmpeg.
#include "app/mywindow.h"
#include "cliplist/sourcecollect.h"
#include "clips/getclip.h"
#include "recorderfiles.h"
#include "scripteddialogs.h"
#include "wavfixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>
#include <cstdio>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 3000;

    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    QTemporaryDir dir;
    if (!writeRecorderFiles(dir.path(), count, 1))
        return 1;

    QElapsedTimer timer;
    timer.start();
    const QStringList paths = collectSources({dir.path()}, true, currentPlatform()).paths;
    for (const QString& path : paths) {
        if (!GetClip(currentPlatform(), QString(), path))
            return 1;
    }
    const qint64 headersMs = timer.elapsed();

    const AppContext ctx = AppContext::forRunningProgram();
    ScriptedDialogs dialogs;
    Mywindow window(ctx, &dialogs);
    window.prefs.say = [](const QString&) {};
    window.show();
    // A timer that ticks every 5 ms notes the longest time between two turns of the loop.
    QElapsedTimer loopClock;
    QTimer tick;
    qint64 lastTurn = 0;
    qint64 longestGap = 0;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longestGap = qMax(longestGap, loopClock.elapsed() - lastTurn);
        lastTurn = loopClock.elapsed();
    });
    timer.restart();
    loopClock.start();
    tick.start(5);
    QObject::connect(&window.todolist, &QAbstractItemModel::modelReset, &app, [&] {
        if (!window.scanning())
            app.quit();
    });
    window.getfiles({dir.path()});
    app.exec();
    tick.stop();
    const qint64 scanMs = timer.elapsed();

    const int rows = window.findChild<QTableView*>(QStringLiteral("tableWidget"))->model()->rowCount();
    std::printf("files: %d\nrows shown: %d (clips listed: %d)\nheaders alone: %lld ms\nwindow scan: %lld ms\n"
                "scan beyond headers: %lld ms\nlongest event-loop gap: %lld ms\n",
                count, rows, int(window.todolist.clips().size()), headersMs, scanMs, scanMs - headersMs, longestGap);
    if (rows != count || window.todolist.clips().size() != count)
        return 1;

    // 40 recordings of two seconds of tone, rendered to AAC as a user would.
    QTemporaryDir shoot, out;
    QByteArray pcm;
    for (int i = 0; i < 96000; ++i)
        pcm += wav::u16(quint16(qint16(8000 * std::sin(2 * M_PI * 440.0 * i / 48000.0)))).repeated(2);
    for (int i = 0; i < 40; ++i) {
        const QByteArray file
            = wav::file(wav::fmt(2, 48000, 16) + wav::bext("sSPEED=025.000-ND\r\n", quint64(i) * 96000) + wav::data(pcm));
        if (!wav::write(shoot.filePath(QStringLiteral("R%1.wav").arg(i, 2, 10, QLatin1Char('0'))), file))
            return 1;
    }
    window.prefs.set(setting::FFmpeg, QStandardPaths::findExecutable(QStringLiteral("ffmpeg")));
    window.prefs.set(setting::FFprobe, QStandardPaths::findExecutable(QStringLiteral("ffprobe")));
    QObject::disconnect(&window.todolist, nullptr, &app, nullptr);
    window.getfiles({shoot.path()});
    while (window.scanning())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    dialogs.folderAnswer = out.path();
    timer.restart();
    lastTurn = loopClock.elapsed();
    longestGap = 0;
    tick.start(5);
    QTimer::singleShot(0, &window, &Mywindow::render_the_stuff);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (timer.elapsed() > 1000 && !window.rendering())
            app.quit();
    });
    poll.start(50);
    app.exec();
    tick.stop();
    const int rendered = QDir(out.path()).entryList({QStringLiteral("*.aac")}, QDir::Files).size();
    for (const QString& warning : dialogs.warningTexts())
        std::printf("warning: %s\n", qPrintable(warning));
    std::printf("clips rendered: %d\nrender: %lld ms\nlongest event-loop gap while rendering: %lld ms\n", rendered,
                timer.elapsed(), longestGap);
    return rendered == 40 ? 0 : 1;
}
