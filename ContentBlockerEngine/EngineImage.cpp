#include "ContentBlockerEngine/EngineImage.h"

#include "ContentBlockerEngine/ContentBlockerContainer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <re2/re2.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <type_traits>

namespace velmora::engine {

// --- MappedFile ---

std::expected<std::shared_ptr<const MappedFile>, std::string> MappedFile::open(const std::filesystem::path& file)
{
    int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return std::unexpected(file.string() + ": " + std::strerror(errno));
    struct stat status {};
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size == 0) {
        ::close(descriptor);
        return std::unexpected(file.string() + ": not a non-empty file");
    }
    void* data = mmap(nullptr, static_cast<std::size_t>(status.st_size), PROT_READ, MAP_SHARED, descriptor, 0);
    int mapError = errno;
    ::close(descriptor);
    if (data == MAP_FAILED)
        return std::unexpected(file.string() + ": " + std::strerror(mapError));
    return std::shared_ptr<const MappedFile>(new MappedFile(data, static_cast<std::size_t>(status.st_size)));
}

MappedFile::~MappedFile()
{
    munmap(m_data, m_size);
}

// --- EngineImage ---

namespace {

constexpr char kMagic[8] = { 'V', 'L', 'M', 'R', 'A', 'I', 'M', 'G' };
constexpr std::uint32_t kFormat = 2;

enum Section : std::size_t { version, facts, rules, text, domains, shortcuts, other, histogram, sectionCount };

struct Header {
    char magic[8];
    std::uint32_t format;
    std::uint32_t factsSize;
    std::uint32_t ruleCount;
    std::uint32_t shortcutLength;
    std::uint32_t versionLength;
    std::uint32_t reserved;
    std::uint64_t offsets[sectionCount];
    std::uint64_t sizes[sectionCount];
};
static_assert(std::is_trivially_copyable_v<Header>);

// Every section and array starts at a multiple of this (the facts at a
// cache line), so that each is read in place as the type it holds.
constexpr std::size_t kAlignment = 8;
constexpr std::size_t kFactsAlignment = 64;

void pad(std::string& out, std::size_t alignment = kAlignment)
{
    out.resize((out.size() + alignment - 1) / alignment * alignment, '\0');
}

template <typename T> void put(std::string& out, const T& value)
{
    static_assert(std::is_trivially_copyable_v<T>);
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <typename T> void putArray(std::string& out, std::span<const T> values)
{
    static_assert(std::is_trivially_copyable_v<T>);
    if (!values.empty())
        out.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
    pad(out);
}

JsonReaderError broken(std::string what)
{
    return JsonReaderError { "engine image: " + std::move(what) };
}

} // namespace

// Reads one section: values of fixed size, and arrays viewed in place.
class EngineImage::SectionReader {
public:
    SectionReader(std::string_view bytes)
        : m_bytes(bytes)
    {
    }
    template <typename T> bool read(T& value)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        if (m_bytes.size() - m_at < sizeof value)
            return false;
        std::memcpy(&value, m_bytes.data() + m_at, sizeof value);
        m_at += sizeof value;
        return true;
    }
    // `count` values as an array that views them (a copy of them when the
    // bytes are not aligned for T, as in a text held in memory), then the
    // padding after them.
    template <typename T> bool read(std::uint64_t count, ArrayStore<T>& out)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        if (count > (m_bytes.size() - m_at) / sizeof(T))
            return false;
        const char* start = m_bytes.data() + m_at;
        const auto items = static_cast<std::size_t>(count);
        if (reinterpret_cast<std::uintptr_t>(start) % alignof(T) == 0) {
            out = ArrayStore<T>::viewing({ reinterpret_cast<const T*>(start), items });
        } else {
            std::vector<T>& copy = out.own();
            copy.resize(items);
            if (items > 0)
                std::memcpy(copy.data(), start, items * sizeof(T));
            out.sync();
        }
        m_at += items * sizeof(T);
        m_at = std::min(m_bytes.size(), (m_at + kAlignment - 1) / kAlignment * kAlignment);
        return true;
    }
    bool atEnd() const { return m_at == m_bytes.size(); }

private:
    std::string_view m_bytes;
    std::size_t m_at = 0;
};

namespace {

// The shift a U32Map or filter of `size` slots (a power of two) hashes with.
bool isShiftFor(std::uint64_t size, std::uint32_t shift)
{
    return size == 0 ? shift == 32 : std::has_single_bit(size) && size < (std::uint64_t { 1 } << 32) && shift == 32u - static_cast<unsigned>(std::countr_zero(size));
}

} // namespace

