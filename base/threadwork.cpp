#include "base/threadwork.h"

#include <QThread>

ThreadWork::ThreadWork(QObject* parent) : QObject(parent) {}

ThreadWork::~ThreadWork()
{
    if (thread_) {
        *cancelled_ = true;
        thread_->wait();
        delete thread_;
    }
}

bool ThreadWork::start(Work work)
{
    if (thread_)
        return false;
    why_.clear();
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    cancelled_ = cancelled;
    thread_ = QThread::create([work = std::move(work), cancelled] { work([cancelled] { return cancelled->load(); }); });
    connect(thread_, &QThread::finished, this, [this] {
        thread_->deleteLater();
        thread_ = nullptr;
        Q_EMIT ended(*cancelled_, why_);
    });
    thread_->start();
    return true;
}

void ThreadWork::cancel(const QString& why)
{
    if (!thread_ || *cancelled_)
        return;
    why_ = why;
    *cancelled_ = true;
}
