#pragma once
// The engine a web process answers its frames with.
//
// The browser builds the engine once and hands every web process its stored
// form: its image (read in place: tens of microseconds to open, nothing
// copied, its pages shared by every process), the JSON file that holds it,
// or the text itself when no file could be written. `open` reads it on a
// thread of its own, so that the process goes on starting meanwhile (the
// JSON form takes tens of milliseconds); a frame that asks while an engine
// is being read waits for it (the lists just switched on apply to the next
// page).
//
//   FrameEngine engine;
//   engine.open(StoredEngine::inFile("/home/u/.local/share/velmora/engine/engine.json"));
//   PageInjection injection = engine.answerFor("https://example.org/");
//
// Until an engine was handed over, and when it cannot be read, frames get
// nothing (when a newer one cannot be read, the one before stays). All
// members may be called from any thread.

#include "Velmora/Browser/Host/PageInjection.h"

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace velmora {
class ContentBlockerEngine;
}

namespace velmora::browser {

// Where a web process finds the engine's stored form, and the sites where
// it answers nothing.
struct StoredEngine {
    std::filesystem::path image; // the engine's image, mapped in place when not empty
    std::filesystem::path file; // otherwise the JSON stored form, read when not empty
    std::string text;           // otherwise the stored form itself
    std::vector<std::string> allowedHosts; // AllowList's stored form
    static StoredEngine inImage(std::filesystem::path image, std::vector<std::string> allowedHosts = {})
    {
        return { std::move(image), {}, {}, std::move(allowedHosts) };
    }
    static StoredEngine inFile(std::filesystem::path file, std::vector<std::string> allowedHosts = {})
    {
        return { {}, std::move(file), {}, std::move(allowedHosts) };
    }
    static StoredEngine asText(std::string text, std::vector<std::string> allowedHosts = {})
    {
        return { {}, {}, std::move(text), std::move(allowedHosts) };
    }
};

class FrameEngine {
public:
    FrameEngine();
    // Waits for the engines still being read.
    ~FrameEngine();
    FrameEngine(const FrameEngine&) = delete;
    FrameEngine& operator=(const FrameEngine&) = delete;

    void open(StoredEngine stored);

    // What to apply to a frame whose document is at `address`.
    PageInjection answerFor(std::string_view address);

    // Engines read so far, and why the last one that failed did (empty when
    // none failed).
    unsigned openedCount() const;
    std::string problem() const;

private:
    struct Installed {
        std::unique_ptr<const ContentBlockerEngine> engine;
        std::vector<std::string> allowedHosts;
    };
    void read(std::uint64_t generation, StoredEngine stored);

    mutable std::mutex m_mutex;
    std::condition_variable m_opened;
    std::shared_ptr<const Installed> m_installedEngine;
    std::uint64_t m_requested = 0; // generation of the newest open()
    std::uint64_t m_installed = 0; // generation of m_installedEngine, or of the last failure
    unsigned m_openedCount = 0;
    std::string m_problem;
    std::vector<std::jthread> m_readers;
};

} // namespace velmora::browser