// A map's arrays as they are: counts, the shift, then keys, values and
// slots, each padded.
template <typename Value> void EngineImage::putMap(std::string& out, const U32Map<Value>& map)
{
    for (std::uint64_t count : { map.keys_.size(), map.slots_.size() })
        put(out, count);
    put(out, static_cast<std::uint32_t>(map.shift_));
    put(out, std::uint32_t { 0 });
    putArray(out, map.keys_.span());
    putArray(out, map.values_.span());
    putArray(out, map.slots_.span());
}

// Only the shapes are checked here, in a few comparisons: the map's
// contents are read in place, and a lookup trusts none of them (see
// U32Map, PositionTable). So an image opens without a pass over its tables.
template <typename Value> bool EngineImage::readMap(SectionReader& in, U32Map<Value>& map)
{
    std::uint64_t keys = 0, slots = 0;
    std::uint32_t shift = 0, unused = 0;
    if (!in.read(keys) || !in.read(slots) || !in.read(shift) || !in.read(unused))
        return false;
    map = {};
    if (!in.read(keys, map.keys_) || !in.read(keys, map.values_) || !in.read(slots, map.slots_))
        return false;
    // Empty, or a power of two with room to spare (a probe ends at an empty slot).
    if (!isShiftFor(slots, shift) || (slots == 0 ? keys != 0 : slots <= keys))
        return false;
    map.shift_ = shift;
    return true;
}

// A table's map, then its positions and its filter.
void EngineImage::putTable(std::string& out, const PositionTable& table)
{
    putMap(out, table.ranges_);
    put(out, static_cast<std::uint64_t>(table.positions_.size()));
    put(out, static_cast<std::uint64_t>(table.filter_.size()));
    put(out, static_cast<std::uint32_t>(table.filterShift_));
    put(out, std::uint32_t { 0 });
    putArray(out, table.positions_.span());
    putArray(out, table.filter_.span());
}

bool EngineImage::readTable(std::string_view bytes, PositionTable& table)
{
    SectionReader reader(bytes);
    table = {};
    std::uint64_t positions = 0, words = 0;
    std::uint32_t filterShift = 0, unused = 0;
    if (!readMap(reader, table.ranges_) || !reader.read(positions) || !reader.read(words) || !reader.read(filterShift) || !reader.read(unused))
        return false;
    if (!reader.read(positions, table.positions_) || !reader.read(words, table.filter_) || !reader.atEnd())
        return false;
    if (!isShiftFor(words * 64, filterShift) || (words != 0 && words * 64 < 4096))
        return false;
    table.filterShift_ = filterShift;
    table.listStart_ = static_cast<std::uint32_t>(positions);
    return true;
}

std::string EngineImage::write(const ContentBlockerContainer& container, std::string_view engineVersion)
{
    using Facts = ContentBlockerContainer::RuleFacts;
    static_assert(std::is_trivially_copyable_v<Facts>);
    static_assert(kFactsAlignment % alignof(Facts) == 0);
    const std::vector<BlockerRule>& blockerRules = container.blockerRules();
    const auto ruleCount = static_cast<std::uint32_t>(blockerRules.size());
    // Every summary is made now, so that no process that opens the image
    // reads a rule for it.
    for (std::uint32_t i = 0; i < ruleCount; ++i)
        container.summarize(i);

    Header header {};
    std::memcpy(header.magic, kMagic, sizeof kMagic);
    header.format = kFormat;
    header.factsSize = sizeof(Facts);
    header.ruleCount = ruleCount;
    header.shortcutLength = static_cast<std::uint32_t>(container.networkEngine_.shortcutLength());
    header.versionLength = static_cast<std::uint32_t>(engineVersion.size());

    std::string out(sizeof header, '\0');
    auto section = [&](Section which, auto&& fill, std::size_t alignment = kAlignment) {
        pad(out, alignment);
        header.offsets[which] = out.size();
        fill();
        header.sizes[which] = out.size() - header.offsets[which];
    };
    section(version, [&] { out.append(engineVersion); });
    section(facts, [&] {
        for (const Facts& facts : container.facts_)
            put(out, facts);
    }, kFactsAlignment);
    std::string ruleText;
    std::vector<std::uint32_t> spans;
    spans.reserve(std::size_t { ruleCount } * 2);
    for (const BlockerRule& rule : blockerRules) {
        const std::size_t start = ruleText.size();
        rule.appendJson(ruleText);
        spans.push_back(static_cast<std::uint32_t>(start));
        spans.push_back(static_cast<std::uint32_t>(ruleText.size() - start));
    }
    section(rules, [&] {
        for (std::uint32_t value : spans)
            put(out, value);
    });
    section(text, [&] { out.append(ruleText); });
    section(domains, [&] { putTable(out, container.networkEngine_.domainsLookupTable_); });
    section(shortcuts, [&] { putTable(out, container.networkEngine_.shortcutsLookupTable_); });
    section(other, [&] {
        for (std::uint32_t position : container.networkEngine_.otherRules_)
            put(out, position);
    });
    section(histogram, [&] { putMap(out, container.networkEngine_.shortcutsHistogram_); });
    std::memcpy(out.data(), &header, sizeof header);
    return out;
}

