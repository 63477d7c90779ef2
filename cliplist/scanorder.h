#pragma once

#include "clips/clipitem.h"

#include <QVector>

// Orders the clip list by folder, start and file name. A folder that holds starts of both kinds
// (sample counts and timecode texts), which cannot be compared, is ordered by file name alone;
// the other folders keep their order by start.
void orderClips(QVector<ClipItem>& clips);

// Groups split recordings: WAV records of one folder and kind with the same known start, sample
// rate and length that say they belong to one set, by iXML's FILE_SET (FAMILY_UID, more than one
// file) or, without it, by the recorders' split names (NAME_1.WAV, NAME_2.WAV; NAME_Tr1.WAV, ...).
// The set's first file by FILE_SET_INDEX or name number shows the group, its channels the sum;
// the others follow it as hidden members in that order. Files that merely share a start and a
// length, polyphonic files (a set of one) and recordings without a start are never grouped.
void checkspanned(QVector<ClipItem>& clips);
