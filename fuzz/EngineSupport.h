#pragma once

// Shared by the engine fuzz targets: the addresses to look up and the checks
// on an engine's answers.

#include "FuzzSupport.h"

#include "ContentBlockerEngine/ContentBlockerEngine.h"

namespace velmora::fuzz {

// The addresses after the first NUL byte of `input` (one per line), or,
// when there are none, a few fixed ones plus one per permitted domain and
// one per shortcut of the first rules, so that lookups reach the index.
inline std::vector<Url> addressesFor(std::string_view addressText, const ContentBlockerContainer& container)
{
    std::vector<Url> urls;
    for (const std::string& line : splitLines(addressText))
        if (auto url = Url::parse(line))
            urls.push_back(std::move(*url));
    if (!urls.empty())
        return urls;
    for (std::string_view fixed : { "https://example.org/", "http://sub.example.com/ads/banner.js?x=1", "about:blank", "wss://ws.example.net/socket" })
        if (auto url = Url::parse(fixed))
            urls.push_back(std::move(*url));
    std::size_t derived = 0;
    for (const BlockerRule& rule : container.blockerRules()) {
        if (++derived > 16)
            break;
        std::string host = "example.org";
        if (rule.ifDomain && !rule.ifDomain->empty()) {
            host = rule.ifDomain->front();
            if (host.starts_with('*'))
                host.erase(0, 1);
        }
        std::string address = "https://" + host + "/" + rule.shortcut.value_or("page");
        if (auto url = Url::parse(address))
            urls.push_back(std::move(*url));
    }
    return urls;
}

// An answer is one JSON object with the four lists of texts.
inline void checkAnswer(std::string_view answer)
{
    nlohmann::json document = nlohmann::json::parse(answer, nullptr, false);
    require(!document.is_discarded() && document.is_object(), "an answer is a JSON object", answer);
    require(document.size() == 4, "an answer has four members", answer);
    for (const char* key : { "cssExtended", "cssInject", "scriptlets", "scripts" }) {
        require(document.contains(key) && document[key].is_array(), "an answer has each list", key);
        for (const auto& item : document[key])
            require(item.is_string(), "answer lists hold texts", answer);
    }
}

// Every position in the index names a rule.
inline void checkIndex(const ContentBlockerContainer& container)
{
    const std::size_t count = container.blockerRules().size();
    const NetworkEngine& index = container.networkEngine();
    auto checkPositions = [&](std::span<const std::uint32_t> positions) {
        for (std::uint32_t position : positions)
            require(position < count, "index positions name rules");
    };
    checkPositions(index.otherRules());
    for (std::size_t i = 0; i < index.domainsLookupTable().size(); ++i)
        checkPositions(index.domainsLookupTable().valueAt(i));
    for (std::size_t i = 0; i < index.shortcutsLookupTable().size(); ++i)
        checkPositions(index.shortcutsLookupTable().valueAt(i));
}

// Lookups answer valid JSON, the same twice; the stored form restores to an
// engine that stores the same and answers the same.
inline void checkEngine(const ContentBlockerEngine& engine, const std::vector<Url>& urls)
{
    checkIndex(engine.contentBlockerContainer());
    std::vector<std::string> answers;
    for (const Url& url : urls) {
        std::string answer = engine.getData(url);
        checkAnswer(answer);
        require(engine.getData(url) == answer, "a cached answer equals the computed one", url.absoluteString());
        answers.push_back(std::move(answer));
    }

    std::string stored = engine.serialize();
    auto restored = ContentBlockerEngine::restore(stored);
    require(restored.has_value(), "a stored engine restores", restored ? std::string() : describe(restored.error()));
    require(restored->serialize() == stored, "a restored engine stores the same text");
    for (std::size_t i = 0; i < urls.size(); ++i)
        require(restored->getData(urls[i]) == answers[i], "a restored engine answers the same", urls[i].absoluteString());
}

} // namespace velmora::fuzz
