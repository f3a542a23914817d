/*
 * Writes four lists of strings as one indented JSON object. Both public functions go through the
 * same template, so lists of strings and lists of pointers to strings give the same text for the
 * same items.
 */
#include "ContentBlockerEngine/BlockerData.h"

#include "Text/JsonText.h"

#include <string_view>

namespace velmora {
namespace {

const std::string& text(const std::string& item) { return item; }
// Lets the templates read either kind of item; the pointer must not be null.
const std::string& text(const std::string* item) { return *item; }

template <typename List>
void appendList(std::string& out, std::string_view key, const List& items, bool last)
{
    out.append("  \"");
    out.append(key);
    out.append("\": [");
    for (std::size_t i = 0; i < items.size(); ++i) {
        out.append(i == 0 ? "\n    \"" : ",\n    \"");
        json::appendEscaped(out, text(items[i]));
        out.push_back('"');
    }
    // An empty list stays on one line as [].
    if (!items.empty())
        out.append("\n  ");
    out.append(last ? "]\n" : "],\n");
}

template <typename List>
std::string answerJson(const List& scripts, const List& cssExtended, const List& cssInject, const List& scriptlets)
{
    // The 96 covers the keys and brackets, and the 8 per item its comma, newline, four spaces and
    // two quotes. Escapes may still make the string grow.
    std::size_t size = 96;
    for (const List* list : { &cssExtended, &cssInject, &scriptlets, &scripts })
        for (const auto& item : *list)
            size += text(item).size() + 8;
    std::string out;
    out.reserve(size);
    out.append("{\n");
    // The keys go out in alphabetical order, not in parameter order.
    appendList(out, "cssExtended", cssExtended, false);
    appendList(out, "cssInject", cssInject, false);
    appendList(out, "scriptlets", scriptlets, false);
    appendList(out, "scripts", scripts, true);
    out.push_back('}');
    return out;
}

} // namespace

std::string BlockerData::toJson() const
{
    return answerJson(scripts, cssExtended, cssInject, scriptlets);
}

std::string blockerDataJson(std::span<const std::string* const> scripts, std::span<const std::string* const> cssExtended,
    std::span<const std::string* const> cssInject, std::span<const std::string* const> scriptlets)
{
    return answerJson(scripts, cssExtended, cssInject, scriptlets);
}

} // namespace velmora
