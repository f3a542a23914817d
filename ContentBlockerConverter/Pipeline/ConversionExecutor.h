#pragma once
// Where a conversion's parallel work runs. A long list is filed in runs, and
// its two outputs are finished at once; both go through the executor the
// caller names in the options, or run one after the other on the calling
// thread when it names none:
//
//   ThreadExecutor threads;     // one thread a processor it may run on, at most 8
//   converter.convertText(text, { .executor = &threads });
//
// The result does not depend on the executor: only the time it takes does.
// An executor holds no state of a conversion, so one may serve several
// conversions at once, on several threads.

#include <cstddef>
#include <functional>

namespace velmora {

class ConversionExecutor {
public:
    virtual ~ConversionExecutor() = default;

    // How many tasks of one forEach() may run at once; 1 or more. The
    // conversion cuts a list into runs by it.
    virtual unsigned width() const = 0;

    // Calls task(i) for every i in [0, count), at most width() at once, and
    // returns once every call has returned. task(0) runs on the calling
    // thread; the others may come in any order and on any thread. When a
    // call throws, the others still run, and the exception of the lowest
    // index is thrown from here.
    using Task = std::function<void(std::size_t index)>;
    virtual void forEach(std::size_t count, const Task& task) const = 0;
};

// Every task on the calling thread, in index order: what a conversion does
// without an executor.
class InlineExecutor final : public ConversionExecutor {
public:
    unsigned width() const override { return 1; }
    void forEach(std::size_t count, const Task& task) const override;
};

// Tasks on threads started for each forEach() and joined before it returns;
// the calling thread takes task 0, then more. Tasks are handed out in index
// order, each to the first thread free.
class ThreadExecutor final : public ConversionExecutor {
public:
    // At most `threads` at once, the calling one included; 0 means one a
    // processor the process may run on (Support/Processors.h), at most
    // kDefaultMaximum.
    explicit ThreadExecutor(unsigned threads = 0);

    static constexpr unsigned kDefaultMaximum = 8;

    unsigned width() const override { return width_; }
    void forEach(std::size_t count, const Task& task) const override;

private:
    unsigned width_;
};

} // namespace velmora
