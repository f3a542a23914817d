/*
 * Converts a catalogue between its JSON text and the groups and items in memory. Decoding parses
 * the text, then checks it group by group and item by item; the helpers throw a DecodeFailure that
 * names the place, and decodeCatalogue turns it into its error value. The first fault therefore
 * ends the decoding, and a partial catalogue is never returned. Encoding walks the same structure
 * the other way, so the key names on both sides have to stay the same.
 */
#include "Velmora/Catalogue/CatalogueDocument.h"

#include <nlohmann/json.hpp>

namespace velmora {
namespace {

using Json = nlohmann::json;

struct DecodeFailure {
    std::string message;
};

// The returned reference points into the object and is valid only while the parsed root lives. The
// lookup uses find() because operator[] on a const Json must not be given an absent key.
const Json& required(const Json& object, const char* key, const std::string& where)
{
    auto found = object.find(key);
    if (found == object.end())
        throw DecodeFailure { where + ": the key \"" + key + "\" is missing" };
    return *found;
}

std::string text(const Json& value, const char* key, const std::string& where)
{
    if (!value.is_string())
        throw DecodeFailure { where + ": \"" + key + "\" is not a string" };
    return value.get<std::string>();
}

std::int64_t integer(const Json& value, const char* key, const std::string& where)
{
    // The parser holds non-negative literals as unsigned, so 7 and 18446744073709551615 both count
    // as integers. The second is above INT64_MAX and would become -1 in the conversion, hence the
    // range test. 1.5 and also 1.0 are floating-point values and are refused.
    if (value.is_number_integer() && !(value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(INT64_MAX)))
        return value.get<std::int64_t>();
    throw DecodeFailure { where + ": \"" + key + "\" is not a 64-bit integer" };
}

SafariRuleItem decodeItem(const Json& object, const std::string& where)
{
    if (!object.is_object())
        throw DecodeFailure { where + " is not an object" };
    SafariRuleItem item;
    item.id = integer(required(object, "id", where), "id", where);
    item.icon = text(required(object, "icon", where), "icon", where);
    item.title = text(required(object, "title", where), "title", where);
    item.description = text(required(object, "description", where), "description", where);
    item.count = integer(required(object, "count", where), "count", where);
    // Absent and null both leave the url empty; a value of another type, such as 5, still fails
    // the whole document.
    if (auto url = object.find("url"); url != object.end() && !url->is_null())
        item.url = text(*url, "url", where);
    item.name = text(required(object, "name", where), "name", where);
    if (auto open = object.find("open"); open != object.end() && !open->is_null()) {
        if (!open->is_boolean())
            throw DecodeFailure { where + ": \"open\" is not a Boolean" };
        item.open = open->get<bool>();
    }
    return item;
}

} // namespace

std::expected<Catalogue, CatalogueDecodeError> decodeCatalogue(std::string_view document)
{
    // The final false turns parse exceptions off: malformed text yields a discarded value, which
    // has to be tested before the value is used.
    Json root = Json::parse(document.begin(), document.end(), nullptr, false);
    if (root.is_discarded())
        return std::unexpected(CatalogueDecodeError { "not JSON" });
    if (!root.is_array())
        return std::unexpected(CatalogueDecodeError { "not an array of groups" });
    try {
        Catalogue catalogue;
        catalogue.reserve(root.size());
        for (std::size_t g = 0; g < root.size(); ++g) {
            const Json& group = root[g];
            // Positions count from zero, so a message reads, for example, "group 0, item 2: the
            // key "id" is missing".
            std::string where = "group " + std::to_string(g);
            if (!group.is_object())
                throw DecodeFailure { where + " is not an object" };
            SafariRuleList list;
            list.title = text(required(group, "title", where), "title", where);
            const Json& items = required(group, "list", where);
            if (!items.is_array())
                throw DecodeFailure { where + ": \"list\" is not an array" };
            for (std::size_t i = 0; i < items.size(); ++i)
                list.list.push_back(decodeItem(items[i], where + ", item " + std::to_string(i)));
            catalogue.push_back(std::move(list));
        }
        return catalogue;
    } catch (const DecodeFailure& failure) {
        return std::unexpected(CatalogueDecodeError { failure.message });
    }
}

std::string encodeCatalogue(const Catalogue& catalogue)
{
    using Ordered = nlohmann::ordered_json;
    // An ordered object keeps the order of insertion, where plain json would sort the keys by
    // name. Starting from array() makes an empty catalogue "[]"; a default value would be written
    // as null, which decoding refuses.
    Ordered root = Ordered::array();
    for (const SafariRuleList& group : catalogue) {
        Ordered items = Ordered::array();
        for (const SafariRuleItem& item : group.list) {
            Ordered object;
            object["id"] = item.id;
            object["icon"] = item.icon;
            object["title"] = item.title;
            object["description"] = item.description;
            object["count"] = item.count;
            object["url"] = item.url;
            object["name"] = item.name;
            object["open"] = item.open;
            items.push_back(std::move(object));
        }
        Ordered object;
        object["title"] = group.title;
        object["list"] = std::move(items);
        root.push_back(std::move(object));
    }
    // -1 means no line breaks or indentation, and false leaves non-ASCII characters as UTF-8. With
    // the replace handler invalid UTF-8 becomes U+FFFD instead of throwing, so such a string does
    // not come back unchanged.
    return root.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace velmora
