#pragma once
// The app's two queues and its dispatch group.
//
// The main queue is the default GLib main context: whatever runs the main
// loop there (the app's GApplication, the command line, a test iterating it)
// is the main thread. Work posted with runOnMainQueue is always deferred to a
// later iteration of that context, also when the caller is the main thread
// itself, so a completion never runs inside the call that started the work.
//
// The global queue is a small pool of worker threads shared by the process;
// work posted there reports back with runOnMainQueue.

#include <chrono>
#include <functional>
#include <memory>

namespace velmora {

void runOnMainQueue(std::function<void()> work);
// Runs `work` on the main queue after `seconds` (overlay delays and the like).
void runOnMainQueueAfter(double seconds, std::function<void()> work);
void runOnGlobalQueue(std::function<void()> work);

// Iterates the default main context until `done` answers true or `limit`
// has passed; returns whether `done` answered true. For the command line and
// tests, which have no running main loop of their own.
bool runMainQueueUntil(const std::function<bool()>& done,
    std::chrono::milliseconds limit = std::chrono::seconds(30));

// A counter of outstanding work, owned by the main thread: enter() before
// starting work, leave() when it has delivered, notify() names what runs (on
// the main queue, once) when the counter is back at zero. A notify() while
// nothing is outstanding runs at the next main-queue iteration. Shared by the
// completions it waits for, hence created with std::make_shared.
// A leave() without its enter() aborts the process.
class DispatchGroup {
public:
    void enter();
    void leave();
    void notify(std::function<void()> work);
    int outstanding() const { return m_count; }

private:
    void fireIfIdle();
    int m_count = 0;
    std::function<void()> m_notify;
};

} // namespace velmora
