#pragma once

#include <QString>
#include <QStringList>

// The hidden file FFmpeg writes before it becomes the output: beside it, with the same extension
// so that FFmpeg picks the same format, and the process id so two runs never share one. The name
// is shortened to stay within the 255 bytes a file name may have.
QString partialOutputPath(const QString& outputPath);

// Removes the partial files in a folder that a run which no longer runs left behind (a killed
// window or command); those of running processes stay. The names of the files removed.
QStringList removeStalePartials(const QString& folder);

// A temporary folder's name pattern for QTemporaryDir in the system's temporary folder, with this
// process's id in it ("tollamere-sync-4242-XXXXXX"), so a later run can tell whose it was.
QString ownTempFolderPattern(const QString& kind);
// Removes the temporary folders of that kind that processes which no longer run left behind (one
// killed mid-pairing); the names removed.
QStringList removeStaleTempFolders(const QString& kind);
