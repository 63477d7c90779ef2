#pragma once

#include <functional>

// Runs `work(k)` for every k below `count` on as many threads as the machine has cores (never
// more than `count`), each thread taking the next k as it finishes one; returns once every k is
// done. The work must be safe to run side by side.
void parallelFor(int count, const std::function<void(int)>& work);
