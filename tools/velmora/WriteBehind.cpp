/*
 * Passes full buffers from the calling thread to a writing thread and gets the emptied ones back
 * for reuse. The buffer being filled belongs to the caller alone and is touched without the lock;
 * the queue, the spare buffers, the count in flight and the error are shared under the mutex. One
 * condition variable signals changes in both directions.
 */
#include "WriteBehind.h"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace velmora::cli {

WriteBehind::WriteBehind(int descriptor)
    : descriptor_(descriptor)
{
    filling_.reserve(kBufferBytes);
    try {
        thread_ = std::jthread([this](std::stop_token stop) { writeQueued(std::move(stop)); });
    } catch (const std::system_error&) {
        // Written at once, on the caller's thread.
    }
}

WriteBehind::~WriteBehind()
{
    if (thread_.joinable()) {
        thread_.request_stop();
        changed_.notify_all();
    }
}

// A failure in the thread shows up only when a buffer fills, so true does not mean the text is on
// its way to the file; finish() gives the final answer. Writing 300 KiB into an empty buffer hands
// over two of 128 KiB and keeps 44 KiB.
bool WriteBehind::write(std::string_view text)
{
    if (!thread_.joinable()) {
        if (error_ == 0)
            error_ = writeAll(text);
        return error_ == 0;
    }
    while (!text.empty()) {
        const std::size_t taken = std::min(text.size(), kBufferBytes - filling_.size());
        filling_.append(text.substr(0, taken));
        text.remove_prefix(taken);
        if (filling_.size() == kBufferBytes) {
            std::unique_lock lock(mutex_);
            if (error_ != 0)
                return false;
            handOver(lock);
        }
    }
    return true;
}

bool WriteBehind::finish()
{
    if (!thread_.joinable())
        return error_ == 0;
    std::unique_lock lock(mutex_);
    if (!filling_.empty() && error_ == 0)
        handOver(lock);
    changed_.wait(lock, [&] { return inFlight_ == 0 || error_ != 0; });
    return error_ == 0;
}

int WriteBehind::error()
{
    std::lock_guard lock(mutex_);
    return error_;
}

// Called with the lock held. Waiting here is what slows a caller that outruns the writes.
void WriteBehind::handOver(std::unique_lock<std::mutex>& lock)
{
    changed_.wait(lock, [&] { return inFlight_ < kInFlight || error_ != 0; });
    queued_.push_back(std::exchange(filling_, std::string()));
    ++inFlight_;
    if (!spare_.empty()) {
        filling_ = std::move(spare_.back());
        spare_.pop_back();
        filling_.clear();
    } else {
        filling_.reserve(kBufferBytes);
    }
    changed_.notify_all();
}

void WriteBehind::writeQueued(std::stop_token stop)
{
    std::unique_lock lock(mutex_);
    while (changed_.wait(lock, stop, [&] { return !queued_.empty(); }) && !stop.stop_requested()) {
        std::string buffer = std::move(queued_.front());
        queued_.pop_front();
        // After a failure the remaining buffers are taken off the queue but not written, so the
        // first error is kept and waiting callers still move on.
        const bool failed = error_ != 0;
        // The lock is released during the system call so that the caller can go on queueing.
        lock.unlock();
        const int error = failed ? 0 : writeAll(buffer);
        lock.lock();
        spare_.push_back(std::move(buffer));
        --inFlight_;
        if (error != 0)
            error_ = error;
        changed_.notify_all();
    }
}

int WriteBehind::writeAll(std::string_view text)
{
    // A write may take only part of the text, so the rest is tried again.
    while (!text.empty()) {
        const ssize_t written = ::write(descriptor_, text.data(), text.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return written < 0 ? errno : EIO;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

} // namespace velmora::cli
