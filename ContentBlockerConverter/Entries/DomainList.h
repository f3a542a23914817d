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
#include <unordered_set>
#include <vector>

namespace velmora {

// An entry's "if-domain" or "unless-domain" list: the domains in order, held
// back to back in one block with the end of each, so that a list of
// thousands costs one allocation instead of one a domain. Items are read as
// views into the list; changing the list invalidates them, as with a
// std::string (moving it does not).
//
//   DomainList list { "*a.org" };
//   list.push_back("*b.org");
//   for (std::string_view domain : list) ...
//   list.eraseIf([](std::string_view domain) { return domain == "*a.org"; });
//
// A "site.*" domain stands for a hundred: pushWildcard() keeps it as its
// stem, and the list counts, checks, compares and writes out the domains it
// stands for without making them. Reading such a list domain by domain
// through views (operator[], the iterators, text(), front(), back()) needs
// expandWildcards() first, and throws std::logic_error without it;
// forEach() and anyOf() read any list, with views that last for the call.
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

    class Suffixes;

    // Domains, counting those a wildcard stands for.
    std::size_t size() const { return count_ - wildcards_ + std::size_t(wildcards_) * suffixCount(); }
    bool empty() const { return size() == 0; }
    // Bytes of all domains together, without separators.
    std::size_t textSize() const;
    bool hasWildcards() const { return wildcards_ > 0; }
    // All domains back to back, without separators.
    std::string_view text() const
    {
        requireExpanded();
        return heldText();
    }
    // What the list holds: its domains back to back, a wildcard's as its
    // stem. With wildcardSuffixes(), what checks of every byte look at.
    std::string_view heldText() const { return std::string_view(block_.get(), textSize_); }
    const Suffixes* wildcardSuffixes() const { return wildcards_ > 0 ? suffixes_ : nullptr; }

