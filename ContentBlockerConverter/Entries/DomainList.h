#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// An entry's "if-domain" or "unless-domain" list: the domains in order, held
// back to back in one text with the end of each, so that a list of thousands
// (a "site.*" domain alone becomes a hundred) costs two allocations instead
// of one a domain. Items are read as views into the list; changing or moving
// the list invalidates them, as with a std::string.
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

    std::size_t size() const { return ends_.size(); }
    bool empty() const { return ends_.empty(); }
    // Bytes of all domains together, without separators.
    std::size_t textSize() const { return text_.size(); }
    // All domains back to back, without separators.
    std::string_view text() const { return text_; }

    std::string_view operator[](std::size_t index) const
    {
        const std::size_t begin = index == 0 ? 0 : ends_[index - 1];
        return std::string_view(text_).substr(begin, ends_[index] - begin);
    }
    std::string_view front() const { return (*this)[0]; }
    std::string_view back() const { return (*this)[size() - 1]; }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size()); }

    // Room for `count` more domains of `bytes` bytes together.
    void reserve(std::size_t count, std::size_t bytes)
    {
        ends_.reserve(ends_.size() + count);
        text_.reserve(text_.size() + bytes);
    }
    void push_back(std::string_view domain)
    {
        text_.append(domain);
        ends_.push_back(endOffset());
    }
    // Appends `stem` + suffix for every suffix, in their order: "*a." with
    // "com" and "org" gives "*a.com" and "*a.org". The text grows once.
    void pushWithEachSuffix(std::string_view stem, std::span<const std::string_view> suffixes);
    void clear()
    {
        text_.clear();
        ends_.clear();
    }

    // Removes the domains `remove(index, domain)` is true for, keeping the
    // order of the others; returns how many were removed.
    template <typename Predicate>
    std::size_t eraseIfAt(Predicate remove)
    {
        std::size_t written = 0;
        std::size_t kept = 0;
        std::size_t begin = 0;
        for (std::size_t i = 0; i < ends_.size(); ++i) {
            const std::size_t end = ends_[i];
            const std::string_view domain(text_.data() + begin, end - begin);
            if (!remove(i, domain)) {
                if (written != begin)
                    std::char_traits<char>::move(text_.data() + written, domain.data(), domain.size());
                written += end - begin;
                ends_[kept++] = static_cast<Offset>(written);
            }
            begin = end;
        }
        const std::size_t removed = ends_.size() - kept;
        text_.resize(written);
        ends_.resize(kept);
        return removed;
    }
    template <typename Predicate>
    std::size_t eraseIf(Predicate remove)
    {
        return eraseIfAt([&](std::size_t, std::string_view domain) { return remove(domain); });
    }

    friend bool operator==(const DomainList&, const DomainList&) = default;
    friend bool operator==(const DomainList& list, const std::vector<std::string>& domains);

private:
    // A list of four gigabytes is not met in practice; the ends take half
    // the room of std::size_t ones.
    using Offset = std::uint32_t;

    // The end of the text as an offset; throws past its range, as a
    // container does past its maximum size.
    Offset endOffset() const;

    std::string text_;
    std::vector<Offset> ends_;
};

} // namespace velmora
