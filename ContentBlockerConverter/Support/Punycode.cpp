/*
 * Converts a domain name label by label, using the punycode library for labels that are not ASCII.
 * domainToAscii splits at the dots and appendLabel writes each result to the shared output, so one
 * failing label discards the whole name.
 */
#include "ContentBlockerConverter/Support/Punycode.h"

#include "Text/Text.h"

#include <punycode.h>
#include <vector>

namespace velmora {
namespace {

bool appendLabel(std::string& out, std::string_view label)
{
    if (text::isAscii(label)) {
        out.append(label);
        return true;
    }
    std::string lower = text::toLower(label);
    std::vector<punycode_uint> codePoints;
    codePoints.reserve(lower.size());
    std::size_t offset = 0;
    // decodeScalar moves `offset` past the character it reads; a negative result means the bytes
    // could not be decoded.
    while (offset < lower.size()) {
        const std::int32_t c = text::decodeScalar(lower, offset);
        if (c < 0)
            return false;
        codePoints.push_back(static_cast<punycode_uint>(c));
    }
    // Punycode output is at most a few bytes per code point; 63 is the DNS
    // label limit, but we encode longer labels too and let the browser judge.
    std::string encoded(codePoints.size() * 8 + 16, '\0');
    // Passed in as the buffer's capacity and changed to the length written, so the unused rest of
    // the buffer is not appended.
    std::size_t encodedLength = encoded.size();
    if (punycode_encode(codePoints.size(), codePoints.data(), nullptr, &encodedLength, encoded.data()) != PUNYCODE_SUCCESS)
        return false;
    out.append("xn--");
    out.append(encoded.data(), encodedLength);
    return true;
}

} // namespace

std::optional<std::string> domainToAscii(std::string_view domain)
{
    std::string out;
    out.reserve(domain.size() + 8);
    std::size_t start = 0;
    while (true) {
        std::size_t dot = domain.find('.', start);
        std::string_view label = domain.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // An empty label counts as ASCII, so "example.org." keeps its final dot.
        if (!appendLabel(out, label))
            return std::nullopt;
        if (dot == std::string_view::npos)
            break;
        out.push_back('.');
        start = dot + 1;
    }
    return out;
}

} // namespace velmora
