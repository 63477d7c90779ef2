#pragma once

#include "base/processrunner.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QVector>

#include <deque>
#include <memory>

class ChildProcess;
class QTimer;

// Long-running worker programs that answer one request a line: each request is written to a
// worker's standard input as a line, and its answer is the next line the worker prints. Several
// workers run at once, each with one request at a time and a time limit for it; a worker that
// crashes or overruns the limit is killed, that request alone ends as Crashed or TimedOut, and a
// new worker takes the next. Answers are taken by key, as from a ProcessPool: `arrived` first.
class WorkerPool : public QObject {
    Q_OBJECT
public:
    struct Request {
        QString key;
        QByteArray line; // without its line break
    };

    // Workers are started for every kRequestsPerWorker requests, at most `atOnce` of them.
    WorkerPool(const QString& program, QVector<Request> requests, int atOnce, int timeoutMs, QObject* parent = nullptr);
    // A prober's start (some 30 ms of loading libraries) costs what describing a hundred or more
    // camera files from their headers does.
    static constexpr int kRequestsPerWorker = 256;
    ~WorkerPool() override;

    // The answer of a request: status Finished with the line as output, or why there is none.
    bool has(const QString& key) const { return done_.contains(key); }
    ProcessResult take(const QString& key) { return done_.take(key); }
    // Keys not answered yet, in request order (for handing them to another way of answering).
    QStringList unanswered() const;
    // Keys whose answer has not been taken (not come, or come and waiting), in request order: all
    // a caller that gives up on the pool must have answered another way.
    QStringList untaken() const;

Q_SIGNALS:
    void arrived(const QString& key);
    // No worker could start at all: the requests get no answer from this pool.
    void unavailable(const QString& why);

private:
    struct Worker;
    void startWorker(Worker& worker);
    void feed(Worker& worker);
    void readAnswer(Worker& worker);
    void workerEnded(Worker& worker, bool timedOut);
    void answer(const QString& key, const ProcessResult& result);

    QString program_;
    std::deque<Request> waiting_; // taken from the front, one at a time
    QStringList order_;
    QHash<QString, ProcessResult> done_;
    QSet<QString> answered_;
    std::vector<std::unique_ptr<Worker>> workers_;
    int timeoutMs_;
    bool everStarted_ = false;
    bool unavailable_ = false;
    int idleEnds_ = 0;
};
