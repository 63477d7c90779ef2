#pragma once

#include <QString>

// Where a clip's start came from. The record, the exports and the tooltips write it as a word
// ("bext", "ixml", "container", "stream", "gop", "sei", "irig", "ltc", "sync" or "none").
enum class StartSource { None, Bext, Ixml, Container, Stream, Gop, Sei, Irig, Ltc, Sync };

QString startSourceWord(StartSource source);
