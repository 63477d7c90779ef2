#pragma once

#include "base/asyncprocess.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QVector>

// Runs outside programs several at a time, each job under a key: FFprobe for a scan's files,
// FFmpeg for its IRIG and LTC extractions. Jobs start in the order they were given; `arrived`
// says when one has ended, and its result is then taken by key. Nothing here waits: a pool
// destroyed while programs run kills them.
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
    // A job given later, after those waiting.
    void add(const Job& job);

    // Whether the job of this key has ended and its result is waiting to be taken.
    bool has(const QString& key) const { return done_.contains(key); }
    // The run of an ended job (its standard output kept whole); only once `has` says so.
    ProcessResult take(const QString& key) { return done_.take(key); }

Q_SIGNALS:
    void arrived(const QString& key);

private:
    void startMore();

    QVector<Job> waiting_;
    QHash<QString, ProcessResult> done_;
    int running_ = 0;
    int atOnce_;
};
