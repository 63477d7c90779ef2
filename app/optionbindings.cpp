#include "app/optionbindings.h"

#include "app/mywindow.h"

const QVector<OptionBinding>& optionBindings()
{
    static const QVector<OptionBinding> bindings = {
        {"checkBox_sourceSub", &setting::sourceSub, &Mywindow::sourceSub, true},
        {"checkBox_VideoOut", &setting::videoOut, &Mywindow::videoOut, true},
        {"checkBox_BurnIn", &setting::burnIn, &Mywindow::burnIn, true},
        {"checkBox_retainSub", &setting::retainSub, &Mywindow::retainSub, true},
        {"checkBox_gain", &setting::gain, &Mywindow::gain, true},
        {"checkBox_reversedpatch", &setting::reversedpatch, &Mywindow::reversedpatch, true},
        {"actionTest_Modus", &setting::testmodus, &Mywindow::set_testmodus, true},
        {"actionDebug_Modus", &setting::debugmode, &Mywindow::set_debugmodus, false},
        {"actionExpect_IRIG_on_unpatched_channel", &setting::huntirig, &Mywindow::toggleHuntIrig, true},
        {"actionSearch_LTC", &setting::huntltc, &Mywindow::toggleHuntLtc, true},
        {"actionUse_paired_sound", &setting::pairedSound, &Mywindow::togglePairedSound, true},
        {"actionTakes_as_multicam_clips", &setting::timelineTakes, &Mywindow::toggleTimelineTakes, true},
        {"actionConform_drifting_sound", &setting::conformSound, &Mywindow::toggleConformSound, true},
    };
    return bindings;
}
