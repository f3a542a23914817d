#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace velmora {

class ExpandedDomainList;

// An entry's "if-domain" or "unless-domain" list: the domains in order, held
// back to back in one block with the end of each, so that a list of
// thousands costs one allocation instead of one a domain.
//
//   DomainList list { "*a.org" };
//   list.push_back("*b.org");
//   list.forEach([](std::string_view domain) { ... });
//   list.eraseIf([](std::string_view domain) { return domain == "*a.org"; });
//
// A "site.*" domain stands for a hundred: pushWildcard() keeps it as its
// stem, and the list counts, checks, compares and writes out the domains it
// stands for without making them. forEach() and anyOf() read any list, with
// views that last for the call. Views that outlast a call (the iterators,
// operator[], text()) are only had from an ExpandedDomainList, the same
// list with every wildcard made into its domains:
//
//   ExpandedDomainList expanded = std::move(list).expanded();
//   for (std::string_view domain : expanded) ...
//   list = std::move(expanded).held();
class DomainList {
public:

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
    // What the list holds: its domains back to back, a wildcard's as its
    // stem. With wildcardSuffixes(), what checks of every byte look at.
    std::string_view heldText() const { return std::string_view(block_.get(), textSize_); }
    const Suffixes* wildcardSuffixes() const { return wildcards_ > 0 ? suffixes_ : nullptr; }

    // The domain of a list of one (never a wildcard, which stands for
    // more); nothing for any other list.
    std::optional<std::string_view> onlyDomain() const
    {
        if (count_ != 1 || wildcards_ > 0)
            return std::nullopt;
        return itemAt(0);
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
    // Makes every domain a wildcard stands for, in place: for a list
    // searched many times over. A list without wildcards stays as it is.
    void expandWildcards();
    // The same list in the form read through views.
    ExpandedDomainList expanded() &&;
    void clear()
    {
        textSize_ = 0;
        count_ = 0;
        wildcards_ = 0;
    }

    // Removes the domains `remove(domain)` is true for, keeping the order of
    // the others; returns how many were removed. The wildcards' domains are
    // made first.
    template <typename Predicate>
    std::size_t eraseIf(Predicate remove)
    {
        expandWildcards();
        return eraseIfAt([&](std::size_t, std::string_view domain) { return remove(domain); });
    }

    friend bool operator==(const DomainList& a, const DomainList& b);
    friend bool operator==(const DomainList& list, const std::vector<std::string>& domains);

private:
    friend class ExpandedDomainList;

    // eraseIf for a list without wildcards, with each domain's index.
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
    // The item at `index`: a domain, or a wildcard's stem.
    std::string_view itemAt(std::size_t index) const
    {
        const std::size_t begin = index == 0 ? 0 : endAt(index - 1);
        return std::string_view(block_.get() + begin, endAt(index) - begin);
    }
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

// A DomainList with every wildcard made into the domains it stands for, so
// that each domain is held and can be read as a view into the list, as
// long as the list is not changed (moving it does not change it). Made
// from a DomainList (expanded()) and turned back into one (held()) without
// a copy.
//
//   ExpandedDomainList list { "*a.org", "*b.org" };
//   std::unordered_set<std::string_view> index(list.begin(), list.end());
//   list.eraseIfAt([&](std::size_t i, std::string_view domain) { return removed[i]; });
class ExpandedDomainList {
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
        const_iterator(const ExpandedDomainList* list, std::size_t index) : list_(list), index_(index) {}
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
        const ExpandedDomainList* list_ = nullptr;
        std::size_t index_ = 0;
    };
    using iterator = const_iterator;


    ExpandedDomainList() = default;
    ExpandedDomainList(std::initializer_list<std::string_view> domains) : list_(domains) {}
    explicit ExpandedDomainList(const std::vector<std::string>& domains) : list_(domains) {}

    std::size_t size() const { return list_.count_; }
    bool empty() const { return list_.count_ == 0; }
    // Bytes of all domains together, without separators.
    std::size_t textSize() const { return list_.textSize_; }
    // All domains back to back, without separators.
    std::string_view text() const { return list_.heldText(); }
    std::string_view operator[](std::size_t index) const { return list_.itemAt(index); }
    std::string_view front() const { return (*this)[0]; }
    std::string_view back() const { return (*this)[size() - 1]; }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size()); }

    void reserve(std::size_t count, std::size_t bytes) { list_.reserve(count, bytes); }
    void push_back(std::string_view domain) { list_.push_back(domain); }
    void clear() { list_.clear(); }
    // Removes the domains `remove(index, domain)` is true for, keeping the
    // order of the others; returns how many were removed.
    template <typename Predicate>
    std::size_t eraseIfAt(Predicate remove)
    {
        return list_.eraseIfAt(remove);
    }
    template <typename Predicate>
    std::size_t eraseIf(Predicate remove)
    {
        return list_.eraseIf(remove);
    }

    // The list as a DomainList, for what reads any list.
    const DomainList& held() const& { return list_; }
    DomainList held() && { return std::move(list_); }

    friend bool operator==(const ExpandedDomainList& a, const ExpandedDomainList& b) { return a.list_ == b.list_; }
    friend bool operator==(const ExpandedDomainList& list, const std::vector<std::string>& domains) { return list.list_ == domains; }

private:
    friend class DomainList;
    explicit ExpandedDomainList(DomainList&& list) : list_(std::move(list)) { list_.expandWildcards(); }

    DomainList list_; // holds no wildcard
};

inline ExpandedDomainList DomainList::expanded() &&
{
    return ExpandedDomainList(std::move(*this));
}

} // namespace velmora