std::expected<EngineImage::Opened, JsonReaderError> EngineImage::open(std::shared_ptr<const void> owner, std::string_view image)
{
    using Facts = ContentBlockerContainer::RuleFacts;
    Header header;
    if (image.size() < sizeof header)
        return std::unexpected(broken("shorter than its header"));
    std::memcpy(&header, image.data(), sizeof header);
    if (std::memcmp(header.magic, kMagic, sizeof kMagic) != 0)
        return std::unexpected(broken("not an engine image"));
    if (header.format != kFormat || header.factsSize != sizeof(Facts))
        return std::unexpected(broken("written by another build"));
    std::string_view sections[sectionCount];
    for (std::size_t i = 0; i < sectionCount; ++i) {
        const std::size_t alignment = i == facts ? kFactsAlignment : kAlignment;
        if (header.offsets[i] > image.size() || header.sizes[i] > image.size() - header.offsets[i] || header.offsets[i] % alignment != 0)
            return std::unexpected(broken("a section outside the file"));
        sections[i] = image.substr(header.offsets[i], header.sizes[i]);
    }
    const std::uint32_t ruleCount = header.ruleCount;
    if (sections[version].size() != header.versionLength || sections[facts].size() != std::uint64_t { ruleCount } * sizeof(Facts)
        || sections[rules].size() != std::uint64_t { ruleCount } * 8 || sections[other].size() % 4 != 0
        || header.shortcutLength < 1)
        return std::unexpected(broken("sections of the wrong size"));

    ContentBlockerContainer container;
    // The facts are the one part checked whole (a few bytes per rule, in one
    // pass): a lookup takes their summaries, needles and actions as they are.
    if (!SectionReader(sections[facts]).read(ruleCount, container.facts_))
        return std::unexpected(broken("sections of the wrong size"));
    // A flag's byte is read as a byte: a bool holding any other value than
    // 0 or 1 is no value of its type.
    auto isFlag = [](const bool& flag) {
        unsigned char byte;
        std::memcpy(&byte, &flag, 1);
        return byte <= 1;
    };
    bool factsInRange = true;
    for (const Facts& facts : container.facts_)
        factsInRange &= facts.summary != ContentBlockerContainer::Summary::unknown && facts.summary <= ContentBlockerContainer::Summary::refusesAll
            && facts.needleLength <= ContentBlockerContainer::kNeedleCapacity && facts.action <= ActionType::other
            && isFlag(facts.hasUrlFilter) && isFlag(facts.hasShortcut) && isFlag(facts.anyAddress) && isFlag(facts.coversPage)
            && isFlag(facts.manyDomains);
    if (!factsInRange)
        return std::unexpected(broken("a rule's facts out of range"));
    container.aids_.resize(ruleCount);
    auto imageRules = std::make_unique<ContentBlockerContainer::ImageRules>();
    if (!SectionReader(sections[rules]).read(std::uint64_t { ruleCount } * 2, imageRules->spans))
        return std::unexpected(broken("sections of the wrong size"));
    imageRules->text = sections[text];

    NetworkEngine index(header.shortcutLength);
    if (!readTable(sections[domains], index.domainsLookupTable_) || !readTable(sections[shortcuts], index.shortcutsLookupTable_))
        return std::unexpected(broken("an index table that does not read"));
    SectionReader otherReader(sections[other]);
    for (std::uint32_t position; otherReader.read(position);) {
        if (position >= ruleCount)
            return std::unexpected(broken("an index position past the rules"));
        index.otherRules_.push_back(position);
    }
    // The shortcuts' counts, kept for the stored form.
    SectionReader histogramReader(sections[histogram]);
    if (!readMap(histogramReader, index.shortcutsHistogram_) || !histogramReader.atEnd())
        return std::unexpected(broken("an index table that does not read"));
    container.networkEngine_ = std::move(index);
    imageRules->owner = std::move(owner);
    container.image_ = std::move(imageRules);
    return Opened { std::move(container), std::string(sections[version]) };
}

} // namespace velmora::engine
