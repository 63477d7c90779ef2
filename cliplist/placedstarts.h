#pragma once

#include "clips/clipitem.h"

#include <QVector>

// The clips with the records pairing placed by their sound (camera clips without a start, which
// now carry the start it found) in place of their own: the list a timeline or a render of the
// pairing reads, in the window's list and the CLI's alike.
QVector<ClipItem> withPlacedStarts(QVector<ClipItem> clips, const QVector<ClipItem>& placed);
