/*
 * Prepares a run step by step; the first refusal returns at once, so no later question is asked.
 * Nothing is rendered here.
 */
#include "render/renderplan.h"

#include "render/outputownership.h"

std::variant<RenderSettings, RunRefusal> prepareRender(const QVector<ClipItem>& todolist, RenderSettings settings, bool huntirig,
                                                       const QString& fontPath, const RenderQuestions& ask)
{
    if (auto refusal = RenderRun::checkClips(todolist, settings, huntirig, fontPath, ask.notice))
        return *refusal;
    const QString folder = ask.outputFolder();
    if (folder.isEmpty())
        return RunRefusal{RunRefusal::Reason::NoFolder, QString()};
    // Set before the output checks, which work out the clips' paths from these settings.
    settings.lastloc = folder;
    if (auto clash = RenderRun::checkOutputs(todolist, settings))
        return *clash;
    if (!ask.replaceForeign)
        return settings;
    const QStringList foreign = foreignOutputs(todolist, settings);
    // A yes leaves keepOutputs as the caller passed it.
    if (!foreign.isEmpty() && !ask.replaceForeign(foreign))
        settings.keepOutputs = foreign;
    return settings;
}
