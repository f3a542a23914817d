#include "ContentBlockerEngine/RequiredLiterals.h"

#include <cctype>

namespace velmora::engine {

// Expression syntax that marks a shortcut as taken from an expression; an
// unescaped "." alone does not (plain shortcuts keep their dots).
constexpr std::string_view kExpressionSyntax = R"(\^$[]()|*+?{})";

std::vector<std::string> requiredLiterals(std::string_view expression)
{
    std::vector<std::string> literals;
    std::string current;
    auto endRun = [&] {
        if (!current.empty())
            literals.push_back(std::move(current));
        current.clear();
    };
    int depth = 0;
    int classDepth = 0;
    for (std::size_t i = 0; i < expression.size(); ++i) {
        char c = expression[i];
        if (classDepth > 0) {
            if (c == '\\')
                ++i;
            else if (c == '[')
                ++classDepth;
            else if (c == ']')
                --classDepth;
            continue;
        }
        if (c == '[') {
            classDepth = 1;
            endRun();
            continue;
        }
        if (c == '{') {
            // A repetition count: its digits are no text of the address.
            const std::size_t close = expression.find('}', i);
            endRun();
            if (close == std::string_view::npos)
                break;
            i = close;
            continue;
        }
        if (c == '(' || c == ')') {
            depth += c == '(' ? 1 : -1;
            endRun();
            continue;
        }
        if (depth > 0)
            continue;
        if (c == '|')
            return {};
        std::size_t length = 1;
        if (c == '\\') {
            if (i + 1 >= expression.size())
                break;
            char escaped = expression[i + 1];
            if (std::isalnum(static_cast<unsigned char>(escaped))) {
                endRun(); // \d, \w, \b...: a class or an assertion
                ++i;
                continue;
            }
            c = escaped;
            length = 2;
        } else if (c == '.' || kExpressionSyntax.find(c) != std::string_view::npos) {
            endRun();
            continue;
        }
        char next = i + length < expression.size() ? expression[i + length] : '\0';
        if (next == '?' || next == '*' || next == '{') {
            endRun(); // optional or counted: not required as it stands
        } else {
            current.push_back(c);
        }
        i += length - 1;
    }
    endRun();
    return literals;
}

} // namespace velmora::engine

namespace velmora::engine {

std::vector<std::string> literalsEveryMatchHolds(std::string_view pattern)
{
    if (pattern.find("(?") != std::string_view::npos || pattern.find('|') != std::string_view::npos)
        return {};
    for (std::size_t i = 0; i + 1 < pattern.size(); ++i) {
        if (pattern[i] != '\\')
            continue;
        // A letter or digit escape may be a class or a code; an escaped
        // bracket is not read right inside a group.
        const char escaped = pattern[i + 1];
        if (std::isalnum(static_cast<unsigned char>(escaped)) || std::string_view("()[]{}").find(escaped) != std::string_view::npos)
            return {};
        ++i;
    }
    return requiredLiterals(pattern);
}

} // namespace velmora::engine
