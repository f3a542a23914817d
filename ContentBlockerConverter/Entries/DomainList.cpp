/*
 * Holds a list of domains in one block, with the text packed from the front and the end offset of
 * each item packed at the back. A wildcard is held once, as its stem with a mark in its end
 * offset, and stands for that stem followed by each suffix of a Suffixes object that the list
 * points to but does not own. Appending first calls makeRoom, which may move the block, then
 * writes text and ends, and updates the counts. Comparison and expansion work on the domains a
 * wildcard stands for.
 */
#include "ContentBlockerConverter/Entries/DomainList.h"

#include "Text/Memory.h"
#include "Text/Text.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

namespace velmora {

namespace {

// Fills an empty list with `domains`, in one allocation.
template <typename Domains>
void fill(DomainList& list, const Domains& domains)
{
    // The sizes are summed first: "a.org" and "b.com" reserve 2 ends and 10 bytes.
    std::size_t bytes = 0;
    for (std::string_view domain : domains)
        bytes += domain.size();
    list.reserve(domains.size(), bytes);
    for (std::string_view domain : domains)
        list.push_back(domain);
}

} // namespace

DomainList::DomainList(std::initializer_list<std::string_view> domains)
{
    fill(*this, domains);
}

DomainList::DomainList(const std::vector<std::string>& domains)
{
    fill(*this, domains);
}

// The new block is sized for what is held, without the spare room of `other`. Ends are placed from
// the back of a block, so with another capacity they are set one by one; the raw values keep the
// wildcard marks. Both lists then point to the same Suffixes.
DomainList::DomainList(const DomainList& other)
{
    // Must come before the counts are set, since makeRoom adds what it is asked for to what the
    // list already holds.
    makeRoom(other.count_, other.textSize_);
    std::char_traits<char>::copy(block_.get(), other.block_.get(), other.textSize_);
    for (Offset i = 0; i < other.count_; ++i)
        setEnd(i, other.rawEndAt(i));
    textSize_ = other.textSize_;
    count_ = other.count_;
    wildcards_ = other.wildcards_;
    suffixes_ = other.suffixes_;
}

// The source becomes an empty list. Its capacity has to go to zero with its block, or a later
// makeRoom would find room in a block that is gone.
DomainList::DomainList(DomainList&& other) noexcept
    : block_(std::move(other.block_))
    , textSize_(std::exchange(other.textSize_, 0))
    , count_(std::exchange(other.count_, 0))
    , capacity_(std::exchange(other.capacity_, 0))
    , wildcards_(std::exchange(other.wildcards_, 0))
    , suffixes_(std::exchange(other.suffixes_, nullptr))
{
}

DomainList& DomainList::operator=(const DomainList& other)
{
    // The copy is made in full before anything here changes, so a failed allocation leaves this
    // list as it was.
    if (this != &other)
        *this = DomainList(other);
    return *this;
}

DomainList& DomainList::operator=(DomainList&& other) noexcept
{
    // Moving a list onto itself keeps its contents: std::exchange returns the old value after
    // zeroing the member, and the assignment puts it back.
    block_ = std::move(other.block_);
    textSize_ = std::exchange(other.textSize_, 0);
    count_ = std::exchange(other.count_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    wildcards_ = std::exchange(other.wildcards_, 0);
    suffixes_ = std::exchange(other.suffixes_, nullptr);
    return *this;
}

// The size of the text with wildcards written out, where textSize_ counts a stem once.
std::size_t DomainList::textSize() const
{
    if (wildcards_ == 0)
        return textSize_;
    // Each stem is written once a suffix.
    std::size_t size = textSize_;
    Offset begin = 0;
    for (Offset i = 0; i < count_; ++i) {
        const Offset end = endAt(i);
        // Stem "shop." with "com" and "de": 5 bytes are held, and 5 * (2 - 1) + 5 = 10 are added,
        // giving the 15 bytes of "shop.com" and "shop.de".
        if (isWildcardAt(i))
            size += (end - begin) * (suffixes_->size() - 1) + suffixes_->textSize();
        begin = end;
    }
    return size;
}

bool DomainList::containsEmpty() const
{
    Offset previous = 0;
    bool found = false;
    for (Offset i = 0; i < count_; ++i) {
        const Offset end = endAt(i);
        // An item is empty when it ends where the one before it ended. An empty stem still gives
        // non-empty domains unless one of its suffixes is empty too.
        found |= end == previous && (!isWildcardAt(i) || suffixes_->containsEmpty());
        previous = end;
    }
    return found;
}

// Makes room for `count` more ends and `bytes` more text. When it throws, the list is unchanged;
// when it grows, pointers into the old block are invalid, so callers fetch block_ afterwards.
void DomainList::makeRoom(std::size_t count, std::size_t bytes)
{
    // Below the mark bit, so that an offset can't be taken for a marked one, and a whole number of
    // ends, so that rounding up below can't pass it.
    constexpr std::size_t kMaximum = (kWildcardMark - 1) & ~std::size_t(sizeof(Offset) - 1);
    const std::size_t endBytes = sizeof(Offset) * count_;
    // Each request is bounded by itself first, which keeps the sum below from wrapping around.
    if (bytes > kMaximum || count > kMaximum / sizeof(Offset))
        throw std::length_error("DomainList: past 2 GiB");
    const std::size_t needed = textSize_ + bytes + endBytes + sizeof(Offset) * count;
    if (needed <= capacity_)
        return;
    if (needed > kMaximum)
        throw std::length_error("DomainList: past 2 GiB");
    // Doubling keeps pushing one at a time linear; the block stays a whole
    // number of ends long so that the ends are aligned.
    std::size_t capacity = std::max(needed, std::min(kMaximum, 2 * std::size_t(capacity_)));
    capacity = (capacity + sizeof(Offset) - 1) & ~std::size_t(sizeof(Offset) - 1);
    std::unique_ptr<char[]> block = std::make_unique_for_overwrite<char[]>(capacity);
    if (block_) {
        std::char_traits<char>::copy(block.get(), block_.get(), textSize_);
        // Ends are found by their distance from the back, so they move to the back of the new
        // block. capacity_ must still be the old one here.
        std::char_traits<char>::copy(block.get() + capacity - endBytes, block_.get() + capacity_ - endBytes, endBytes);
    }
    block_ = std::move(block);
    capacity_ = static_cast<Offset>(capacity);
}

// Prepares the suffixes once for many stems. A suffix of up to 8 bytes is also kept in a
// zero-filled 8-byte word, which pushWithEachSuffix can copy in one fixed-size move; the word of a
// longer one stays zero and is not used.
DomainList::Suffixes::Suffixes(std::span<const std::string_view> suffixes)
    : padded_(suffixes.size(), 0)
{
    for (std::size_t i = 0; i < suffixes.size(); ++i) {
        joined_.append(suffixes[i]);
        textSize_ += suffixes[i].size();
        containsEmpty_ = containsEmpty_ || suffixes[i].empty();
        longest_ = std::max(longest_, suffixes[i].size());
        if (suffixes[i].size() <= sizeof(std::uint64_t))
            std::memcpy(&padded_[i], suffixes[i].data(), suffixes[i].size());
    }
    // One check of the joined text covers the suffixes together. An empty one would leave no trace
    // in it, so it is ruled out separately.
    hostNameText_ = !containsEmpty_ && text::isHostNameText(joined_);
    // Views of the joined text: the suffixes given need not outlive this.
    std::size_t begin = 0;
    // Only now is joined_ complete; views taken while it was still growing could be left dangling.
    for (std::string_view suffix : suffixes) {
        texts_.push_back(std::string_view(joined_).substr(begin, suffix.size()));
        set_.insert(texts_.back());
        begin += suffix.size();
    }
}

// Appends the domains written out, in suffix order. `stem` must not view this list's own text, as
// makeRoom may free it.
void DomainList::pushWithEachSuffix(std::string_view stem, const Suffixes& suffixes)
{
    const std::size_t count = suffixes.size();
    makeRoom(count, stem.size() * count + suffixes.textSize());
    char* p = block_.get() + textSize_;
    // A whole 8-byte move may run past the suffix, never into the ends,
    // which will reach down to here.
    const char* endsStart = block_.get() + capacity_ - sizeof(Offset) * (count_ + count);
    for (std::size_t i = 0; i < count; ++i) {
        p = memory::copyShort(p, stem.data(), stem.size());
        const std::string_view suffix = suffixes.texts_[i];
        if (suffix.size() <= sizeof(std::uint64_t) && p + sizeof(std::uint64_t) <= endsStart)
            std::memcpy(p, &suffixes.padded_[i], sizeof(std::uint64_t));
        else
            std::memcpy(p, suffix.data(), suffix.size());
        // Advances by the suffix's own length, so the next stem overwrites any padding; after the
        // last suffix the padding lies beyond textSize_.
        p += suffix.size();
        setEnd(count_++, static_cast<Offset>(p - block_.get()));
    }
    textSize_ = static_cast<Offset>(p - block_.get());
}

void DomainList::pushWildcard(std::string_view stem, const Suffixes& suffixes)
{
    // A wildcard stands for two domains or more, so that a list of one
    // domain never holds one.
    if (suffixes.size() < 2 || (wildcards_ > 0 && suffixes_ != &suffixes)) {
        pushWithEachSuffix(stem, suffixes);
        return;
    }
    makeRoom(1, stem.size());
    std::char_traits<char>::copy(block_.get() + textSize_, stem.data(), stem.size());
    textSize_ += static_cast<Offset>(stem.size());
    setEnd(count_++, textSize_ | kWildcardMark);
    ++wildcards_;
    suffixes_ = &suffixes;
}

void DomainList::expandWildcards()
{
    if (wildcards_ == 0)
        return;
    DomainList expanded;
    // size() counts domains, not held items, so the reserved room fits the expanded list.
    expanded.reserve(size(), textSize());
    Offset begin = 0;
    for (Offset i = 0; i < count_; ++i) {
        const Offset end = endAt(i);
        const std::string_view item(block_.get() + begin, end - begin);
        if (isWildcardAt(i))
            expanded.pushWithEachSuffix(item, *suffixes_);
        else
            expanded.push_back(item);
        begin = end;
    }
    *this = std::move(expanded);
}

namespace {

std::vector<std::string> domainsOf(const DomainList& list)
{
    std::vector<std::string> domains;
    domains.reserve(list.size());
    list.forEach([&](std::string_view domain) { domains.emplace_back(domain); });
    return domains;
}

} // namespace

// With a wildcard on either side the domains are compared in order, so a wildcard list equals the
// same list written out. The sizes go first to spare building the strings.
bool operator==(const DomainList& a, const DomainList& b)
{
    if (a.wildcards_ > 0 || b.wildcards_ > 0)
        return a.size() == b.size() && domainsOf(a) == domainsOf(b);
    if (a.count_ != b.count_ || a.heldText() != b.heldText())
        return false;
    // Equal text is not enough: "ab", "c" and "a", "bc" both hold "abc" in two items, but their
    // first ends are 2 and 1.
    for (DomainList::Offset i = 0; i < a.count_; ++i)
        if (a.endAt(i) != b.endAt(i))
            return false;
    return true;
}

bool operator==(const DomainList& list, const std::vector<std::string>& domains)
{
    return list.size() == domains.size() && domainsOf(list) == domains;
}

} // namespace velmora
