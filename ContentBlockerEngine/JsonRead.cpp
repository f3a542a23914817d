#include "ContentBlockerEngine/JsonRead.h"

namespace velmora::engine {
namespace {

std::string placed(std::string_view path, std::string_view message)
{
    std::string out;
    if (!path.empty()) {
        out.append(path);
        out.append(": ");
    }
    out.append(message);
    return out;
}

std::string_view kindName(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::null:
        return "null";
    case Json::value_t::object:
        return "an object";
    case Json::value_t::array:
        return "an array";
    case Json::value_t::string:
        return "a string";
    case Json::value_t::boolean:
        return "a boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        return "a number";
    default:
        return "an unknown value";
    }
}

} // namespace

std::string memberPath(std::string_view path, std::string_view key)
{
    std::string out(path);
    if (!out.empty())
        out.push_back('.');
    out.append(key);
    return out;
}

JsonReaderError typeMismatch(std::string_view path, std::string_view expected, const Json& found)
{
    return JsonReaderError { placed(path, "expected " + std::string(expected) + ", found " + std::string(kindName(found))) };
}

JsonReaderError keyNotFound(std::string_view path)
{
    return JsonReaderError { placed(path, "missing") };
}

JsonReaderError invalidValue(std::string_view path, std::string_view problem)
{
    return JsonReaderError { placed(path, problem) };
}

const Json* findMember(const Json& object, const char* key)
{
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

std::expected<std::optional<std::string>, JsonReaderError> optionalText(const Json& object, const char* key, std::string_view path)
{
    const Json* value = findMember(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        return std::unexpected(typeMismatch(memberPath(path, key), "a string", *value));
    return value->get_ref<const std::string&>();
}

std::expected<std::string, JsonReaderError> requiredText(const Json& object, const char* key, std::string_view path)
{
    auto it = object.find(key);
    if (it == object.end())
        return std::unexpected(keyNotFound(memberPath(path, key)));
    if (!it->is_string())
        return std::unexpected(typeMismatch(memberPath(path, key), "a string", *it));
    return it->get_ref<const std::string&>();
}

std::expected<std::optional<std::vector<std::string>>, JsonReaderError> optionalTextList(const Json& object, const char* key, std::string_view path)
{
    const Json* value = findMember(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_array())
        return std::unexpected(typeMismatch(memberPath(path, key), "an array", *value));
    std::vector<std::string> items;
    items.reserve(value->size());
    for (std::size_t i = 0; i < value->size(); ++i) {
        const Json& item = (*value)[i];
        if (!item.is_string())
            return std::unexpected(typeMismatch(concat(memberPath(path, key), "[", i, "]"), "a string", item));
        items.push_back(item.get_ref<const std::string&>());
    }
    return items;
}

std::expected<void, JsonReaderError> checkOptionalBool(const Json& object, const char* key, std::string_view path)
{
    const Json* value = findMember(object, key);
    if (value && !value->is_boolean())
        return std::unexpected(typeMismatch(memberPath(path, key), "a boolean", *value));
    return {};
}

std::expected<std::int64_t, JsonReaderError> requiredInteger(const Json& object, const char* key, std::string_view path)
{
    auto it = object.find(key);
    if (it == object.end())
        return std::unexpected(keyNotFound(memberPath(path, key)));
    return integerValue(*it, INT64_MIN, INT64_MAX, memberPath(path, key));
}

std::expected<std::int64_t, JsonReaderError> integerValue(const Json& value, std::int64_t minimum, std::int64_t maximum, std::string_view path)
{
    std::int64_t number = 0;
    if (value.is_number_unsigned()) {
        auto raw = value.get<std::uint64_t>();
        if (raw > static_cast<std::uint64_t>(INT64_MAX))
            return std::unexpected(invalidValue(path, "number out of range"));
        number = static_cast<std::int64_t>(raw);
    } else if (value.is_number_integer()) {
        number = value.get<std::int64_t>();
    } else {
        return std::unexpected(typeMismatch(path, "an integer", value));
    }
    if (number < minimum || number > maximum)
        return std::unexpected(invalidValue(path, "number out of range"));
    return number;
}

std::expected<Json, JsonReaderError> parseJson(std::string_view text)
{
    try {
        return Json::parse(text);
    } catch (const Json::exception& error) {
        return std::unexpected(JsonReaderError { error.what() });
    }
}

} // namespace velmora::engine
