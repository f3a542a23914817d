/*
 * Sets text aside in a nameless file and reads it back by offset. A write claims its range by
 * advancing end_ atomically and then fills it with pwrite; read uses pread. Neither moves the
 * shared file position, so threads need no lock, but a reader needs the offset of a write that has
 * finished.
 */
#include "ContentBlockerConverter/Support/SpillFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

std::unique_ptr<SpillFile> SpillFile::create(const std::filesystem::path& directory)
{
    if (directory.empty())
        return nullptr;
#if defined(O_TMPFILE)
    const int descriptor = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (descriptor >= 0)
        return std::unique_ptr<SpillFile>(new SpillFile(descriptor));
#endif
    // File systems without unnamed files: a named one, unlinked at once.
    std::string name = (directory / ".velmora-spill-XXXXXX").string();
    // mkostemp replaces the X's in place, so it needs the string's own buffer, and unlink must use
    // the changed name.
    const int named = ::mkostemp(name.data(), O_CLOEXEC);
    if (named < 0)
        return nullptr;
    ::unlink(name.c_str());
    return std::unique_ptr<SpillFile>(new SpillFile(named));
}

SpillFile::~SpillFile()
{
    ::close(descriptor_);
}

std::optional<std::uint64_t> SpillFile::write(std::string_view bytes)
{
    // Claimed before writing, so ranges cannot overlap: with end_ at 100, concurrent writes of 30
    // and 20 bytes start at 100 and 130, or at 120 and 100.
    const std::uint64_t offset = end_.fetch_add(bytes.size());
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::pwrite(descriptor_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return std::nullopt;
        done += static_cast<std::size_t>(written);
    }
    return offset;
}

void SpillFile::read(std::uint64_t offset, std::span<char> into) const
{
    std::size_t done = 0;
    while (done < into.size()) {
        const ssize_t got = ::pread(descriptor_, into.data() + done, into.size() - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        // Zero means end of file, where errno says nothing, hence the separate message.
        if (got <= 0)
            throw std::runtime_error(std::string("cannot read back converted entries: ") + (got < 0 ? std::strerror(errno) : "the file ended early"));
        done += static_cast<std::size_t>(got);
    }
}

} // namespace velmora
