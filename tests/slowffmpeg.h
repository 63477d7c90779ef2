#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <csignal>

// What a stand-in FFmpeg answers when a render measures the file it made: sound at -20 dBFS, as
// long as any clip. Put after the script's first line.
inline const char* const kMeasuredSound = "case \"$*\" in *astats*) echo '[Parsed_astats_1 @ 0] Peak level dB: -20.0'; "
                                          "echo '[Parsed_astats_1 @ 0] Number of samples: 999999999'; exit 0 ;; esac\n";

// An FFmpeg that answers the presence test and otherwise notes its process id in `pids` beside
// it and works for a minute: a search that is still running when the test acts.
inline QString slowFFmpeg(const QString& dir)
{
    const QString path = dir + "/ffmpeg";
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly))
        return QString();
    script.write("#!/bin/sh\n[ $# -eq 0 ] && { echo 'ffmpeg version stand-in' >&2; exit 0; }\n"
                 "echo $$ >> \"$(dirname \"$0\")/pids\"\nexec sleep 60\n");
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    return path;
}

// The process ids the slow FFmpeg noted.
inline QList<qint64> slowFFmpegRuns(const QString& dir)
{
    QFile file(dir + "/pids");
    QList<qint64> pids;
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (!line.trimmed().isEmpty())
                pids << line.trimmed().toLongLong();
        }
    }
    return pids;
}

// True when none of these processes exists any more.
inline bool allEnded(const QList<qint64>& pids)
{
    for (qint64 pid : pids) {
        if (::kill(pid_t(pid), 0) == 0)
            return false;
    }
    return true;
}
