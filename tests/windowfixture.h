#pragma once

#include "app/mywindow.h"
#include "scripteddialogs.h"
#include "slowffmpeg.h"
#include "ui_mainwindow.h"

#include <QtTest>

#include <csignal>

// A private settings folder, optionally holding a preferences.json, and a window over it.
namespace {

using Record = Prefs::Record;

// Notes the longest wait between two turns of the event loop while it runs: a timer that ticks
// every 5 ms for as long as the loop lets it.
struct LoopWatch {
    QElapsedTimer clock;
    QTimer tick;
    qint64 last = 0;
    qint64 longest = 0;
    int turns = 0;

    LoopWatch()
    {
        QObject::connect(&tick, &QTimer::timeout, [this] {
            const qint64 now = clock.elapsed();
            longest = qMax(longest, now - last);
            last = now;
            ++turns;
        });
        clock.start();
        tick.start(5);
    }
};

// Waits for the window's scan to end.
inline void waitForScan(Mywindow& w) { QTRY_VERIFY_WITH_TIMEOUT(!w.scanning(), 100000); }

// Scans the names as the window's pick does, and waits for the end.
inline void scanAndWait(Mywindow& w, const QStringList& names)
{
    w.getfiles(names);
    waitForScan(w);
}

struct Fixture {
    QTemporaryDir home;
    ScriptedDialogs dialogs;
    AppContext ctx;
    std::unique_ptr<Mywindow> window;

    explicit Fixture(Platform platform = Platform::Other, const QString& programDir = QStringLiteral(TOLLAMERE_BIN_DIR))
        : ctx(programDir, platform)
    {
        qputenv("XDG_DATA_HOME", home.path().toUtf8());
    }
    QString folder() const { return home.path() + (ctx.platform() == Platform::Windows ? "/BKW/Tollamere" : "/Tollamere"); }
    QString prefsFile() const { return folder() + "/preferences.json"; }

    // Writes a current-version file holding the defaults changed by `changes`.
    void store(const Record& changes)
    {
        Prefs defaults;
        Record rec = defaults.defaults();
        for (const auto& item : changes.items())
            rec[item.key()] = item.value();
        QVERIFY(QDir().mkpath(folder()));
        QFile f(prefsFile());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromStdString(rec.dump(4)));
    }
    Record saved() const
    {
        QFile f(prefsFile());
        if (!f.open(QIODevice::ReadOnly))
            return Record();
        return Record::parse(f.readAll().toStdString(), nullptr, false);
    }
    Mywindow& open()
    {
        window = std::make_unique<Mywindow>(ctx, &dialogs);
        window->prefs.say = [](const QString&) {};
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            qWarning("window not exposed");
        return *window;
    }
    Ui_MainWindow& ui() { return *window->ui; }
    QAction* action(const char* name) { return window->findChild<QAction*>(QLatin1String(name)); }
    QStringList checkedRates()
    {
        QStringList names;
        for (const char* name :
             {"action23_976", "action24", "action25", "action29_97_drop", "action29_97_non_drop", "action30", "action47_952",
              "action48", "action50", "action59_94drop", "action59_94_non_drop", "action60", "actionSame_as_source"}) {
            if (action(name)->isChecked())
                names << name;
        }
        return names;
    }
    // The table as text: one entry a row, its cells joined by "|".
    // The rows as shown, without the render status.
    QStringList table()
    {
        QStringList rows;
        const QAbstractItemModel* t = ui().tableWidget->model();
        for (int r = 0; r < t->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < StatusColumn; ++c)
                cells << t->index(r, c).data().toString();
            while (!cells.isEmpty() && cells.last().isEmpty())
                cells.removeLast();
            rows << cells.join('|');
        }
        return rows;
    }
    // Each shown row's status cell.
    QStringList statuses()
    {
        QStringList cells;
        const QAbstractItemModel* t = ui().tableWidget->model();
        for (int r = 0; r < t->rowCount(); ++r)
            cells << t->index(r, StatusColumn).data().toString();
        return cells;
    }
    QStringList names()
    {
        QStringList list;
        for (const QString& row : table())
            list << row.section('|', 0, 0);
        return list;
    }
    QVector<int> columns()
    {
        QVector<int> widths;
        for (int i = 0; i < StatusColumn + 1; ++i)
            widths << ui().tableWidget->columnWidth(i);
        return widths;
    }
};

} // namespace
