#include "Velmora/Browser/WebProcess/FrameEngine.h"

#include "ContentBlockerEngine/ContentBlockerEngine.h"

#include <glib.h>
#include <malloc.h>

namespace velmora::browser {

FrameEngine::FrameEngine() = default;

FrameEngine::~FrameEngine()
{
    std::vector<std::jthread> readers;
    {
        std::lock_guard lock(m_mutex);
        readers = std::move(m_readers);
    }
    readers.clear(); // joins
}

void FrameEngine::open(StoredEngine stored)
{
    std::lock_guard lock(m_mutex);
    std::uint64_t generation = ++m_requested;
    m_readers.emplace_back([this, generation, stored = std::move(stored)]() mutable { read(generation, std::move(stored)); });
}

void FrameEngine::read(std::uint64_t generation, StoredEngine stored)
{
    std::string problem;
    std::shared_ptr<const Installed> engine;
    auto install = [&](ContentBlockerEngine opened) {
        engine = std::make_shared<const Installed>(Installed {
            std::make_unique<const ContentBlockerEngine>(std::move(opened)), std::move(stored.allowedHosts) });
    };
    if (!stored.image.empty()) {
        auto opened = ContentBlockerEngine::openImage(stored.image);
        if (opened)
            install(std::move(*opened));
        else
            problem = describe(opened.error());
    } else {
        // A JSON file is mapped rather than copied: the engine is made
        // straight from its pages, which go once it is made.
        GMappedFile* mapped = nullptr;
        std::string_view text = stored.text;
        if (!stored.file.empty()) {
            GError* error = nullptr;
            mapped = g_mapped_file_new(stored.file.c_str(), FALSE, &error);
            if (mapped) {
                text = { g_mapped_file_get_contents(mapped), g_mapped_file_get_length(mapped) };
            } else {
                problem = error->message;
                g_error_free(error);
            }
        }
        if (problem.empty()) {
            auto restored = ContentBlockerEngine::restore(text);
            if (restored)
                install(std::move(*restored));
            else
                problem = describe(restored.error());
        }
        if (mapped)
            g_mapped_file_unref(mapped);
        stored.text = {};
        // What reading took and gave back would stay with the process.
        malloc_trim(0);
    }
    {
        std::lock_guard lock(m_mutex);
        // An older engine read after a newer one changes nothing.
        if (generation > m_installed) {
            m_installed = generation;
            if (engine) {
                m_installedEngine = std::move(engine);
                ++m_openedCount;
            } else {
                m_problem = std::move(problem);
            }
        }
        m_opened.notify_all();
    }
}

PageInjection FrameEngine::answerFor(std::string_view address)
{
    std::shared_ptr<const Installed> installed;
    {
        std::unique_lock lock(m_mutex);
        // A frame made after the browser named a newer engine gets that
        // one's answer (the lists just switched on apply to the next page).
        m_opened.wait(lock, [&] { return m_installed == m_requested; });
        installed = m_installedEngine;
    }
    if (!installed)
        return {};
    return PageInjection::forAddress(*installed->engine, address, installed->allowedHosts);
}

unsigned FrameEngine::openedCount() const
{
    std::lock_guard lock(m_mutex);
    return m_openedCount;
}

std::string FrameEngine::problem() const
{
    std::lock_guard lock(m_mutex);
    return m_problem;
}

} // namespace velmora::browser
