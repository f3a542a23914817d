/*
 * Passes log lines to one process-wide sink under a mutex, while an atomic flag and a per-thread
 * counter let callers find out without locking whether a line would be written.
 */
#include "ContentBlockerConverter/Support/Logger.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace velmora {
namespace {

std::atomic<bool> enabled { false };
std::mutex sinkMutex;
// A counter, not a flag, so that Mute objects can nest.
thread_local int muted = 0;

Logger::Sink& currentSink()
{
    static Logger::Sink sink;
    return sink;
}

} // namespace

bool Logger::isEnabled()
{
    return enabled.load(std::memory_order_acquire) && muted == 0;
}

Logger::Mute::Mute()
{
    ++muted;
}

Logger::Mute::~Mute()
{
    --muted;
}

void Logger::log(std::string_view line)
{
    if (!isEnabled())
        return;
    std::lock_guard lock(sinkMutex);
    // Tested again under the lock, as setSink may have emptied the sink since isEnabled() was
    // checked.
    if (currentSink())
        currentSink()(line);
}

void Logger::enableStandardError()
{
    // log() holds the sink's lock, so whole lines never interleave.
    setSink([](std::string_view line) {
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fputc('\n', stderr);
    });
}

void Logger::setSink(Sink sink)
{
    std::lock_guard lock(sinkMutex);
    enabled.store(static_cast<bool>(sink), std::memory_order_release);
    currentSink() = std::move(sink);
}

} // namespace velmora
