#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// An entry's "if-domain" or "unless-domain" list: the domains in order, held
// back to back in one block with the end of each, so that a list of
// thousands (a "site.*" domain alone becomes a hundred) costs one allocation
// instead of one a domain. Items are read as views into the list; changing
// the list invalidates them, as with a std::string (moving it does not).
//
//   DomainList list { "*a.org" };
//   list.push_back("*b.org");
//   for (std::string_view domain : list) ...
//   list.eraseIf([](std::string_view domain) { return domain == "*a.org"; });
class DomainList {
public:
    using value_type = std::string_view;
    using size_type = std::size_t;

    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = std::string_view;

        const_iterator() = default;
        const_iterator(const DomainList* list, std::size_t index) : list_(list), index_(index) {}

        std::string_view operator*() const { return (*list_)[index_]; }
        std::string_view operator[](difference_type offset) const { return (*list_)[index_ + static_cast<std::size_t>(offset)]; }
        const_iterator& operator++() { ++index_; return *this; }
        const_iterator operator++(int) { const_iterator before = *this; ++index_; return before; }
        const_iterator& operator--() { --index_; return *this; }
        const_iterator operator--(int) { const_iterator before = *this; --index_; return before; }
        const_iterator& operator+=(difference_type offset) { index_ += static_cast<std::size_t>(offset); return *this; }
        const_iterator& operator-=(difference_type offset) { index_ -= static_cast<std::size_t>(offset); return *this; }
        friend const_iterator operator+(const_iterator it, difference_type offset) { return it += offset; }
        friend const_iterator operator+(difference_type offset, const_iterator it) { return it += offset; }
        friend const_iterator operator-(const_iterator it, difference_type offset) { return it -= offset; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b)
        {
            return static_cast<difference_type>(a.index_) - static_cast<difference_type>(b.index_);
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.index_ == b.index_; }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.index_ <=> b.index_; }

    private:
        const DomainList* list_ = nullptr;
        std::size_t index_ = 0;
    };
    using iterator = const_iterator;

    DomainList() = default;
    DomainList(std::initializer_list<std::string_view> domains);
    // For callers and tests that build a list of strings first.
    DomainList(const std::vector<std::string>& domains);
    DomainList(const DomainList& other);
    DomainList(DomainList&& other) noexcept;
    DomainList& operator=(const DomainList& other);
    DomainList& operator=(DomainList&& other) noexcept;
    ~DomainList() = default;

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    // Bytes of all domains together, without separators.
    std::size_t textSize() const { return textSize_; }
    // All domains back to back, without separators.
    std::string_view text() const { return std::string_view(block_.get(), textSize_); }

    std::string_view operator[](std::size_t index) const
    {
        const std::size_t begin = index == 0 ? 0 : endAt(index - 1);
        return std::string_view(block_.get() + begin, endAt(index) - begin);
    }
    // Whether any domain is the empty text.
    bool containsEmpty() const
    {
        Offset previous = 0;
        bool found = false;
        for (Offset i = 0; i < count_; ++i) {
            const Offset end = endAt(i);
            found |= end == previous;
            previous = end;
        }
        return found;
    }
    // Calls `visit` with each domain in order: the walk for the passes over
    // every domain of every list.
    template <typename Visit>
    void forEach(Visit&& visit) const
    {
        Offset begin = 0;
        for (Offset i = 0; i < count_; ++i) {
            const Offset end = endAt(i);
            visit(std::string_view(block_.get() + begin, end - begin));
            begin = end;
        }
    }
    // Whether `test` holds for any domain; the same walk.
    template <typename Test>
    bool anyOf(Test&& test) const
    {
        Offset begin = 0;
        for (Offset i = 0; i < count_; ++i) {
            const Offset end = endAt(i);
            if (test(std::string_view(block_.get() + begin, end - begin)))
                return true;
            begin = end;
        }
        return false;
    }
    std::string_view front() const { return (*this)[0]; }
    std::string_view back() const { return (*this)[size() - 1]; }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size()); }

    // Room for `count` more domains of `bytes` bytes together.
    void reserve(std::size_t count, std::size_t bytes) { makeRoom(count, bytes); }
    void push_back(std::string_view domain)
    {
        makeRoom(1, domain.size());
        std::char_traits<char>::copy(block_.get() + textSize_, domain.data(), domain.size());
        textSize_ += static_cast<Offset>(domain.size());
        setEnd(count_++, textSize_);
    }
    // Suffixes for pushWithEachSuffix, prepared once for many stems: each
    // is kept in 8 bytes where it fits, so that one move writes it.
    class Suffixes {
    public:
        explicit Suffixes(std::span<const std::string_view> suffixes);
        std::size_t size() const { return texts_.size(); }
        // Bytes of all suffixes together.
        std::size_t textSize() const { return textSize_; }

    private:
        friend class DomainList;
        std::vector<std::string_view> texts_;
        std::vector<std::uint64_t> padded_; // the bytes of each suffix of 8 bytes or less
        std::size_t textSize_ = 0;
    };
    // Appends `stem` + suffix for every suffix, in their order: "*a." with
    // "com" and "org" gives "*a.com" and "*a.org". The text grows once.
    void pushWithEachSuffix(std::string_view stem, const Suffixes& suffixes);
    void clear()
    {
        textSize_ = 0;
        count_ = 0;
    }

    // Removes the domains `remove(index, domain)` is true for, keeping the
    // order of the others; returns how many were removed.
    template <typename Predicate>
    std::size_t eraseIfAt(Predicate remove)
    {
        Offset written = 0;
        Offset kept = 0;
        Offset begin = 0;
        for (Offset i = 0; i < count_; ++i) {
            const Offset end = endAt(i);
            const std::string_view domain(block_.get() + begin, end - begin);
            if (!remove(std::size_t(i), domain)) {
                if (written != begin)
                    std::char_traits<char>::move(block_.get() + written, domain.data(), domain.size());
                written += end - begin;
                // Ends are stored from the back: the kept one's slot is at
                // or after the slot just read, never one still to be read.
                setEnd(kept++, written);
            }
            begin = end;
        }
        const std::size_t removed = count_ - kept;
        textSize_ = written;
        count_ = kept;
        return removed;
    }
    template <typename Predicate>
    std::size_t eraseIf(Predicate remove)
    {
        return eraseIfAt([&](std::size_t, std::string_view domain) { return remove(domain); });
    }

    friend bool operator==(const DomainList& a, const DomainList& b);
    friend bool operator==(const DomainList& list, const std::vector<std::string>& domains);

private:
    // A list of four gigabytes is not met in practice; 32-bit sizes keep a
    // list as small as a vector in an entry.
    using Offset = std::uint32_t;

    Offset endAt(std::size_t index) const
    {
        Offset end;
        std::memcpy(&end, block_.get() + capacity_ - sizeof(Offset) * (index + 1), sizeof end);
        return end;
    }
    void setEnd(std::size_t index, Offset end)
    {
        std::memcpy(block_.get() + capacity_ - sizeof(Offset) * (index + 1), &end, sizeof end);
    }
    // Room for `count` more domains of `bytes` more text; throws past the
    // 32-bit range, as a container does past its maximum size.
    void makeRoom(std::size_t count, std::size_t bytes);

    // One block: the text from the front, the end of each domain from the
    // back (the first domain's end in the last four bytes), so that a list
    // is one allocation.
    std::unique_ptr<char[]> block_;
    Offset textSize_ = 0;
    Offset count_ = 0;
    Offset capacity_ = 0;
};

} // namespace velmora
