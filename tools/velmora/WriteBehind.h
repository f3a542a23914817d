#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace velmora::cli {

// Writes text to a file descriptor from a thread of its own: write() copies
// the text into a buffer and returns, and the thread hands each full buffer
// to the system, so that making the text and the system's copying it into
// the file overlap. Where no thread can be had, the text is written at once.
//
//   WriteBehind writer(descriptor);
//   writer.write(text);       // as often as needed; false once a write failed
//   if (!writer.finish())     // writes the rest and waits for it
//       report(writer.error());
//
// The descriptor stays the caller's. Destroyed before finish(), it drops
// what its thread has not begun to write.
class WriteBehind {
public:
    explicit WriteBehind(int descriptor);
    ~WriteBehind();
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;

    bool write(std::string_view text);
    bool finish();
    // The errno of the first write that failed, or 0.
    int error();

private:
    // A few system calls' worth each; at most kInFlight wait or are being
    // written while one more is filled, so memory stays bounded however
    // far the writes fall behind.
    static constexpr std::size_t kBufferBytes = 128 << 10;
    static constexpr std::size_t kInFlight = 2;

    void handOver(std::unique_lock<std::mutex>& lock);
    void writeQueued(std::stop_token stop);
    // The errno of a failed write, or 0.
    int writeAll(std::string_view text);

    const int descriptor_;
    std::string filling_;
    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::deque<std::string> queued_;
    std::vector<std::string> spare_;
    std::size_t inFlight_ = 0; // queued, or being written
    int error_ = 0;
    std::jthread thread_; // last: stopped and joined first
};

} // namespace velmora::cli
