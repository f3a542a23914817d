#include "Velmora/Platform/MainQueue.h"

#include <glib.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace velmora {
namespace {

// Work handed to another thread. GLib's queues already order the hand-over;
// one process-wide mutex repeats that ordering where ThreadSanitizer can see
// it (GLib's internal locks are invisible to it), so that its reports point
// at real races only.
std::mutex handoff;

struct Posted {
    explicit Posted(std::function<void()> posted)
    {
        std::lock_guard lock(handoff);
        work = std::move(posted);
    }
    void run()
    {
        std::function<void()> taken;
        {
            std::lock_guard lock(handoff);
            taken = std::move(work);
        }
        taken();
    }
    std::function<void()> work;
};

gboolean runOnce(gpointer data)
{
    static_cast<Posted*>(data)->run();
    return G_SOURCE_REMOVE;
}

void destroyWork(gpointer data)
{
    delete static_cast<Posted*>(data);
}

void attach(GSource* source, std::function<void()> work)
{
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, runOnce, new Posted(std::move(work)), destroyWork);
    g_source_attach(source, g_main_context_default());
    g_source_unref(source);
}

void runPoolItem(gpointer data, gpointer)
{
    std::unique_ptr<Posted> posted(static_cast<Posted*>(data));
    posted->run();
}

GThreadPool* globalPool()
{
    // Lives as long as the process; created on first use (thread-safe static).
    static GThreadPool* pool = [] {
        int threads = static_cast<int>(std::max(2u, std::thread::hardware_concurrency()));
        return g_thread_pool_new(runPoolItem, nullptr, threads, FALSE, nullptr);
    }();
    return pool;
}

} // namespace

void runOnMainQueue(std::function<void()> work)
{
    // An idle source rather than g_main_context_invoke: invoke runs the work
    // at once when the caller can acquire the context, which from a worker
    // thread would run it on that worker, and from the main thread inside
    // the caller's own call.
    attach(g_idle_source_new(), std::move(work));
}

void runOnMainQueueAfter(double seconds, std::function<void()> work)
{
    auto milliseconds = static_cast<guint>(std::max(0.0, seconds) * 1000.0);
    attach(g_timeout_source_new(milliseconds), std::move(work));
}

void runOnGlobalQueue(std::function<void()> work)
{
    g_thread_pool_push(globalPool(), new Posted(std::move(work)), nullptr);
}

bool runMainQueueUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    GMainContext* context = g_main_context_default();
    auto deadline = std::chrono::steady_clock::now() + limit;
    // Wake up regularly so that the deadline is noticed while nothing happens.
    GSource* tick = g_timeout_source_new(20);
    g_source_set_callback(tick, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr, nullptr);
    g_source_attach(tick, context);
    bool finished = done();
    while (!finished && std::chrono::steady_clock::now() < deadline) {
        g_main_context_iteration(context, TRUE);
        finished = done();
    }
    g_source_destroy(tick);
    g_source_unref(tick);
    return finished;
}

void DispatchGroup::enter()
{
    ++m_count;
}

void DispatchGroup::leave()
{
    // A leave without its enter is a fault in the caller's bookkeeping:
    // counting on from zero would notify early, or never.
    if (m_count <= 0)
        g_error("DispatchGroup::leave() without a matching enter()");
    --m_count;
    fireIfIdle();
}

void DispatchGroup::notify(std::function<void()> work)
{
    m_notify = std::move(work);
    fireIfIdle();
}

void DispatchGroup::fireIfIdle()
{
    if (m_count != 0 || !m_notify)
        return;
    runOnMainQueue(std::exchange(m_notify, nullptr));
}

} // namespace velmora
