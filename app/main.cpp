#include "app/mywindow.h"
#include "app/theme.h"
#include "base/appcontext.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    qputenv("QT_AUTO_SCREEN_SCALE_FACTOR", "1");
    // Qt reads this attribute only when the application object is made, so it is set first.
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication app(argc, argv);
    const AppContext ctx = AppContext::forRunningProgram();
    if (!loadThemePack(ctx)) {
        std::puts("failed to import resources.themes.dark");
        std::fflush(stdout);
    }
    applyStyleSheet(app, ctx);
    Mywindow window(ctx);
    window.show();
    return app.exec();
}
