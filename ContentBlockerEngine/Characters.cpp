#include "ContentBlockerEngine/Characters.h"

#include "Text/Text.h"

#include <memory>
#include <unicode/brkiter.h>
#include <unicode/utext.h>

namespace velmora::engine {
namespace {

// One character break iterator per thread: creating one costs far more than
// a lookup, and an iterator must not be shared between threads.
icu::BreakIterator* threadCharacterIterator()
{
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status))
            it.reset();
        return it;
    }();
    return iterator.get();
}

// Scalar boundaries: the fallback when ICU has no break iterator.
void scalarBoundaries(std::string_view text, std::vector<std::size_t>& boundaries)
{
    for (std::size_t offset = 0; offset < text.size();) {
        boundaries.push_back(offset);
        nextScalar(text, offset);
    }
    boundaries.push_back(text.size());
}

} // namespace

void characterBoundaries(std::string_view text, std::vector<std::size_t>& boundaries)
{
    boundaries.clear();
    if (isPlainAscii(text)) {
        for (std::size_t i = 0; i <= text.size(); ++i)
            boundaries.push_back(i);
        return;
    }
    icu::BreakIterator* it = threadCharacterIterator();
    if (!it) {
        scalarBoundaries(text, boundaries);
        return;
    }
    // ICU counts in 32 bits: a longer text goes in pieces cut where no
    // character reaches across.
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text::icuPieceEnd(text, start);
        const std::string_view piece = text.substr(start, end - start);
        UErrorCode status = U_ZERO_ERROR;
        UText utext = UTEXT_INITIALIZER;
        utext_openUTF8(&utext, piece.data(), static_cast<int64_t>(piece.size()), &status);
        if (U_SUCCESS(status))
            it->setText(&utext, status);
        if (U_FAILURE(status)) {
            utext_close(&utext);
            boundaries.clear();
            scalarBoundaries(text, boundaries);
            return;
        }
        for (int32_t offset = it->first(); offset != icu::BreakIterator::DONE; offset = it->next()) {
            // A piece's end is the next piece's start.
            if (static_cast<std::size_t>(offset) < piece.size() || end == text.size())
                boundaries.push_back(start + static_cast<std::size_t>(offset));
        }
        // Detach the iterator from the stack UText before it goes away.
        UText empty = UTEXT_INITIALIZER;
        utext_openUTF8(&empty, "", 0, &status);
        it->setText(&empty, status);
        utext_close(&empty);
        utext_close(&utext);
        start = end;
    }
    if (boundaries.empty() || boundaries.back() != text.size())
        boundaries.push_back(text.size());
}

std::size_t firstCharacterEnd(std::string_view text)
{
    if (text.size() < 2)
        return text.size();
    if (static_cast<unsigned char>(text[0]) < 0x80 && static_cast<unsigned char>(text[1]) < 0x80 && !(text[0] == '\r' && text[1] == '\n'))
        return 1;
    std::vector<std::size_t> boundaries;
    characterBoundaries(text, boundaries);
    return boundaries.size() > 1 ? boundaries[1] : text.size();
}

char32_t nextScalar(std::string_view text, std::size_t& offset)
{
    auto byte = static_cast<unsigned char>(text[offset]);
    if (byte < 0x80) {
        ++offset;
        return byte;
    }
    const std::int32_t c = text::decodeScalar(text, offset);
    return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

} // namespace velmora::engine
