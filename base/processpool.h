#pragma once

#include "base/asyncprocess.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QVector>

// Runs outside programs several at a time, each job under a key: FFprobe for a scan's files,
// FFmpeg for its IRIG extractions. Jobs start in the order they were given; the caller takes the
// results in the same order and waits (the event loop turning) only when one is not in yet.
class ProcessPool : public QObject {
    Q_OBJECT
public:
    struct Job {
        QString key;
        QString program;
        QStringList arguments;
        ProcessOptions options;
    };

    ProcessPool(QVector<Job> jobs, int atOnce, QObject* parent = nullptr);

    // The run of one of the pool's jobs, once it has ended (its standard output kept whole).
    ProcessResult take(const QString& key);

Q_SIGNALS:
    void arrived(const QString& key);

private:
    void startMore();

    QVector<Job> waiting_;
    QHash<QString, ProcessResult> done_;
    int running_ = 0;
    int atOnce_;
};
