#include "base/childprocess.h"

#include <QCoreApplication>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>
#endif

ChildProcess::ChildProcess(QObject* parent) : QProcess(parent), parentPid_(QCoreApplication::applicationPid()) {}

void ChildProcess::setupChildProcess()
{
#ifdef Q_OS_LINUX
    // Runs in the child between fork and exec. A parent that died before the request was made
    // has already handed the child on: it ends at once.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (qint64(::getppid()) != parentPid_)
        ::_exit(127);
#endif
}
