#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

namespace velmora {

// An unnamed temporary file that text can be set aside in while a
// conversion runs, so that text written early but needed only at the end
// (the blocking entries, which follow element hiding in the output) is not
// all held in memory. The file has no name, so it disappears with the last
// descriptor, whatever way the process ends.
//
//   std::unique_ptr<SpillFile> spill = SpillFile::create(outputFolder);
//   std::optional<std::uint64_t> at = spill->write(text);   // on any thread
//   spill->read(*at, buffer);                                // later
class SpillFile {
public:
    // A file in `directory`, or null when none can be made there.
    static std::unique_ptr<SpillFile> create(const std::filesystem::path& directory);
    ~SpillFile();
    SpillFile(const SpillFile&) = delete;
    SpillFile& operator=(const SpillFile&) = delete;

    // Appends `bytes` and returns where they start, or nothing when they
    // could not all be written (a full disk): the caller then keeps them.
    // Safe to call from several threads at once.
    std::optional<std::uint64_t> write(std::string_view bytes);
    // Fills `into` with the bytes written at `offset`; throws
    // std::runtime_error when they cannot be read back.
    void read(std::uint64_t offset, std::span<char> into) const;
    // Bytes written so far.
    std::uint64_t size() const { return end_.load(); }

private:
    explicit SpillFile(int descriptor) : descriptor_(descriptor) { }

    int descriptor_;
    std::atomic<std::uint64_t> end_ = 0;
};

} // namespace velmora
