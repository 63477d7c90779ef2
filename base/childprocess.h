#pragma once

#include <QProcess>

// A process that does not outlive this one: on Linux the child asks for SIGKILL when its parent
// dies, so a killed window or command-line run leaves no FFmpeg writing on.
class ChildProcess : public QProcess {
public:
    explicit ChildProcess(QObject* parent = nullptr);

protected:
    void setupChildProcess() override;

private:
    qint64 parentPid_;
};
