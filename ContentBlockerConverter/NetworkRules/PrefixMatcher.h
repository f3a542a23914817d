#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora {

// A byte trie over a fixed list of texts, answering which of them a text
// starts with. Built for the handful of URL prefixes that come in front of a
// host name in a network rule ("||", "|https://", "@@://", ...), so a match
// is one walk over the first few bytes.
//
//   PrefixMatcher matcher({ "||", "://" });
//   matcher.matchPrefix("||example.org^");   // { lastIndex 1, prefix "||" }
//   matcher.matchPrefix("example.org");      // nothing
class PrefixMatcher {
public:
    struct Match {
        std::size_t lastIndex; // position of the last byte of the stored text in the input
        std::string_view prefix; // the stored text; lives as long as the matcher
    };

    explicit PrefixMatcher(std::initializer_list<std::string_view> texts);

    // The first stored text met on the walk down the input's bytes. The
    // stored texts of the network-rule matcher are never a proper prefix of
    // one another, so this is the only one that matches.
    std::optional<Match> matchPrefix(std::string_view text) const;

    // The eighteen prefixes that may precede a host name in a URL pattern;
    // built on first use, safe when two threads get there at once.
    static const PrefixMatcher& urlPrefixes();

private:
    struct TrieNode {
        // Byte -> index into nodes_. A handful of children at most, so a
        // linear scan beats any map.
        std::vector<std::pair<unsigned char, std::uint32_t>> children;
        bool isEnd = false;
        std::optional<std::string> prefix;
    };

    std::optional<std::uint32_t> child(const TrieNode&, unsigned char byte) const;

    std::vector<TrieNode> nodes_; // nodes_[0] is the root
};

} // namespace velmora
