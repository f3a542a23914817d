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
constexpr std::uint32_t kFormat = 1;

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

struct RuleSpan {
    std::uint32_t offset;
    std::uint32_t length;
};

void pad(std::string& out)
{
    out.resize((out.size() + 7) / 8 * 8, '\0');
}

template <typename T> void put(std::string& out, const T& value)
{
    static_assert(std::is_trivially_copyable_v<T>);
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <typename T> void putArray(std::string& out, const std::vector<T>& values)
{
    static_assert(std::is_trivially_copyable_v<T>);
    if (!values.empty())
        out.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
}

JsonReaderError broken(std::string what)
{
    return JsonReaderError { "engine image: " + std::move(what) };
}

// Reads values of fixed size from one section, failing past its end.
class SectionReader {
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
    // `count` values into `out`.
    template <typename T> bool read(std::uint64_t count, std::vector<T>& out)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        if (count > (m_bytes.size() - m_at) / sizeof(T))
            return false;
        out.resize(static_cast<std::size_t>(count));
        if (!out.empty())
            std::memcpy(out.data(), m_bytes.data() + m_at, out.size() * sizeof(T));
        m_at += out.size() * sizeof(T);
        return true;
    }
    bool atEnd() const { return m_at == m_bytes.size(); }

private:
    std::string_view m_bytes;
    std::size_t m_at = 0;
};

} // namespace

// A table's arrays as they are: counts first, then keys, ranges, slots,
// positions and filter words. Opening copies them back in a few memcpys,
// rather than filing every list again.
void EngineImage::putTable(std::string& out, const PositionTable& table)
{
    const auto& map = table.ranges_;
    for (std::uint64_t count : { map.keys_.size(), map.slots_.size(), table.positions_.size(), table.filter_.size() })
        put(out, count);
    put(out, static_cast<std::uint32_t>(map.shift_));
    put(out, static_cast<std::uint32_t>(table.filterShift_));
    putArray(out, map.keys_);
    putArray(out, map.values_);
    putArray(out, map.slots_);
    putArray(out, table.positions_);
    putArray(out, table.filter_);
}

// The table written by putTable, checked so that every lookup in it ends
// and stays within its arrays and the rules.
bool EngineImage::readTable(std::string_view bytes, std::uint32_t ruleCount, PositionTable& table)
{
    SectionReader reader(bytes);
    std::uint64_t keys = 0, slots = 0, positions = 0, words = 0;
    std::uint32_t shift = 0, filterShift = 0;
    if (!reader.read(keys) || !reader.read(slots) || !reader.read(positions) || !reader.read(words) || !reader.read(shift) || !reader.read(filterShift))
        return false;
    table = {};
    auto& map = table.ranges_;
    if (!reader.read(keys, map.keys_) || !reader.read(keys, map.values_) || !reader.read(slots, map.slots_)
        || !reader.read(positions, table.positions_) || !reader.read(words, table.filter_) || !reader.atEnd())
        return false;
    // The slots: empty, or a power of two with room to spare (a probe ends
    // at an empty slot), each naming an entry. Branch-free passes: the
    // tables hold hundreds of thousands of values.
    if (slots == 0 ? keys != 0 || shift != 32 : !std::has_single_bit(slots) || slots <= keys || shift != 32u - static_cast<unsigned>(std::countr_zero(slots)))
        return false;
    std::uint32_t highestEntry = 0;
    for (const auto& slot : map.slots_)
        highestEntry = std::max(highestEntry, slot.entry);
    bool rangesFit = true;
    for (const PositionTable::Range& range : map.values_)
        rangesFit &= range.begin <= range.end && range.end <= positions;
    std::uint32_t highestPosition = 0;
    for (std::uint32_t position : table.positions_)
        highestPosition = std::max(highestPosition, position);
    if (highestEntry > keys || !rangesFit || (positions > 0 && highestPosition >= ruleCount))
        return false;
    if (words == 0 ? filterShift != 32 : !std::has_single_bit(words * 64) || filterShift != 32u - static_cast<unsigned>(std::countr_zero(words * 64)))
        return false;
    map.shift_ = shift;
    table.filterShift_ = filterShift;
    table.listStart_ = static_cast<std::uint32_t>(positions);
    if (keys > 0)
        table.highestKey_ = *std::max_element(map.keys_.begin(), map.keys_.end());
    return true;
}

