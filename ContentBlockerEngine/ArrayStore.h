#pragma once

#include <cstddef>
#include <span>
#include <type_traits>
#include <vector>

namespace velmora::engine {

// The array behind one of the engine's tables: either its own (a vector,
// for an engine built or restored from JSON) or a view of bytes another
// object keeps alive (an opened image's mapping, whose pages every process
// that maps the file shares). Reading costs the same either way; the first
// change of a viewed array copies it into one of its own, so that nothing
// is ever written into the bytes it views.
//
//   ArrayStore<std::uint32_t> positions = ArrayStore<std::uint32_t>::viewing(mapped);
//   positions[3];              // read in place
//   positions.push_back(7);    // now its own copy, with 7 appended
//
// A copy is always an array of its own (it may outlive the viewed bytes); a
// move keeps what it moves.
template <typename T>
class ArrayStore {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    ArrayStore() = default;
    // Views `items`, which must outlive the array or its first change.
    static ArrayStore viewing(std::span<const T> items)
    {
        ArrayStore store;
        store.view_ = items;
        store.viewed_ = true;
        return store;
    }

    ArrayStore(const ArrayStore& other)
        : owned_(other.view_.begin(), other.view_.end())
    {
        sync();
    }
    ArrayStore& operator=(const ArrayStore& other)
    {
        if (this != &other) {
            owned_.assign(other.view_.begin(), other.view_.end());
            viewed_ = false;
            sync();
        }
        return *this;
    }
    ArrayStore(ArrayStore&& other) noexcept
        : owned_(std::move(other.owned_))
        , view_(other.view_)
        , viewed_(other.viewed_)
    {
        other.reset();
    }
    ArrayStore& operator=(ArrayStore&& other) noexcept
    {
        if (this != &other) {
            owned_ = std::move(other.owned_);
            view_ = other.view_;
            viewed_ = other.viewed_;
            other.reset();
        }
        return *this;
    }

    // Whether the items are another object's bytes.
    bool isView() const { return viewed_; }

    std::size_t size() const { return view_.size(); }
    bool empty() const { return view_.empty(); }
    const T* data() const { return view_.data(); }
    const T& operator[](std::size_t i) const { return view_[i]; }
    const T& back() const { return view_.back(); }
    auto begin() const { return view_.begin(); }
    auto end() const { return view_.end(); }
    std::span<const T> span() const { return view_; }

    // The items as a vector of its own, to change (copied first when viewed).
    // Changes through it must be followed by sync().
    std::vector<T>& own()
    {
        if (viewed_) {
            owned_.assign(view_.begin(), view_.end());
            viewed_ = false;
            sync();
        }
        return owned_;
    }
    void sync() { view_ = owned_; }

    T& mutableAt(std::size_t i) { return own()[i]; }
    void push_back(const T& value) { own().push_back(value), sync(); }
    void clear() { own().clear(), sync(); }
    void reserve(std::size_t count) { own().reserve(count), sync(); }
    void resize(std::size_t count) { own().resize(count), sync(); }
    void assign(std::size_t count, const T& value) { own().assign(count, value), sync(); }
    template <typename Iterator> void assign(Iterator first, Iterator last) { own().assign(first, last), sync(); }

private:
    void reset()
    {
        owned_.clear();
        viewed_ = false;
        sync();
    }

    std::vector<T> owned_;
    std::span<const T> view_;
    bool viewed_ = false;
};

} // namespace velmora::engine
