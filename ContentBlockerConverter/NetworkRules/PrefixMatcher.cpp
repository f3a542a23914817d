/*
 * Builds a byte trie from a fixed list of texts and walks it to find which one an input starts
 * with. The constructor fills nodes_ and nothing changes it afterwards, so the prefix views handed
 * out stay valid while the matcher lives.
 */
#include "ContentBlockerConverter/NetworkRules/PrefixMatcher.h"

namespace velmora {

PrefixMatcher::PrefixMatcher(std::initializer_list<std::string_view> texts)
{
    nodes_.emplace_back();
    for (std::string_view text : texts) {
        std::uint32_t node = 0;
        for (char c : text) {
            const auto byte = static_cast<unsigned char>(c);
            if (auto next = child(nodes_[node], byte)) {
                node = *next;
                continue;
            }
            // The index is taken before the node is appended, so it equals the new node's
            // position. Indices are used because emplace_back can move the nodes and would
            // invalidate references.
            const auto created = static_cast<std::uint32_t>(nodes_.size());
            nodes_[node].children.emplace_back(byte, created);
            nodes_.emplace_back();
            node = created;
        }
        // An empty text would mark the root, which matchPrefix never tests, so it can't match.
        nodes_[node].isEnd = true;
        nodes_[node].prefix = std::string(text);
    }
}

std::optional<std::uint32_t> PrefixMatcher::child(const TrieNode& node, unsigned char byte) const
{
    for (const auto& [key, index] : node.children)
        if (key == byte)
            return index;
    return std::nullopt;
}

std::optional<PrefixMatcher::Match> PrefixMatcher::matchPrefix(std::string_view text) const
{
    std::uint32_t node = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto next = child(nodes_[node], static_cast<unsigned char>(text[i]));
        if (!next)
            return std::nullopt;
        node = *next;
        const TrieNode& current = nodes_[node];
        if (current.isEnd)
            return Match { i, *current.prefix };
    }
    // Reached when the input is empty or ends partway through a stored text, as "|http" does.
    return std::nullopt;
}

const PrefixMatcher& PrefixMatcher::urlPrefixes()
{
    static const PrefixMatcher matcher({
        "||",
        "@@||",
        "|https://",
        "|http://",
        "@@|https://",
        "@@|http://",
        "|ws://",
        "|wss://",
        "@@|ws://",
        "@@|wss://",
        "//",
        "://",
        "@@//",
        "@@://",
        "https://",
        "http://",
        "@@https://",
        "@@http://",
    });
    return matcher;
}

} // namespace velmora
