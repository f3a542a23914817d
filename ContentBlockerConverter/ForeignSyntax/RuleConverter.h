#pragma once

#include <optional>
#include <string>
#include <string_view>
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

    static const RuleConverter& shared();

    // Zero or more native texts for one trimmed line; an absent element
    // stands for a line that cannot be converted (no rule, no error).
    Texts convertRuleText(std::string_view ruleText) const;

    // Like convertRuleText, but nothing when the line passes through
    // unchanged, so the common case copies nothing.
    std::optional<Texts> rewrite(std::string_view ruleText) const;
};

} // namespace velmora
