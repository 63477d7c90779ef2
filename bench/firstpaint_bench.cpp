// How soon a long list is on the screen: the window started with 3,000 recorder files (by
// default) on its command line, from the process's start to its table's last paint once the
// scan ended, against a bare Qt table of the same names. Each round starts a fresh process of
// this program for each side, alternately; CPU time of the process and wall time to its exit are
// reported as min and median, beside the paint time each process reports itself.
// Usage: firstpaint_bench [FILES [ROUNDS]]. Offscreen unless QT_QPA_PLATFORM says otherwise.
#include "app/mywindow.h"
#include "app/theme.h"
#include "benchcost.h"
#include "recorderfiles.h"
#include "scripteddialogs.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

QElapsedTimer sinceStart;

// Notes the time of every paint of a table's rows; once nothing has been painted for half a
// second after `ready`, prints the last and quits.
class LastPaint : public QObject {
public:
    explicit LastPaint(QWidget* viewport) { viewport->installEventFilter(this); }
    void ready()
    {
        ready_ = true;
        quiet_.setSingleShot(true);
        QObject::connect(&quiet_, &QTimer::timeout, [this] {
            std::printf("%lld\n", last_);
            QCoreApplication::quit();
        });
        quiet_.start(500);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            last_ = sinceStart.elapsed();
            if (ready_)
                quiet_.start(500);
        }
        return false;
    }

private:
    bool ready_ = false;
    qint64 last_ = -1;
    QTimer quiet_;
};

QStringList filesIn(const QString& dir)
{
    QStringList files;
    for (const QString& name : QDir(dir).entryList(QDir::Files, QDir::Name))
        files << QDir(dir).filePath(name);
    return files;
}

int showWindow(QApplication& app, const QStringList& files)
{
    const AppContext ctx = AppContext::forRunningProgram();
    loadThemePack(ctx);
    applyStyleSheet(app, ctx);
    ScriptedDialogs dialogs;
    Mywindow window(ctx, &dialogs);
    window.prefs.say = [](const QString&) {};
    LastPaint paints(window.findChild<QTableView*>(QStringLiteral("tableWidget"))->viewport());
    const qint64 made = sinceStart.elapsed();
    window.show();
    QObject::connect(&window.todolist, &QAbstractItemModel::modelReset, &app, [&] {
        if (!window.scanning()) {
            std::fprintf(stderr, "window made at %lld ms, scan ended at %lld ms\n", made, sinceStart.elapsed());
            paints.ready();
        }
    });
    QTimer::singleShot(0, &window, [&window, files] { window.getfiles(files); });
    app.exec();
    return window.todolist.clips().size() == files.size() ? 0 : 1;
}

int showBareTable(QApplication& app, const QStringList& files)
{
    QStandardItemModel model(files.size(), 2);
    for (int row = 0; row < files.size(); ++row) {
        model.setItem(row, 0, new QStandardItem(QFileInfo(files[row]).fileName()));
        model.setItem(row, 1, new QStandardItem(files[row]));
    }
    QTableView table;
    table.setModel(&model);
    table.resize(1000, 700);
    LastPaint paints(table.viewport());
    table.show();
    paints.ready();
    return app.exec();
}

// One round of one side in a process of its own: its CPU and wall time, and the paint time it
// printed.
double runSide(const QString& side, const QString& dir, const QString& home, Cost& cost)
{
    double paintMs = -1;
    cost.measure([&] {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), home);
        if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {side, dir});
        if (!child.waitForFinished(120000) || child.exitCode() != 0)
            return false;
        paintMs = child.readAllStandardOutput().trimmed().toDouble();
        return paintMs >= 0;
    });
    return paintMs;
}

} // namespace

int main(int argc, char** argv)
{
    sinceStart.start();
    if (argc == 3 && (qstrcmp(argv[1], "window") == 0 || qstrcmp(argv[1], "bare") == 0)) {
        QApplication app(argc, argv);
        const QStringList files = filesIn(QString::fromLocal8Bit(argv[2]));
        return qstrcmp(argv[1], "window") == 0 ? showWindow(app, files) : showBareTable(app, files);
    }
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 3000;
    const int rounds = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 5;
    QTemporaryDir dir, home;
    if (!writeRecorderFiles(dir.path(), count, 2))
        return 1;
    Cost window, bare;
    std::vector<double> windowPaint, barePaint;
    for (int round = 0; round < rounds; ++round) {
        windowPaint.push_back(runSide(QStringLiteral("window"), dir.path(), home.path(), window));
        barePaint.push_back(runSide(QStringLiteral("bare"), dir.path(), home.path(), bare));
    }
    std::printf("%d files, %d alternating rounds\n", count, rounds);
    std::printf("window: last paint min %.0f ms, median %.0f ms\n", minOf(windowPaint), medianOf(windowPaint));
    std::printf("bare table: last paint min %.0f ms, median %.0f ms\n", minOf(barePaint), medianOf(barePaint));
    report("window (whole process)", window);
    report("bare table (whole process)", bare);
    std::printf("ratio of last-paint medians: %.2f\n", medianOf(windowPaint) / medianOf(barePaint));
    return 0;
}
