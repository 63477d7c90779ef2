#pragma once

#include "base/asyncprocess.h"

#include <QHash>
#include <QObject>
#include <QStringList>

#include <memory>
#include <vector>

// Runs FFprobe for a scan's files, several at a time, ahead of the scan: the scan asks for each
// file's answer in list order and waits (the event loop turning) only when it is not in yet.
class ProbePool : public QObject {
    Q_OBJECT
public:
    ProbePool(QString ffprobe, QStringList paths, int jobs, QObject* parent = nullptr);

    // FFprobe's run for one of the pool's paths, once it has ended. Runs start in list order
    // and the scan asks in the same order, so the path asked for is running or done.
    ProcessResult take(const QString& path);

Q_SIGNALS:
    void arrived(const QString& path);

private:
    void startMore();

    QString ffprobe_;
    QStringList waiting_;
    QHash<QString, ProcessResult> done_;
    std::vector<std::unique_ptr<AsyncProcess>> running_;
    int jobs_;
};
