#pragma once

#include "app/appcontext.h"
#include "settings/prefs.h"

#include <QMainWindow>

// The main window. It owns the settings record and saves it when it closes.
class Mywindow : public QMainWindow {
    Q_OBJECT
public:
    explicit Mywindow(const AppContext& ctx, QWidget* parent = nullptr);

    Prefs prefs;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    const AppContext& _ctx;
};
