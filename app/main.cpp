#include "app/appcontext.h"
#include "app/mywindow.h"

#include <QApplication>

int main(int argc, char** argv)
{
    qputenv("QT_AUTO_SCREEN_SCALE_FACTOR", "1");
    // Qt reads this attribute only when the application object is made, so it is set first.
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication app(argc, argv);
    const AppContext ctx = AppContext::forRunningProgram();
    Mywindow window(ctx);
    window.show();
    return app.exec();
}
