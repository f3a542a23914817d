#pragma once
// The engine's image: a stored form that a process opens in place.
//
// A browser's web processes each need the engine. Restoring the JSON form
// parses every rule (tens of milliseconds and megabytes per process for
// uBlock's filters); the image is laid out so that opening it parses and
// copies nothing: the file is mapped read-only, and the lookup's per-rule
// facts, the index tables and the rules' stored JSON are all read where
// they are in it. Their pages are the file's, shared by every process that
// maps it; a process's own memory holds only what its lookups make (a rule
// read from its JSON when a lookup first needs more of it than its facts,
// the expressions of the few candidates that pass them).
//
//   std::string image = engine.image();            // in the browser
//   writeWholeFile(path, image);
//   auto opened = ContentBlockerEngine::openImage(path);   // in each web process
//
// The image belongs to the build that wrote it: it starts with a magic, the
// format version and the size of the facts' record, and an image of another
// build fails to open (the JSON form stays the portable one). Opening
// checks the header, the sections' shapes, the facts (a few bytes a rule,
// one pass, its flags 0 or 1) and the positions every lookup examines; the tables and the
// rules' JSON are not passed over but trusted by no lookup: a slot, range
// or position out of bounds names nothing, and a rule that does not read
// applies nowhere. A damaged image thus answers wrongly at worst.
//
// Layout, each part 8-byte aligned (the facts 64), integers in the
// machine's order:
//   header   "VLMRAIMG", u32 format, u32 facts record size, u32 rule count,
//            u32 shortcut length, u32 version length, then u64 offset and
//            u64 size of each section below
//   version  the engine's version text
//   facts    one record per rule
//   rules    u32 offset and u32 length per rule into the rule text
//   text     the rules' stored JSON, one after another
//   domains, shortcuts   per table: its map (u64 key and slot counts, u32
//            shift, the keys, the ranges, the slots), then u64 position and
//            filter-word counts, u32 filter shift, the positions, the filter
//   other    u32 positions of the rules every lookup examines
//   histogram   the shortcuts' counts as a map (for the stored form only)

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
    class SectionReader;
    template <typename Value> static void putMap(std::string& out, const U32Map<Value>& map);
    template <typename Value> static bool readMap(SectionReader& reader, U32Map<Value>& map);
    static void putTable(std::string& out, const PositionTable& table);
    static bool readTable(std::string_view bytes, PositionTable& table);
};

} // namespace velmora::engine
