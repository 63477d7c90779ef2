#pragma once

#include "clips/clipitem.h"
#include "render/ffmpegcommand.h"
#include "render/renderrun.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <variant>

// What preparing a render asks of its front end, in this order: notices to show (test mode), the
// output folder (empty: none was chosen and nothing starts), and whether existing outputs that
// Tollamere did not make may be replaced (false: their clips fail, the files stay; no question:
// every output may be replaced, and none is looked at).
struct RenderQuestions {
    std::function<void(const QString&)> notice = [](const QString&) {};
    std::function<QString()> outputFolder;
    std::function<bool(const QStringList& foreign)> replaceForeign;
};

// A render the window's Render and `tollamere-cli render` both start: the checks of the list, the
// output folder, the checks of the outputs against the sources and each other, and the outputs to
// keep. `settings` is the snapshot the run takes (its paired sounds filled in by the caller); the
// result is those settings with the output folder and the kept outputs in them, or why no run
// starts (NoFolder, with no message, when no folder was chosen).
std::variant<RenderSettings, RunRefusal> prepareRender(const QVector<ClipItem>& todolist, RenderSettings settings, bool huntirig,
                                                       const QString& fontPath, const RenderQuestions& ask);
