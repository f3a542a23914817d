#pragma once
// Whole files. Writing replaces a file whole: the bytes are written to a
// temporary file beside it, flushed, and renamed over the old file, so
// readers (and a crash) see either the old or the new content, never part
// of it.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// The reason given for a write that failed because the disk is full.
extern const char* const noSpaceLeft;

// False when the folder is missing or the file cannot be written; the old
// file is then unchanged. `why`, when given, receives the reason: "no space
// left on the disk" for a full disk, else the system's message.
bool writeFileAtomically(const std::filesystem::path& file, std::string_view bytes, std::string* why = nullptr);

// The file's bytes; nothing when it cannot be opened or read.
std::optional<std::string> readWholeFile(const std::filesystem::path& file);

} // namespace velmora
