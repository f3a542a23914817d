#pragma once

#include <atomic>

namespace velmora {

// Anything a caller can hand in to stop a conversion. The converter only
// polls it, at fixed points; a null pointer means "never cancelled".
class CancellationHandle {
public:
    virtual ~CancellationHandle() = default;
    virtual bool isCancelled() const = 0;
};

// A handle backed by an atomic flag; cancel() may be called from any thread.
class CancellationFlag final : public CancellationHandle {
public:
    void cancel() { cancelled_.store(true, std::memory_order_relaxed); }
    bool isCancelled() const override { return cancelled_.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> cancelled_ { false };
};

inline bool isCancelled(const CancellationHandle* progress)
{
    return progress && progress->isCancelled();
}

} // namespace velmora
