#pragma once

#include "cliplist/placedstarts.h"
#include "clips/clipitem.h"
#include "clips/soundpair.h"
#include "render/ffmpegcommand.h"

#include <QHash>
#include <QStringList>
#include <QVector>

// Each camera clip's recording for its transcription, by the camera's full path: the pair whose
// waveform agreed (confirmed, corrected, or placed by sound alone) first, else its first pair by
// timecode; cut at the offset trusted most, and played at the camera's clock.
QHash<QString, PairedSound> pairedSounds(const QVector<SoundPair>& pairs, const QVector<ClipItem>& clips);

// The shown camera clips that have no recording, and so keep their own sound: the notice that
// names them, or nothing when every one has a recording.
std::optional<QString> ownSoundNotice(const QVector<ClipItem>& clips, const QHash<QString, PairedSound>& paired);
