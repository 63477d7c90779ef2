#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// Runs a built or installed program as a user would and keeps what it said: exit code -1 when it
// did not end in time (it is killed then).
struct Run {
    int code = -1;
    QString out;
    QString err;
};

// `dataHome` becomes XDG_DATA_HOME, so the run's settings live in a folder of the test's own.
inline Run runFor(const QString& program, const QStringList& args, const QString& dataHome = QString(),
                  const QString& workingDir = QString(), int timeoutMs = 30000)
{
    QProcess p;
    if (!workingDir.isEmpty())
        p.setWorkingDirectory(workingDir);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!dataHome.isEmpty())
        env.insert("XDG_DATA_HOME", dataHome);
    p.setProcessEnvironment(env);
    p.start(program, args);
    Run r;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(5000);
        return r;
    }
    r.code = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}