std::string EngineImage::write(const ContentBlockerContainer& container, std::string_view engineVersion)
{
    using Facts = ContentBlockerContainer::RuleFacts;
    static_assert(std::is_trivially_copyable_v<Facts>);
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
    auto section = [&](Section which, auto&& fill) {
        pad(out);
        header.offsets[which] = out.size();
        fill();
        header.sizes[which] = out.size() - header.offsets[which];
    };
    section(version, [&] { out.append(engineVersion); });
    section(facts, [&] {
        for (const Facts& facts : container.facts_)
            put(out, facts);
    });
    std::string ruleText;
    std::vector<RuleSpan> spans;
    spans.reserve(ruleCount);
    for (const BlockerRule& rule : blockerRules) {
        const std::size_t start = ruleText.size();
        rule.appendJson(ruleText);
        spans.push_back({ static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(ruleText.size() - start) });
    }
    section(rules, [&] {
        for (const RuleSpan& span : spans)
            put(out, span);
    });
    section(text, [&] { out.append(ruleText); });
    section(domains, [&] { putTable(out, container.networkEngine_.domainsLookupTable_); });
    section(shortcuts, [&] { putTable(out, container.networkEngine_.shortcutsLookupTable_); });
    section(other, [&] {
        for (std::uint32_t position : container.networkEngine_.otherRules_)
            put(out, position);
    });
    section(histogram, [&] {
        const NetworkEngine::Histogram& counts = container.networkEngine_.shortcutsHistogram_;
        for (std::size_t entry : counts.sortedOrder()) {
            put(out, counts.keyAt(entry));
            put(out, counts.valueAt(entry));
        }
    });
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
        if (header.offsets[i] > image.size() || header.sizes[i] > image.size() - header.offsets[i] || header.offsets[i] % 8 != 0)
            return std::unexpected(broken("a section outside the file"));
        sections[i] = image.substr(header.offsets[i], header.sizes[i]);
    }
    const std::uint32_t ruleCount = header.ruleCount;
    if (sections[version].size() != header.versionLength || sections[facts].size() != std::uint64_t { ruleCount } * sizeof(Facts)
        || sections[rules].size() != std::uint64_t { ruleCount } * sizeof(RuleSpan) || sections[other].size() % 4 != 0
        || sections[histogram].size() % 12 != 0
        || header.shortcutLength < 1)
        return std::unexpected(broken("sections of the wrong size"));

    ContentBlockerContainer container;
    container.facts_.resize(ruleCount);
    if (ruleCount > 0)
        std::memcpy(container.facts_.data(), sections[facts].data(), sections[facts].size());
    for (const Facts& facts : container.facts_) {
        if (facts.summary == ContentBlockerContainer::Summary::unknown || facts.needleLength > ContentBlockerContainer::kNeedleCapacity
            || facts.action > ActionType::other)
            return std::unexpected(broken("a rule's facts out of range"));
    }
    container.aids_.resize(ruleCount);
    auto imageRules = std::make_unique<ContentBlockerContainer::ImageRules>();
    imageRules->rules.reserve(ruleCount);
    const std::string_view ruleText = sections[text];
    for (std::uint32_t i = 0; i < ruleCount; ++i) {
        RuleSpan span;
        std::memcpy(&span, sections[rules].data() + i * sizeof span, sizeof span);
        if (span.offset > ruleText.size() || span.length > ruleText.size() - span.offset)
            return std::unexpected(broken("a rule outside the rule text"));
        imageRules->rules.push_back(ruleText.substr(span.offset, span.length));
    }

    NetworkEngine index(header.shortcutLength);
    if (!readTable(sections[domains], ruleCount, index.domainsLookupTable_) || !readTable(sections[shortcuts], ruleCount, index.shortcutsLookupTable_))
        return std::unexpected(broken("an index table that does not read"));
    SectionReader otherReader(sections[other]);
    for (std::uint32_t position; otherReader.read(position);) {
        if (position >= ruleCount)
            return std::unexpected(broken("an index position past the rules"));
        index.otherRules_.push_back(position);
    }
    // The shortcuts' counts, kept for the stored form.
    for (std::size_t at = 0; at < sections[histogram].size(); at += 12) {
        std::uint32_t key;
        std::int64_t count;
        std::memcpy(&key, sections[histogram].data() + at, sizeof key);
        std::memcpy(&count, sections[histogram].data() + at + 4, sizeof count);
        index.shortcutsHistogram_[key] = count;
    }
    container.networkEngine_ = std::move(index);
    imageRules->owner = std::move(owner);
    container.image_ = std::move(imageRules);
    return Opened { std::move(container), std::string(sections[version]) };
}

} // namespace velmora::engine
