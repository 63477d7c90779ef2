#include "app/mywindow.h"

#include <QCloseEvent>

Mywindow::Mywindow(const AppContext& ctx, QWidget* parent)
    : QMainWindow(parent), _ctx(ctx)
{
    setAcceptDrops(true);
    prefs.loadprefs(_ctx);
    resize(1008, 714);
    setWindowTitle(QStringLiteral("Tollamere"));
}

void Mywindow::closeEvent(QCloseEvent* event)
{
    prefs.saveprefs();
    event->accept();
}
