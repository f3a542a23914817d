#pragma once

#include <functional>
#include <string_view>

namespace velmora {

// The converter's diagnostic log. It writes nowhere unless a destination is
// set, and callers check isEnabled() before composing a line, so a list with
// thousands of failing rules pays nothing for diagnostics by default.
//
//   if (Logger::isEnabled())
//       Logger::log("(RuleFactory) - Unexpected error: " + ...);
class Logger {
public:
    using Sink = std::function<void(std::string_view line)>;

    static bool isEnabled();
    static void log(std::string_view line);

    // While one is alive, lines logged on its thread are dropped (and
    // isEnabled() is false there): for work done twice on purpose, such as a
    // look-ahead pass, so that each line is logged once.
    class Mute {
    public:
        Mute();
        ~Mute();
        Mute(const Mute&) = delete;
        Mute& operator=(const Mute&) = delete;
    };

    // Sends every line to standard error, one line each.
    static void enableStandardError();
    // Sends every line to `sink`; an empty sink switches the log off.
    // Not meant to be changed while conversions run.
    static void setSink(Sink sink);
};

} // namespace velmora
