#include "app/mywindow.h"
#include "app/theme.h"
#include "base/appcontext.h"
#include "base/signalwatcher.h"

#include <QApplication>
#include <QTimer>

#include <csignal>
#include <cstdio>

int main(int argc, char** argv)
{
    qputenv("QT_AUTO_SCREEN_SCALE_FACTOR", "1");
    // Qt reads this attribute only when the application object is made, so it is set first.
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication app(argc, argv);
    // Desktops match the window to its menu entry and icon by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.tollamere.Tollamere"));
    const AppContext ctx = AppContext::forRunningProgram();
    if (!loadThemePack(ctx)) {
        std::puts("failed to import resources.themes.dark");
        std::fflush(stdout);
    }
    applyStyleSheet(app, ctx);
    Mywindow window(ctx);
    // The settings are saved when the desktop session ends or the process is told to end, not
    // only when the window closes; a run is stopped first, so no partial file stays behind.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &window, [&window] {
        // The session is ending: no box can be answered, so the reason goes to standard error.
        if (const auto saved = window.savesettings(); !saved)
            std::fprintf(stderr, "%s\n", saved.error().toLocal8Bit().constData());
    });
    SignalWatcher watcher({SIGTERM, SIGHUP});
    QObject::connect(&watcher, &SignalWatcher::received, &app, [&window](int) {
        window.shutDown(QStringLiteral("the program was told to end"));
        QCoreApplication::quit();
    });
    window.show();
    // Files and folders named on the command line (a desktop's "Open with") are scanned at once;
    // Qt has already taken its own options out of argv.
    QStringList sources;
    for (int i = 1; i < argc; ++i)
        sources << QString::fromLocal8Bit(argv[i]);
    if (!sources.isEmpty())
        QTimer::singleShot(0, &window, [&window, sources] { window.getfiles(sources); });
    return app.exec();
}
