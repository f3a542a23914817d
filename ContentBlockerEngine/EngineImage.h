#pragma once
// The engine's image: a stored form that a process opens in place.
//
// A browser's web processes each need the engine. Restoring the JSON form
// parses every rule (tens of milliseconds and megabytes per process for
// uBlock's filters); the image is laid out so that opening it parses
// nothing: the file is mapped read-only (its pages shared by every process
// that maps it), the lookup's per-rule facts and the index are copied out
// of it in a few array passes, and a rule is read from its stored JSON only
// when a lookup first needs more of it than its facts (the few candidates
// that pass them).
//
//   std::string image = engine.image();            // in the browser
//   writeWholeFile(path, image);
//   auto opened = ContentBlockerEngine::openImage(path);   // in each web process
//
// The image belongs to the build that wrote it: it starts with a magic, the
// format version and the size of the facts' record, and an image of another
// build fails to open (the JSON form stays the portable one). Everything it
// holds is checked on opening but the rules' JSON, which is checked when a
// rule is first read (a rule that does not read applies nowhere).
//
// Layout, each part 8-byte aligned, integers in the machine's order:
//   header   "VLMRAIMG", u32 format, u32 facts record size, u32 rule count,
//            u32 shortcut length, u32 version length, then u64 offset and
//            u64 size of each section below
//   version  the engine's version text
//   facts    one record per rule
//   rules    u32 offset and u32 length per rule into the rule text
//   text     the rules' stored JSON, one after another
//   domains, shortcuts   per table: its arrays as they are in memory (the
//            keys, their ranges, the hash slots, the positions, the filter)
//   other    u32 positions of the rules every lookup examines
//   histogram   u32 shortcut hash and i64 count per shortcut (for the
//            stored form only)

#include "ContentBlockerEngine/ContentBlockerContainer.h"
#include "ContentBlockerEngine/EngineErrors.h"

#include <cstddef>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace velmora::engine {

// A file mapped read-only for the life of the object.
class MappedFile {
public:
    static std::expected<std::shared_ptr<const MappedFile>, std::string> open(const std::filesystem::path& file);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    std::string_view bytes() const { return { static_cast<const char*>(m_data), m_size }; }

private:
    MappedFile(void* data, std::size_t size)
        : m_data(data)
        , m_size(size)
    {
    }
    void* m_data;
    std::size_t m_size;
};

class EngineImage {
public:
    // The image of a container and its engine's version.
    static std::string write(const ContentBlockerContainer& container, std::string_view version);

    struct Opened {
        ContentBlockerContainer container;
        std::string version;
    };
    // The container over an image held by `owner` (whose bytes are `image`),
    // and the version written with it.
    static std::expected<Opened, JsonReaderError> open(std::shared_ptr<const void> owner, std::string_view image);

private:
    static void putTable(std::string& out, const PositionTable& table);
    static bool readTable(std::string_view bytes, std::uint32_t ruleCount, PositionTable& table);
};

} // namespace velmora::engine
