/*
 * Builds the texts of reading faults: memberPath extends a place by one key, and the error makers
 * put the place before the problem through placed.
 */
#include "ContentBlockerEngine/JsonRead.h"

namespace velmora::engine {
namespace {

std::string placed(std::string_view path, std::string_view message)
{
    std::string out;
    // An empty path stands for the top value, so the message goes without a prefix.
    if (!path.empty()) {
        out.append(path);
        out.append(": ");
    }
    out.append(message);
    return out;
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

JsonReaderError keyNotFound(std::string_view path)
{
    return JsonReaderError { placed(path, "missing") };
}

JsonReaderError invalidValue(std::string_view path, std::string_view problem)
{
    return JsonReaderError { placed(path, problem) };
}

} // namespace velmora::engine
