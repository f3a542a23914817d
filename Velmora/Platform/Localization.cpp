/*
 * Turns text keys into the user's language through gettext, with a table read straight from the
 * English catalogue as the fallback and the key itself as the last resort. One State, guarded by
 * its mutex, holds the folder, whether gettext is bound to it, and the English table. Binding and
 * loading wait until first needed, and setLocaleDirectory() drops both so that they follow the new
 * folder.
 */
#include "Velmora/Platform/Localization.h"

#include <glib.h>
#include <libintl.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace velmora {
namespace {

struct State {
    std::mutex mutex;
    std::filesystem::path localeDir;
    bool bound = false;
    bool englishLoaded = false;
    std::map<std::string, std::string, std::less<>> english;
};

// A local static is built on first use, so texts can be looked up even while other globals are
// being initialised.
State& state()
{
    static State instance;
    return instance;
}

// The tables of the installation this program is in (../share/locale: a
// package installs under another prefix than the build was made for), then
// the build tree's, then the configured folder.
std::filesystem::path defaultLocaleDir()
{
    std::error_code ignored;
    auto holdsTables = [&](const std::filesystem::path& folder) {
        return std::filesystem::exists(folder / "en" / "LC_MESSAGES" / "velmora.mo", ignored);
    };
    // For a program at /opt/app/bin/velmora, two parents up is /opt/app, so the tables are sought
    // in /opt/app/share/locale. An unreadable link gives an empty path and this step is skipped.
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ignored);
    if (!self.empty()) {
        std::filesystem::path installed = self.parent_path().parent_path() / "share" / "locale";
        if (holdsTables(installed))
            return installed;
    }
    std::filesystem::path built = VELMORA_BUILD_LOCALE_DIR;
    if (holdsTables(built))
        return built;
    return VELMORA_INSTALL_LOCALE_DIR;
}

// The caller checks that four bytes exist at `offset`. They are copied because the offset need not
// be aligned for a 32-bit read.
std::uint32_t readWord(const std::string& bytes, std::size_t offset, bool swapped)
{
    std::uint32_t word = 0;
    std::memcpy(&word, bytes.data() + offset, 4);
    return swapped ? __builtin_bswap32(word) : word;
}

// The message catalogue (.mo) format: a header, then two tables of
// (length, offset) pairs for the original and the translated texts.
std::map<std::string, std::string, std::less<>> readCatalogue(const std::filesystem::path& file)
{
    std::map<std::string, std::string, std::less<>> table;
    std::ifstream in(file, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    std::string bytes = std::move(buffer).str();
    // The header is seven 32-bit words, 28 bytes. A missing file reads as no bytes and ends here
    // with an empty table.
    if (bytes.size() < 28)
        return table;
    std::uint32_t magic = readWord(bytes, 0, false);
    // The magic number 0x950412de appears with its bytes reversed when the file was written in the
    // other byte order; each later word is then swapped.
    bool swapped = magic == 0xde120495u;
    if (!swapped && magic != 0x950412deu)
        return table;
    std::uint32_t count = readWord(bytes, 8, swapped);
    std::uint32_t originals = readWord(bytes, 12, swapped);
    std::uint32_t translations = readWord(bytes, 16, swapped);
    // Entry 3 of a table at 28 starts at 28 + 3 * 8 = 52 and needs 60 bytes in the file. The sums
    // are made in size_t, because 32-bit ones could wrap and pass the check.
    auto text = [&](std::uint32_t tableOffset, std::uint32_t index, std::string& out) {
        std::size_t entry = std::size_t(tableOffset) + std::size_t(index) * 8;
        if (entry + 8 > bytes.size())
            return false;
        std::uint32_t length = readWord(bytes, entry, swapped);
        std::uint32_t offset = readWord(bytes, entry + 4, swapped);
        if (std::size_t(offset) + length > bytes.size())
            return false;
        out.assign(bytes, offset, length);
        return true;
    };
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string original, translation;
        // A damaged entry ends the reading, but the texts read before it are kept.
        if (!text(originals, i, original) || !text(translations, i, translation))
            break;
        // The empty original carries the catalogue's own header, not a text.
        if (!original.empty())
            table.emplace(std::move(original), std::move(translation));
    }
    return table;
}

// The caller holds the mutex, which cannot be locked twice by one thread.
void bindLocked(State& s)
{
    if (s.bound)
        return;
    if (s.localeDir.empty())
        s.localeDir = defaultLocaleDir();
    bindtextdomain(textDomain, s.localeDir.c_str());
    bind_textdomain_codeset(textDomain, "UTF-8");
    s.bound = true;
}

} // namespace

void setLocaleDirectory(const std::filesystem::path& localeDir)
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.localeDir = localeDir;
    s.bound = false;
    s.englishLoaded = false;
    s.english.clear();
    bindLocked(s);
}

std::filesystem::path localeDirectory()
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    bindLocked(s);
    return s.localeDir;
}

std::string localized(std::string_view key)
{
    std::string id(key);
    State& s = state();
    std::lock_guard lock(s.mutex);
    bindLocked(s);
    const char* translated = dgettext(textDomain, id.c_str());
    // gettext hands back the very pointer it was given when it has no translation. A translation
    // equal to the key counts as missing too, and goes on to the English table.
    if (translated != id.c_str() && id != translated)
        return translated;
    // No translation for the user's language (or the C locale, where gettext
    // translates nothing): the English table is the source text.
    if (!s.englishLoaded) {
        s.english = readCatalogue(s.localeDir / "en" / "LC_MESSAGES" / "velmora.mo");
        // Set even when the table came out empty, so a missing file is not read again on each
        // lookup.
        s.englishLoaded = true;
    }
    auto found = s.english.find(id);
    return found != s.english.end() ? found->second : id;
}

// Fills in the number by hand instead of passing a translated text to printf, so a wrong
// placeholder cannot read an argument that is not there. With n = 7, "%lld of %d, 5%%" becomes "7
// of %d, 5%": the first integer placeholder takes the number, and later or unknown ones stay as
// written.
std::string localizedFormat(std::string_view key, long long n)
{
    std::string format = localized(key);
    std::string result;
    bool filled = false;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 >= format.size()) {
            result += format[i];
            continue;
        }
        if (format[i + 1] == '%') {
            result += '%';
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        while (j < format.size() && format[j] == 'l')
            ++j;
        if (!filled && j < format.size() && (format[j] == 'd' || format[j] == 'i' || format[j] == 'u')) {
            result += std::to_string(n);
            filled = true;
            i = j;
            continue;
        }
        result += format[i];
    }
    return result;
}

} // namespace velmora
