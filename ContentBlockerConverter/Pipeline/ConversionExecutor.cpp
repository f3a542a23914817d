/*
 * Runs indexed tasks in a plain loop or on short-lived threads drawing indices from a shared
 * atomic counter. Both hold back what tasks throw until the rest have run, then rethrow the
 * exception of the lowest index.
 */
#include "ContentBlockerConverter/Pipeline/ConversionExecutor.h"

#include "ContentBlockerConverter/Support/Processors.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <vector>

namespace velmora {

void InlineExecutor::forEach(std::size_t count, const Task& task) const
{
    std::exception_ptr first;
    for (std::size_t i = 0; i < count; ++i) {
        try {
            task(i);
        } catch (...) {
            if (!first)
                first = std::current_exception();
        }
    }
    if (first)
        std::rethrow_exception(first);
}

ThreadExecutor::ThreadExecutor(unsigned threads)
    : width_(threads > 0 ? threads : static_cast<unsigned>(std::min<std::size_t>(usableProcessors(), kDefaultMaximum)))
{
}

void ThreadExecutor::forEach(std::size_t count, const Task& task) const
{
    if (count == 0)
        return;
    // One slot per index lets threads record failures without a lock, as no two write the same
    // element.
    std::vector<std::exception_ptr> failures(count);
    auto call = [&](std::size_t i) {
        try {
            task(i);
        } catch (...) {
            failures[i] = std::current_exception();
        }
    };
    std::atomic<std::size_t> next = 1; // 0 is the calling thread's
    auto work = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < count;)
            call(i);
    };
    {
        // Leaving this scope joins the helpers, so failures is complete when read below. With
        // width 8 and count 3, two helpers start.
        std::vector<std::jthread> helpers;
        const std::size_t threads = std::min<std::size_t>(width_, count);
        for (std::size_t i = 1; i < threads; ++i)
            helpers.emplace_back(work);
        call(0);
        work();
    }
    for (const std::exception_ptr& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
}

} // namespace velmora
