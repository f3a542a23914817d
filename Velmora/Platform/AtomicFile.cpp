/*
 * Writes and reads whole files, with failures returned to the caller and not thrown. A failed
 * write is also logged, and its reason is copied into the caller's string before the GError that
 * owns the message is freed.
 */
#include "Velmora/Platform/AtomicFile.h"

#include <glib.h>

#include <fstream>
#include <sstream>

namespace velmora {

const char* const noSpaceLeft = "no space left on the disk";

bool writeFileAtomically(const std::filesystem::path& file, std::string_view bytes, std::string* why)
{
    // g_file_set_contents writes "<file>.XXXXXX", fsyncs it and renames it.
    GError* error = nullptr;
    bool written = g_file_set_contents_full(file.c_str(), bytes.data(), static_cast<gssize>(bytes.size()),
        G_FILE_SET_CONTENTS_CONSISTENT, 0644, &error);
    if (error) {
        g_warning("Cannot write %s: %s", file.c_str(), error->message);
        if (why)
            *why = g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOSPC) ? noSpaceLeft : error->message;
        g_error_free(error);
    }
    return written;
}

std::optional<std::string> readWholeFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::ostringstream bytes;
    bytes << file.rdbuf();
    // Tests the file and not the string stream: an empty file sets only the latter's fail bit and
    // correctly yields an empty string.
    if (file.bad())
        return std::nullopt;
    return std::move(bytes).str();
}

} // namespace velmora
