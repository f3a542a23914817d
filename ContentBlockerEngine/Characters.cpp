#include "ContentBlockerEngine/Characters.h"

#include <memory>
#include <unicode/brkiter.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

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
    UErrorCode status = U_ZERO_ERROR;
    UText utext = UTEXT_INITIALIZER;
    utext_openUTF8(&utext, text.data(), static_cast<int64_t>(text.size()), &status);
    if (it && U_SUCCESS(status))
        it->setText(&utext, status);
    if (!it || U_FAILURE(status)) {
        utext_close(&utext);
        scalarBoundaries(text, boundaries);
        return;
    }
    for (int32_t offset = it->first(); offset != icu::BreakIterator::DONE; offset = it->next())
        boundaries.push_back(static_cast<std::size_t>(offset));
    // Detach the iterator from the stack UText before it goes away.
    UText empty = UTEXT_INITIALIZER;
    utext_openUTF8(&empty, "", 0, &status);
    it->setText(&empty, status);
    utext_close(&empty);
    utext_close(&utext);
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
    auto i = static_cast<int32_t>(offset);
    UChar32 c;
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, static_cast<int32_t>(text.size()), c);
    offset = static_cast<std::size_t>(i);
    return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

} // namespace velmora::engine
