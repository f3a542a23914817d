#include "ContentBlockerEngine/NestedClasses.h"

namespace velmora {
namespace {

class Flattener {
public:
    explicit Flattener(std::string_view pattern) : pattern_(pattern) {}

    std::expected<std::string, std::string> run()
    {
        out_.reserve(pattern_.size());
        while (at_ < pattern_.size()) {
            const char c = pattern_[at_];
            if (c == '\\') {
                copy(2);
            } else if (c == '[') {
                out_.push_back('[');
                ++at_;
                if (at_ < pattern_.size() && pattern_[at_] == '^')
                    copy(1);
                if (auto members = copyMembers(); !members)
                    return std::unexpected(members.error());
            } else {
                copy(1);
            }
        }
        return std::move(out_);
    }

private:
    void copy(std::size_t count)
    {
        count = std::min(count, pattern_.size() - at_);
        out_.append(pattern_.substr(at_, count));
        at_ += count;
    }

    std::unexpected<std::string> refuse(std::string_view what) const
    {
        return std::unexpected(std::string(what) + " at byte " + std::to_string(at_) + " of \"" + std::string(pattern_) + "\"");
    }

    // Copies the members of a class whose "[" (and "^") are already written,
    // up to and with its closing "]"; nested classes lose their brackets.
    std::expected<void, std::string> copyMembers(bool nested = false)
    {
        // A "]" right at the start is a member, in both readings.
        if (at_ < pattern_.size() && pattern_[at_] == ']')
            copy(1);
        while (at_ < pattern_.size()) {
            const std::string_view rest = pattern_.substr(at_);
            if (rest.front() == '\\') {
                copy(2);
            } else if (rest.starts_with("[:")) {
                // A named class ("[:digit:]") means the same to both.
                const std::size_t end = rest.find(":]", 2);
                copy(end == std::string_view::npos ? rest.size() : end + 2);
            } else if (rest.starts_with("&&") || rest.starts_with("--[")) {
                return refuse("a set operation inside a class, which RE2 cannot express");
            } else if (rest.front() == '[') {
                if (rest.starts_with("[^"))
                    return refuse("a negated class inside a class, which RE2 cannot express");
                ++at_;
                if (auto members = copyMembers(true); !members)
                    return members;
            } else if (rest.front() == ']') {
                if (!nested)
                    out_.push_back(']');
                ++at_;
                return {};
            } else {
                copy(1);
            }
        }
        // Unterminated: left for the expression compiler to refuse.
        return {};
    }

    std::string_view pattern_;
    std::size_t at_ = 0;
    std::string out_;
};

} // namespace

std::expected<std::string, std::string> flattenNestedClasses(std::string_view pattern)
{
    // Most filters hold no class at all.
    if (pattern.find('[') == std::string_view::npos)
        return std::string(pattern);
    return Flattener(pattern).run();
}

} // namespace velmora
