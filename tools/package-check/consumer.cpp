// Another project's use of the installed libraries: convert two rules, load
// the advanced output into the engine and ask it about a page.
#include <ContentBlockerConverter/ContentBlockerConverter.h>
#include <ContentBlockerEngine/ContentBlockerEngine.h>

#include <cstdio>
#include <string>
#include <vector>

// Sends a network rule and a CSS rule through the converter, loads the advanced JSON into an
// engine and looks up a matching page, exiting with 1 at the first stage whose outcome differs.
int main()
{
    std::vector<std::string> lines { "||ads.example.com^", "example.org#$#.banner { color: red; }" };
    velmora::ContentBlockerConverter converter;
    auto result = converter.convertArray(lines, velmora::SafariVersion::safari16_4(), true, true,
        velmora::AdvancedBlockingFormat::json, std::nullopt, nullptr);
    // The `||` line is the one entry expected in the ordinary list. The `#$#` line has to arrive
    // as advanced JSON, which is dereferenced below and so must exist.
    if (result.convertedCount != 1 || !result.advancedBlocking) {
        std::fprintf(stderr, "unexpected conversion: %s\n", result.message.c_str());
        return 1;
    }
    auto engine = velmora::ContentBlockerEngine::create(*result.advancedBlocking);
    auto url = velmora::Url::parse("https://example.org/");
    if (!engine || !url) {
        std::fprintf(stderr, "engine or address failed\n");
        return 1;
    }
    std::string answer = engine->getData(*url);
    if (answer.find("color: red") == std::string::npos) {
        std::fprintf(stderr, "unexpected answer: %s\n", answer.c_str());
        return 1;
    }
    std::puts("ok");
    return 0;
}
