#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora {

// Rewrites constructs of other blockers' dialects into native rule texts
// before parsing: "##+js(...)" scriptlet calls, "#$#" snippets, ":style()"
// and "$denyallow=". Every other line passes through unchanged. One shared
// instance per process (shared()), built on first use; it holds constants
// only and may be used from any thread.
class RuleConverter {
public:
    using Texts = std::vector<std::optional<std::string>>;

    static constexpr std::string_view UBO_SCRIPTLET_MASK = "##+js";
    static constexpr std::string_view UBO_SCRIPTLET_EXCEPTION_MASK = "#@#+js";
    static constexpr std::string_view UBO_CSS_STYLE_MASK = ":style(";
    // Templates: "${domains}" and "${args}" are filled in.
    static constexpr std::string_view TARVOLD_SCRIPTLET_MASK = "${domains}#%#//scriptlet(${args})";
    static constexpr std::string_view TARVOLD_SCRIPTLET_EXCEPTION_MASK = "${domains}#@%#//scriptlet(${args})";

    // Element-hiding markers and their CSS-injection counterparts.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> stylePairs { {
        { "##", "#$#" },
        { "#@#", "#@$#" },
        { "#?#", "#$?#" },
        { "#@?#", "#@$?#" },
    } };

    // Character sets stripped from both ends of a quoted argument.
    struct Chars {
        // Unicode white space without line breaks, plus one quote character.
        struct Set {
            char32_t quote;
            bool contains(char32_t codePoint) const;
        };
        static constexpr Set whitespacesAndSingleQuote { U'\'' };
        static constexpr Set whitespacesAndDoubleQuote { U'"' };
    };

    static const RuleConverter& shared();

    // Zero or more native texts for one trimmed line; an absent element
    // stands for a line that cannot be converted (no rule, no error).
    Texts convertRuleText(std::string_view ruleText) const;

    // Like convertRuleText, but nothing when the line passes through
    // unchanged, so the common case copies nothing.
    std::optional<Texts> rewrite(std::string_view ruleText) const;

    // One scriptlet or snippet argument as a quoted argument for
    // "//scriptlet(...)", read back by the scriptlet parser as it was meant:
    // a quoted argument loses its quotes (and the white space at its ends),
    // anything else is taken as it is. It goes in double quotes, or in single
    // quotes when it holds a double quote and no single quote.
    static std::string quoteArgument(std::string_view argument);
};

} // namespace velmora
