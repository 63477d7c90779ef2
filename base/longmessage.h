#pragma once

#include <QString>

#include <optional>

// A message that lists files or clips, one a line after its head ("These files could not be read
// and are left out:", up to the first blank line). Listed in full it can outgrow the screen and hide the box's OK
// button, so a long one becomes a one-line summary with the list as details.
struct LongMessage {
    QString summary;
    QString details;
};

// The summary and details of a message listing more than `maxListed` lines; nothing for a shorter
// one. "these files"/"these clips" in the first line become the count ("37 files"); a first line
// without them gets the count after it.
std::optional<LongMessage> splitLongMessage(const QString& text, int maxListed = 10);
