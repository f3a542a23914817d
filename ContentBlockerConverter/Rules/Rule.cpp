/*
 * Fills a rule's domain lists from one separated string and splits escaped option text into
 * pieces. parseDomains handles one entry per pass, sorts it by its leading "~", and stops with an
 * error at the first entry it refuses. splitWithEscape is a free function that keeps no state
 * between calls.
 */
#include "ContentBlockerConverter/Rules/Rule.h"

#include "ContentBlockerConverter/Support/Punycode.h"
#include "Text/Text.h"

namespace velmora {

ParseResult<void> Rule::parseDomains(std::string_view domains, char separator)
{
    std::size_t start = 0;
    while (true) {
        std::size_t end = domains.find(separator, start);
        std::string_view entry = domains.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // The length is in bytes and includes the "~", so "~a" is refused and "~ab" passes. An
        // empty list or a trailing separator yields an empty entry, which fails here too.
        if (entry.size() < 3)
            return syntaxError(SyntaxErrorCode::emptyOrShortDomain);

        bool excluded = entry.front() == '~';
        std::string_view domain = excluded ? entry.substr(1) : entry;
        std::string converted;
        if (!text::isAscii(entry)) {
            // A domain the encoder cannot express stays as written; the entry
            // factory later refuses domains the browser would reject.
            auto ascii = domainToAscii(domain);
            converted = ascii ? std::move(*ascii) : std::string(domain);
        } else {
            converted = domain;
        }
        // Tested after the "~" is removed, so "~/ab/" is refused just like "/ab/".
        if (!converted.empty() && converted.front() == '/' && converted.back() == '/')
            return syntaxError(SyntaxErrorCode::regexDomainUnsupported);

        (excluded ? restrictedDomains : permittedDomains).push_back(std::move(converted));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return {};
}

std::vector<std::string> splitWithEscape(std::string_view text, char delimiter, char escape)
{
    std::vector<std::string> pieces;
    if (text.empty())
        return pieces;
    if (text.find(delimiter) == std::string_view::npos) {
        pieces.emplace_back(text);
        return pieces;
    }
    std::string current;
    bool escaped = false;
    for (char c : text) {
        if (c == escape && !escaped) {
            // The escape itself is not stored; the flag makes the next byte literal, even a
            // delimiter or a second escape.
            escaped = true;
        } else if (c == delimiter && !escaped) {
            if (!current.empty())
                pieces.push_back(std::move(current));
            // A moved-from string has an unspecified value, so it must be cleared before the next
            // piece is collected.
            current.clear();
        } else {
            current.push_back(c);
            escaped = false;
        }
    }
    if (!current.empty())
        pieces.push_back(std::move(current));
    // Pieces must be valid UTF-8 even when the input is not; only such input
    // pays for the replacement.
    if (!text::isAscii(text) && !text::isValidUtf8(text)) {
        for (std::string& piece : pieces)
            piece = text::sanitizeUtf8(piece);
    }
    return pieces;
}

} // namespace velmora
