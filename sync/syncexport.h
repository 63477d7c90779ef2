#pragma once

#include "base/result.h"
#include "cliplist/clipexport.h"
#include "clips/clipitem.h"
#include "clips/soundpair.h"

#include <QByteArray>
#include <QVector>

// The pairs one a row: TSV (camera, sound, camera start, sound start, offset from timecode,
// offset from the waveform, confidence, verdict, speed in parts per million; empty where there is
// none), CSV with those columns named, JSON (an array of objects with `camera`, `sound`,
// `camera_start`, `sound_start`, `offset_samples`, `waveform_offset_samples`, `confidence`,
// `verdict`, `speed_ppm`, null where there is none, and `notes`), or an ALE of the camera clips
// with the recording's roll, timecode and verdict.
Result<QByteArray> exportPairs(const QVector<SoundPair>& pairs, const QVector<ClipItem>& clips, const FrameRate& listRate,
                               ExportFormat format);
