#include "base/parallelfor.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

void parallelFor(int count, const std::function<void(int)>& work)
{
    const int threads = std::min(count, std::max(1, QThread::idealThreadCount()));
    if (threads <= 1) {
        for (int k = 0; k < count; ++k)
            work(k);
        return;
    }
    std::atomic<int> next{0};
    const auto take = [&] {
        for (int k = next++; k < count; k = next++)
            work(k);
    };
    std::vector<std::thread> others;
    for (int t = 1; t < threads; ++t)
        others.emplace_back(take);
    take();
    for (std::thread& other : others)
        other.join();
}
