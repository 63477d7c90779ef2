#pragma once

#include <QStringList>
#include <QTextStream>

// tollamere-cli tc --rate RATE (TIMECODE | --frames N | --seconds S | --samples N [--samrate R])
// Prints the frame count, the timecode text and the seconds. Exit code 0, or 2 for a bad call,
// rate or timecode.
int runTcCommand(const QStringList& args, QTextStream& out, QTextStream& err);