    std::string_view operator[](std::size_t index) const
    {
        requireExpanded();
        const std::size_t begin = index == 0 ? 0 : endAt(index - 1);
        return std::string_view(block_.get() + begin, endAt(index) - begin);
    }
    // Whether any domain is the empty text.
    bool containsEmpty() const;
    // Calls `visit(head, tail)` for each domain in order, the domain being
    // head + tail: a wildcard's are its stem and each suffix, any other's
    // is itself and "". The walk for the passes over every domain.
    template <typename Visit>
    void forEachPart(Visit&& visit) const
    {
        Offset begin = 0;
        for (Offset i = 0; i < count_; ++i) {
            const Offset end = endAt(i);
            const std::string_view item(block_.get() + begin, end - begin);
            if (!isWildcardAt(i))
                visit(item, std::string_view());
            else
                for (std::string_view suffix : suffixes_->texts_)
                    visit(item, suffix);
            begin = end;
        }
    }
    // Whether `test(item, suffixes)` holds for any item, in order: a domain
    // with null, or a wildcard's stem with the suffixes it takes.
    template <typename Test>
    bool anyItem(Test&& test) const
    {
        Offset begin = 0;
        for (Offset i = 0; i < count_; ++i) {
            const Offset end = endAt(i);
            if (test(std::string_view(block_.get() + begin, end - begin), isWildcardAt(i) ? suffixes_ : nullptr))
                return true;
            begin = end;
        }
        return false;
    }
    // Calls `visit` with each domain in order; a view made for a wildcard's
    // domain lasts for the call.
    template <typename Visit>
    void forEach(Visit&& visit) const
    {
        anyOf([&](std::string_view domain) {
            visit(domain);
            return false;
        });
    }
    // Whether `test` holds for any domain, in order; the same views.
    template <typename Test>
    bool anyOf(Test&& test) const
    {
        std::string made;
        Offset begin = 0;
        for (Offset i = 0; i < count_; ++i) {
            const Offset end = endAt(i);
            const std::string_view item(block_.get() + begin, end - begin);
            begin = end;
            if (!isWildcardAt(i)) {
                if (test(item))
                    return true;
                continue;
            }
            // The stem is copied once, each suffix after it in turn.
            made.resize(item.size() + suffixes_->longest_);
            std::char_traits<char>::copy(made.data(), item.data(), item.size());
            for (std::string_view suffix : suffixes_->texts_) {
                std::char_traits<char>::copy(made.data() + item.size(), suffix.data(), suffix.size());
                if (test(std::string_view(made.data(), item.size() + suffix.size())))
                    return true;
            }
        }
        return false;
    }
    std::string_view front() const { return (*this)[0]; }
    std::string_view back() const { return (*this)[size() - 1]; }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size()); }

    // Room for `count` more items (domains or stems) of `bytes` bytes
    // together.
    void reserve(std::size_t count, std::size_t bytes) { makeRoom(count, bytes); }
    void push_back(std::string_view domain)
    {
        makeRoom(1, domain.size());
        std::char_traits<char>::copy(block_.get() + textSize_, domain.data(), domain.size());
        textSize_ += static_cast<Offset>(domain.size());
        setEnd(count_++, textSize_);
    }
    // Suffixes for pushWithEachSuffix and pushWildcard, prepared once for
    // many stems: each is kept in 8 bytes where it fits, so that one move
    // writes it. Holds views of itself: neither copied nor moved.
    class Suffixes {
    public:
        explicit Suffixes(std::span<const std::string_view> suffixes);
        Suffixes(const Suffixes&) = delete;
        Suffixes& operator=(const Suffixes&) = delete;
        std::size_t size() const { return texts_.size(); }
        std::string_view operator[](std::size_t index) const { return texts_[index]; }
        // Bytes of all suffixes together.
        std::size_t textSize() const { return textSize_; }
        // All suffixes back to back.
        std::string_view text() const { return joined_; }
        bool contains(std::string_view suffix) const { return set_.contains(suffix); }
        bool containsEmpty() const { return containsEmpty_; }
        // Whether every suffix is a host name's text (text::isHostNameText)
        // and not empty: known once, asked of every entry that holds a
        // wildcard.
        bool isHostNameText() const { return hostNameText_; }
        std::size_t longest() const { return longest_; }

    private:
        friend class DomainList;
        std::vector<std::string_view> texts_;
        std::vector<std::uint64_t> padded_; // the bytes of each suffix of 8 bytes or less
        std::string joined_;
        std::unordered_set<std::string_view> set_; // views of joined_
        std::size_t textSize_ = 0;
        std::size_t longest_ = 0;
        bool containsEmpty_ = false;
        bool hostNameText_ = true;
    };
    // Appends `stem` + suffix for every suffix, in their order: "*a." with
    // "com" and "org" gives "*a.com" and "*a.org". The text grows once.
    void pushWithEachSuffix(std::string_view stem, const Suffixes& suffixes);
    // The same domains, kept as the stem until the list is expanded.
    // `suffixes` must outlive the list and its copies; a list keeps one set
    // of suffixes, and expands what it holds before taking another.
    void pushWildcard(std::string_view stem, const Suffixes& suffixes);
    // Makes every domain a wildcard stands for; a list without wildcards
    // stays as it is.
    void expandWildcards();
    void clear()
    {
        textSize_ = 0;
        count_ = 0;
        wildcards_ = 0;
    }

    // Removes the domains `remove(index, domain)` is true for, keeping the
    // order of the others; returns how many were removed.
    template <typename Predicate>
    std::size_t eraseIfAt(Predicate remove)
    {
        expandWildcards();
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
    // A list of two gigabytes is not met in practice; 32-bit sizes keep a
    // list small in an entry. An end's top bit marks a wildcard's stem.
    using Offset = std::uint32_t;
    static constexpr Offset kWildcardMark = Offset(1) << 31;

    Offset rawEndAt(std::size_t index) const
    {
        Offset end;
        std::memcpy(&end, block_.get() + capacity_ - sizeof(Offset) * (index + 1), sizeof end);
        return end;
    }
    Offset endAt(std::size_t index) const { return rawEndAt(index) & ~kWildcardMark; }
    bool isWildcardAt(std::size_t index) const { return wildcards_ > 0 && (rawEndAt(index) & kWildcardMark) != 0; }
    void setEnd(std::size_t index, Offset end)
    {
        std::memcpy(block_.get() + capacity_ - sizeof(Offset) * (index + 1), &end, sizeof end);
    }
    std::size_t suffixCount() const { return wildcards_ > 0 ? suffixes_->size() : 0; }
    void requireExpanded() const
    {
        if (wildcards_ > 0)
            throwNotExpanded();
    }
    [[noreturn]] static void throwNotExpanded();
    // Room for `count` more items of `bytes` more text; throws past 2 GiB,
    // as a container does past its maximum size.
    void makeRoom(std::size_t count, std::size_t bytes);

    // One block: the text from the front, the end of each domain from the
    // back (the first domain's end in the last four bytes), so that a list
    // is one allocation.
    std::unique_ptr<char[]> block_;
    Offset textSize_ = 0;
    Offset count_ = 0; // items: domains and wildcards' stems
    Offset capacity_ = 0;
    Offset wildcards_ = 0;
    const Suffixes* suffixes_ = nullptr; // those of the wildcards
};

} // namespace velmora
