#include "ContentBlockerEngine/BlockerData.h"

#include "ContentBlockerConverter/Support/JsonText.h"

#include <string_view>

namespace velmora {
namespace {

void appendList(std::string& out, std::string_view key, const std::vector<std::string>& items, bool last)
{
    out.append("  \"");
    out.append(key);
    out.append("\": [");
    for (std::size_t i = 0; i < items.size(); ++i) {
        out.append(i == 0 ? "\n    \"" : ",\n    \"");
        json::appendEscaped(out, items[i]);
        out.push_back('"');
    }
    if (!items.empty())
        out.append("\n  ");
    out.append(last ? "]\n" : "],\n");
}

} // namespace

std::string BlockerData::toJson() const
{
    std::size_t size = 96;
    for (const auto* list : { &cssExtended, &cssInject, &scriptlets, &scripts })
        for (const std::string& item : *list)
            size += item.size() + 8;
    std::string out;
    out.reserve(size);
    out.append("{\n");
    appendList(out, "cssExtended", cssExtended, false);
    appendList(out, "cssInject", cssInject, false);
    appendList(out, "scriptlets", scriptlets, false);
    appendList(out, "scripts", scripts, true);
    out.push_back('}');
    return out;
}

} // namespace velmora
