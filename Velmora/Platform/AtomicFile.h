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

// False when the folder is missing or the file cannot be written; the old
// file is then unchanged.
bool writeFileAtomically(const std::filesystem::path& file, std::string_view bytes);

// The file's bytes; nothing when it cannot be opened or read.
std::optional<std::string> readWholeFile(const std::filesystem::path& file);

} // namespace velmora
