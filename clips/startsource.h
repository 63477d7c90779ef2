#pragma once

#include <QString>

// Where a clip's start came from. The record, the exports and the tooltips write it as a word
// ("bext", "ixml", "container", "stream", "gop", "mdpm", "sei", "irig", "ltc", "sync" or "none").
// The kept list stores the number: new sources go last.
enum class StartSource { None, Bext, Ixml, Container, Stream, Gop, Sei, Irig, Ltc, Sync, Mdpm };

QString startSourceWord(StartSource source);
