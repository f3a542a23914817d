#include "ContentBlockerConverter/Entries/DomainList.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace velmora {

DomainList::DomainList(std::initializer_list<std::string_view> domains)
{
    std::size_t bytes = 0;
    for (std::string_view domain : domains)
        bytes += domain.size();
    reserve(domains.size(), bytes);
    for (std::string_view domain : domains)
        push_back(domain);
}

DomainList::DomainList(const std::vector<std::string>& domains)
{
    std::size_t bytes = 0;
    for (const std::string& domain : domains)
        bytes += domain.size();
    reserve(domains.size(), bytes);
    for (const std::string& domain : domains)
        push_back(domain);
}

void DomainList::pushWithEachSuffix(std::string_view stem, std::span<const std::string_view> suffixes)
{
    std::size_t bytes = stem.size() * suffixes.size();
    for (std::string_view suffix : suffixes)
        bytes += suffix.size();
    const std::size_t start = text_.size();
    if (start + bytes > std::numeric_limits<Offset>::max())
        throw std::length_error("DomainList: text past 4 GiB");
    ends_.reserve(ends_.size() + suffixes.size());
    text_.resize_and_overwrite(start + bytes, [&](char* buffer, std::size_t) {
        char* p = buffer + start;
        for (std::string_view suffix : suffixes) {
            p = std::copy(stem.begin(), stem.end(), p);
            p = std::copy(suffix.begin(), suffix.end(), p);
            ends_.push_back(static_cast<Offset>(p - buffer));
        }
        return start + bytes;
    });
}

DomainList::Offset DomainList::endOffset() const
{
    if (text_.size() > std::numeric_limits<Offset>::max())
        throw std::length_error("DomainList: text past 4 GiB");
    return static_cast<Offset>(text_.size());
}

bool operator==(const DomainList& list, const std::vector<std::string>& domains)
{
    if (list.size() != domains.size())
        return false;
    for (std::size_t i = 0; i < domains.size(); ++i)
        if (list[i] != domains[i])
            return false;
    return true;
}

} // namespace velmora
