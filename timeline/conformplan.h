#pragma once

#include "timeline/timeline.h"

// Whether a sound's measured speed moves it more than a quarter of a frame by the camera clip's
// end: such a recording is conformed to the camera's clock where asked.
bool driftsPastQuarterFrame(const TimelineCamera& camera, const TimelineSound& sound);

// Replaces every drifting recording's span by a copy in `folder` conformed to its camera's clock,
// placed from the camera's first frame as the recording was; the copies to write go to
// `conformCopies`. Copies of one folder never share a name.
void conformSounds(QVector<TimelineCamera>& cameras, const QString& folder, QVector<ConformSpan>& copies);

// What the window and the command say once the copies are written: where, and each one.
QString conformedNotice(const QVector<ConformSpan>& copies);

// Where the window puts a timeline's conformed copies: a folder beside it named after it
// ("Day 1 conformed" for "Day 1.fcpxml").
QString conformFolderBeside(const QString& timelinePath);
