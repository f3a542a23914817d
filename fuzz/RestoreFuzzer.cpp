// The engine's restore path: a stored engine (as ContentBlockerEngine::
// serialize writes it) read back by the engine's own initializer and by the
// generic record decoding, then looked up, stored and restored again.
//
// Input: the stored text; addresses to look up may follow the first NUL
// byte, one per line.

#include "EngineSupport.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    std::string_view addressText;
    if (std::size_t nul = rest.find('\0'); nul != std::string_view::npos) {
        addressText = rest.substr(nul + 1);
        rest = rest.substr(0, nul);
    }

    auto restored = ContentBlockerEngine::restore(rest);
    if (auto decoded = ContentBlockerEngine::decode(rest)) {
        const std::vector<Url> urls = fuzz::addressesFor(addressText, decoded->contentBlockerContainer());
        for (const Url& url : urls)
            fuzz::checkAnswer(decoded->getData(url));
        if (restored)
            fuzz::require(decoded->serialize() == restored->serialize(), "both restoring paths read the same engine");
    }
    if (!restored) {
        fuzz::require(!describe(restored.error()).empty(), "a restore failure has a text");
        return 0;
    }
    fuzz::require(restored->version() == ContentBlockerEngine::currentVersion, "a restored engine has this version");
    fuzz::checkEngine(*restored, fuzz::addressesFor(addressText, restored->contentBlockerContainer()));
    return 0;
}
