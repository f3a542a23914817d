#pragma once
// The user's own rules: one text the user writes, kept in AppPaths::userRules()
// and converted, like a list, into "user-rules.json" in the container, which
// feeds the `custom` content blocker; the engine of the browser side reads
// the text like a switched-on list (engineFeeds in ExtensionFeeds.h).
//
//   UserRules rules(services);
//   UserRules::Outcome outcome = rules.save("||ads.example^\nexample.org##.ad");
//   for (const auto& failure : outcome.failures)   // each rule that failed
//       show(failure.line, failure.rule, failure.reason);
//   rules.setTrusted(true);                        // may run scripts now
//
// Trust: the rules may keep raw script rules and trusted-only scriptlets only
// once the user has said so (the Boolean "kUserRulesTrusted" of the user
// defaults, off by default); untrusted, those rules fail like any rule that
// cannot be converted, with the reason.
//
// save, clear and setTrusted write the files atomically and then ask for a
// reload of the `custom` blocker; they belong to the main thread, and convert
// on it (a user's rules are short). check() only converts, on any thread.

#include "Velmora/Platform/AppServices.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class UserRules {
public:
    static constexpr const char* trustKey = "kUserRulesTrusted";

    explicit UserRules(AppServices services) : m_services(std::move(services)) { }

    struct Failure {
        std::size_t line = 0; // 1-based line of the text
        std::string rule;     // the rule as converted (a foreign form rewritten)
        std::string reason;   // the converter's error text
    };
    struct Outcome {
        bool stored = false; // the text and its rules file were written
        int rulesCount = 0; // entries made, for the blocker and the engine
        int errorsCount = 0;
        std::vector<Failure> failures;
    };

    // The stored text; empty when there is none.
    std::string text() const;
    bool trusted() const;

    // What saving `text` would give, without storing anything.
    Outcome check(std::string_view text) const;
    // Stores and converts `text`, then reloads the `custom` blocker.
    Outcome save(std::string_view text);
    // Removes the text and its rules file, then reloads; false when a file
    // stays.
    bool clear();
    // Stores the trust switch and converts the stored text again.
    Outcome setTrusted(bool trusted);

    // <container>/user-rules.json
    static std::filesystem::path rulesFile(const AppPaths& paths);

private:
    Outcome convert(std::string_view text, bool trusted, std::string* json) const;

    AppServices m_services;
};

} // namespace velmora
