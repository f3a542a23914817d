/*
 * Carries compile jobs and reports between processes as JSON, and turns a job's rule sources into
 * one filter in WebKit's store. The store's asynchronous calls are made synchronous: each helper
 * passes a Waiting on its own stack to a callback and iterates the default main context until that
 * callback has run. runCompileJob works in rounds over a shrinking copy of the sources, using one
 * staging folder per round both for the real compile and for the trials that find a refused
 * source. The helpers hand results back as Verdicts, which runCompileJob turns into text in the
 * report.
 */
#include "Velmora/Platform/FilterCompiler.h"

#include "Velmora/Platform/CompiledForm.h"
#include "Velmora/Platform/GnomeWebBlockers.h"

#include <glib.h>
#include <nlohmann/json.hpp>
#include <sys/statvfs.h>
#include <unistd.h>
#include <webkit/webkit.h>

#include <chrono>
#include <fstream>

namespace velmora {
namespace fs = std::filesystem;

// --- The job and the report as JSON ---

namespace {

nlohmann::json encodeSources(const std::vector<RuleSource>& sources)
{
    nlohmann::json array = nlohmann::json::array();
    for (const RuleSource& source : sources)
        array.push_back({ { "title", source.title }, { "file", source.file.string() }, { "entries", source.entries } });
    return array;
}

// Appends while it checks, so after false `sources` may hold the items before the bad one;
// decodeJob then drops the whole job. A missing file or entries key is read as empty.
bool decodeSources(const nlohmann::json& array, std::vector<RuleSource>& sources)
{
    if (!array.is_array())
        return false;
    for (const auto& source : array) {
        // Asking for the value as JSON yields null for a missing key, so one is_string() test
        // covers both a missing title and one of another type.
        if (!source.is_object() || !source.value("title", nlohmann::json()).is_string())
            return false;
        sources.push_back({ source.value("title", ""), fs::path(source.value("file", "")), source.value("entries", "") });
    }
    return true;
}

} // namespace

std::string encodeJob(const CompileJob& job)
{
    nlohmann::json json = { { "store", job.store.string() }, { "identifier", job.identifier }, { "limit", job.limit },
        { "lists", encodeSources(job.sources.lists) }, { "shared", encodeSources(job.sources.shared) },
        { "gnomeWebFolder", job.gnomeWebFolder.string() } };
    // The replace handler turns invalid UTF-8, which a path or a list may hold, into U+FFFD; the
    // default handler would throw.
    return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<CompileJob> decodeJob(std::string_view text)
{
    // With exceptions off, malformed text gives a discarded value, which fails the is_object()
    // test below.
    nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object() || !json.value("store", nlohmann::json()).is_string() || !json.value("identifier", nlohmann::json()).is_string())
        return std::nullopt;
    CompileJob job;
    job.store = json.value("store", "");
    job.identifier = json.value("identifier", "");
    job.limit = json.value("limit", maximumBlockerEntries);
    job.gnomeWebFolder = json.value("gnomeWebFolder", "");
    // A job without one of these keys decodes to an empty set of sources; a key holding something
    // other than an array rejects the job.
    if (!decodeSources(json.value("lists", nlohmann::json::array()), job.sources.lists)
        || !decodeSources(json.value("shared", nlohmann::json::array()), job.sources.shared))
        return std::nullopt;
    return job;
}

std::string encodeReport(const CompileReport& report)
{
    nlohmann::json json = { { "saved", report.saved }, { "entries", report.entries }, { "failure", report.failure },
        { "leftOut", report.leftOut }, { "gnomeWebFailure", report.gnomeWebFailure } };
    // The key is left out when there is no file, and decodeReport reads its absence as an empty
    // optional.
    if (report.gnomeWebFile)
        json["gnomeWebFile"] = report.gnomeWebFile->string();
    return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<CompileReport> decodeReport(std::string_view text)
{
    nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    // Only `saved` is required: without it the outcome is unknown. The other fields fall back to
    // zero or empty.
    if (!json.is_object() || !json.value("saved", nlohmann::json()).is_boolean())
        return std::nullopt;
    CompileReport report;
    report.saved = json.value("saved", false);
    report.entries = json.value("entries", std::size_t { 0 });
    report.failure = json.value("failure", "");
    report.gnomeWebFailure = json.value("gnomeWebFailure", "");
    if (json.value("gnomeWebFile", nlohmann::json()).is_string())
        report.gnomeWebFile = fs::path(json["gnomeWebFile"].get<std::string>());
    for (const auto& line : json.value("leftOut", nlohmann::json::array())) {
        if (line.is_string())
            report.leftOut.push_back(line.get<std::string>());
    }
    return report;
}

// --- WebKit's store, synchronously ---

namespace {

// The two ways of not compiling lead to different work: refused blames the rules and starts the
// search for the bad source, while failed ends the job. It starts as failed, so success has to be
// set explicitly.
struct Verdict {
    enum class Kind { compiled, refused, failed };
    Kind kind = Kind::failed;
    std::string message;
};

// What a store callback leaves for the function that waits on it. The waiting function owns
// `filter` and `error` and must release them, and it must not return before `done`, because the
// callback writes into its stack frame.
struct Waiting {
    bool done = false;
    WebKitUserContentFilter* filter = nullptr;
    bool removed = false;
    GError* error = nullptr;
};

// TRUE lets each iteration sleep until a source is ready, so the wait does not spin. Other sources
// of the default context are dispatched meanwhile too.
void runUntilDone(const Waiting& waiting)
{
    while (!waiting.done)
        g_main_context_iteration(nullptr, TRUE);
}

// Compiles `json` into a store at `folder` under `identifier`.
Verdict compileInto(const fs::path& folder, const std::string& identifier, const std::string& json)
{
    WebKitUserContentFilterStore* store = webkit_user_content_filter_store_new(folder.c_str());
    GBytes* bytes = g_bytes_new(json.data(), json.size());
    Waiting waiting;
    webkit_user_content_filter_store_save(store, identifier.c_str(), bytes, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* waiting = static_cast<Waiting*>(data);
            waiting->filter = webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(source), result, &waiting->error);
            waiting->done = true;
        },
        &waiting);
    runUntilDone(waiting);
    g_bytes_unref(bytes);
    Verdict verdict;
    if (waiting.filter) {
        verdict.kind = Verdict::Kind::compiled;
        webkit_user_content_filter_unref(waiting.filter);
    } else {
        // WebKit files every failure of a save under "invalid source"; one
        // whose cause is not the rules (a write that failed) has only this
        // text.
        bool refused = waiting.error && g_error_matches(waiting.error, WEBKIT_USER_CONTENT_FILTER_ERROR, WEBKIT_USER_CONTENT_FILTER_ERROR_INVALID_SOURCE)
            && std::string_view(waiting.error->message) != "Unspecified error during compile.";
        // A failure that came with no error at all counts as failed, not as a refusal.
        verdict.kind = refused ? Verdict::Kind::refused : Verdict::Kind::failed;
        verdict.message = waiting.error ? waiting.error->message : "the store gave no reason";
    }
    if (waiting.error)
        g_error_free(waiting.error);
    g_object_unref(store);
    return verdict;
}

// Tells whether the store can read the filter back. The error text is dropped, as the caller words
// the failure itself.
bool loads(const fs::path& folder, const std::string& identifier)
{
    WebKitUserContentFilterStore* store = webkit_user_content_filter_store_new(folder.c_str());
    Waiting waiting;
    webkit_user_content_filter_store_load(store, identifier.c_str(), nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* waiting = static_cast<Waiting*>(data);
            waiting->filter = webkit_user_content_filter_store_load_finish(WEBKIT_USER_CONTENT_FILTER_STORE(source), result, &waiting->error);
            waiting->done = true;
        },
        &waiting);
    runUntilDone(waiting);
    bool found = waiting.filter != nullptr;
    if (waiting.filter)
        webkit_user_content_filter_unref(waiting.filter);
    if (waiting.error)
        g_error_free(waiting.error);
    g_object_unref(store);
    return found;
}

// Success is reported as Kind::compiled, and a filter that was not there counts as success, so
// removing twice is harmless. In that case `message` still holds the not-found text; read it only
// when the kind is failed.
Verdict removeFrom(const fs::path& folder, const std::string& identifier)
{
    WebKitUserContentFilterStore* store = webkit_user_content_filter_store_new(folder.c_str());
    Waiting waiting;
    webkit_user_content_filter_store_remove(store, identifier.c_str(), nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* waiting = static_cast<Waiting*>(data);
            waiting->removed = webkit_user_content_filter_store_remove_finish(WEBKIT_USER_CONTENT_FILTER_STORE(source), result, &waiting->error);
            waiting->done = true;
        },
        &waiting);
    runUntilDone(waiting);
    Verdict verdict;
    bool nothingThere = waiting.error && g_error_matches(waiting.error, WEBKIT_USER_CONTENT_FILTER_ERROR, WEBKIT_USER_CONTENT_FILTER_ERROR_NOT_FOUND);
    verdict.kind = waiting.removed || nothingThere ? Verdict::Kind::compiled : Verdict::Kind::failed;
    if (waiting.error) {
        verdict.message = waiting.error->message;
        g_error_free(waiting.error);
    }
    g_object_unref(store);
    return verdict;
}

// Few free bytes left where the store is: a failed write is taken for a
// full disk.
bool diskIsFull(const fs::path& folder)
{
    struct statvfs info {};
    if (statvfs(folder.c_str(), &info) != 0)
        return false;
    // f_bavail counts blocks of f_frsize bytes, and widening before the product avoids overflow
    // where the fields are 32 bits wide. The bound is 4 MiB: 1000 free blocks of 4096 bytes make
    // 4,096,000 and count as full, 1024 make 4,194,304 and do not.
    unsigned long long available = static_cast<unsigned long long>(info.f_bavail) * info.f_frsize;
    return available < (4ull << 20);
}

// A staging store of this process, removed with everything in it.
class Staging {
public:
    // The process id keeps two compiles in the same store apart. Ids are reused, so the folder is
    // emptied first in case an earlier process with this id left one behind.
    explicit Staging(const fs::path& store)
        : m_folder(store / (std::string(stagingPrefix) + std::to_string(getpid())))
    {
        clear();
        std::error_code ignored;
        fs::create_directories(m_folder, ignored);
    }
    ~Staging()
    {
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }
    const fs::path& folder() const { return m_folder; }
    // Leaves an empty folder at the same path, so a trial compile cannot see the output of the one
    // before.
    void clear()
    {
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
        fs::create_directories(m_folder, ignored);
    }

private:
    fs::path m_folder;
};

// One source's own entries as the merge takes them (the whole array in the
// compiled form, which may merge entries), and kept apart by the
// source's entry they came from (the compiled form may make one into two).
struct SourceEntries {
    std::string whole;                    // the array as the merge compiles it
    std::vector<nlohmann::json> original; // the rewritten entries of each original entry
};

// A file takes precedence over inline entries. A file that cannot be opened parses as empty input
// and ends, like any text that is not a JSON array, in nullopt.
std::optional<SourceEntries> entriesOf(const RuleSource& source)
{
    nlohmann::json entries;
    if (source.file.empty()) {
        entries = nlohmann::json::parse(source.entries, nullptr, false);
    } else {
        std::ifstream in(source.file, std::ios::binary);
        entries = nlohmann::json::parse(in, nullptr, false);
    }
    if (!entries.is_array())
        return std::nullopt;
    SourceEntries result;
    // rewriteForCompiling changes its argument in place, so the whole form is made from a copy and
    // `entries` stays as the source wrote it for the loop below.
    nlohmann::json compiled = entries;
    rewriteForCompiling(compiled);
    result.whole = compiled.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    for (auto& entry : entries) {
        // Wrapping each entry in an array of its own keeps positions aligned with the source: if
        // the second entry becomes two, original[1] holds both and the third is still original[2].
        nlohmann::json one = nlohmann::json::array({ std::move(entry) });
        rewriteForCompiling(one);
        result.original.push_back(std::move(one));
    }
    return result;
}

// Flattens original entries `first` to `first + count - 1` into one JSON array, stopping at the
// end of the list. With originals [a], [b, c], [d], first 1 and count 2 give [b,c,d].
std::string joined(const SourceEntries& source, std::size_t first, std::size_t count)
{
    std::string json = "[";
    bool any = false;
    for (std::size_t i = first; i < first + count && i < source.original.size(); ++i) {
        for (const auto& entry : source.original[i]) {
            // The comma depends on what has been written, not on the index, because one original
            // entry may contribute several rewritten ones or none.
            if (any)
                json += ',';
            json += entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
            any = true;
        }
    }
    return json + "]";
}

// Why WebKit refuses `source` on its own, naming the first entry it refuses
// when that can be found; nothing when it compiles alone.
std::optional<std::string> refusalOf(const RuleSource& source, bool shared, Staging& staging, const std::string& identifier)
{
    std::string title = shared ? source.title : "list " + source.title;
    std::optional<SourceEntries> entries = entriesOf(source);
    // A source that cannot be read is not reported as refused, so the caller keeps it among the
    // sources.
    if (!entries)
        return std::nullopt;
    staging.clear();
    Verdict whole = compileInto(staging.folder(), identifier, entries->whole);
    // Only a refusal counts against the source. A failed trial, such as a write error, also
    // returns nothing here.
    if (whole.kind != Verdict::Kind::refused)
        return std::nullopt;
    // The first refused entry: chunks of the list first, then halves of the
    // first refused chunk. Entries are judged alone, so this finds faults of
    // an entry itself (an action, a domain, an expression WebKit refuses).
    constexpr std::size_t chunk = 256;
    // Gives WebKit's message when the range is refused, and nothing both when it compiles and when
    // the trial fails for another reason.
    auto refused = [&](std::size_t first, std::size_t count) -> std::optional<std::string> {
        staging.clear();
        Verdict verdict = compileInto(staging.folder(), identifier, joined(*entries, first, count));
        if (verdict.kind == Verdict::Kind::refused)
            return verdict.message;
        return std::nullopt;
    };
    // For 600 entries the ranges start at 0, 256 and 512, the last with 88 entries. The search
    // stays within the first refused range.
    for (std::size_t first = 0; first < entries->original.size(); first += chunk) {
        std::size_t count = std::min(chunk, entries->original.size() - first);
        std::optional<std::string> message = refused(first, count);
        if (!message)
            continue;
        // The range from `first` over `count` entries is the one under suspicion, and `message` is
        // the latest refusal found for it. Starting at 256 with 256 entries, a first half that
        // passes moves the range to 384 with 128; eight halvings leave one entry.
        while (count > 1) {
            std::size_t half = count / 2;
            if (auto inFirst = refused(first, half)) {
                count = half;
                message = inFirst;
            } else {
                // The second half is tried only for its message; the search moves there whatever
                // the outcome. If it is not refused by itself, the message of the larger range is
                // kept.
                message = refused(first + half, count - half).value_or(*message);
                first += half;
                count -= half;
            }
        }
        // `first` counts from zero, the report from one: first = 11 is reported as entry 12.
        return "WebKit refused entry " + std::to_string(first + 1) + " of " + title + ": " + *message;
    }
    // Reached when the whole list is refused but none of its chunks is, so no single entry can be
    // named.
    return "WebKit refused " + title + ": " + whole.message;
}

// GNOME Web's file of what was compiled. The exceptions every blocker
// shares lift nothing in a blocker whose lists bring no entries: GNOME Web
// need not compile it.
void writeGnomeWebFile(const CompileJob& job, const MergedBlocker& merged, CompileReport& report)
{
    std::size_t own = 0;
    for (const SourceSpan& span : merged.spans)
        own += span.shared ? 0 : span.count;
    // Passing zero entries makes writeBlockerFile write nothing and return an empty optional. With
    // 40 shared entries and none from lists, own is 0 and so is the count passed, although
    // merged.entries is 40.
    auto written = GnomeWebBlockers::writeBlockerFile(job.gnomeWebFolder, job.identifier, merged.json, own > 0 ? merged.entries : 0);
    if (written)
        report.gnomeWebFile = *written;
    else
        report.gnomeWebFailure = written.error();
}

} // namespace

// `saved` becomes true only after the install or a successful removal; every other return leaves
// it false with a reason in `failure`.
CompileReport runCompileJob(const CompileJob& job)
{
    CompileReport report;
    std::error_code error;
    fs::create_directories(job.store, error);
    BlockerSources sources = job.sources;

    // A few rounds at most: each leaves out the sources WebKit refuses alone.
    for (int round = 0; round < 3; ++round) {
        MergedBlocker merged = mergeBlocker(sources, job.limit);
        if (merged.entries == 0) {
            // An empty merge means two things. After sources were left out it is a failure and the
            // installed filter stays; with nothing left out there is simply nothing to block, and
            // the filter is removed.
            if (!report.leftOut.empty()) {
                report.failure = "WebKit refused every list of it";
                return report;
            }
            Verdict removed = removeFrom(job.store, job.identifier);
            report.saved = removed.kind == Verdict::Kind::compiled;
            if (!report.saved)
                report.failure = removed.message;
            return report;
        }
        // Created after the empty case, so a removal makes no staging folder. It lives until the
        // end of the round, and its destructor clears up on each return below.
        Staging staging(job.store);
        Verdict verdict = compileInto(staging.folder(), job.identifier, merged.json);
        if (verdict.kind == Verdict::Kind::compiled) {
            if (!loads(staging.folder(), job.identifier)) {
                report.failure = diskIsFull(job.store) ? "no space left on the disk" : "the compiled filter cannot be read back";
                return report;
            }
            // Install: every file the staging store holds takes its place
            // in the store, by rename.
            for (const auto& entry : fs::directory_iterator(staging.folder(), error)) {
                // File names are kept, because the store derives a filter's file name from its
                // identifier and has to find it again.
                fs::rename(entry.path(), job.store / entry.path().filename(), error);
                if (error) {
                    report.failure = "the compiled filter cannot be put in place: " + error.message();
                    return report;
                }
            }
            report.saved = true;
            report.entries = merged.entries;
            if (!job.gnomeWebFolder.empty())
                writeGnomeWebFile(job, merged, report);
            return report;
        }
        if (verdict.kind == Verdict::Kind::failed) {
            report.failure = diskIsFull(job.store) ? "no space left on the disk" : "WebKit could not compile it: " + verdict.message;
            return report;
        }
        // Refused: find the sources WebKit refuses on their own.
        BlockerSources kept;
        // `leftOut` grows across rounds, so its size is noted here to tell whether this round adds
        // to it.
        std::size_t before = report.leftOut.size();
        for (bool shared : { false, true }) {
            for (const RuleSource& source : shared ? sources.shared : sources.lists) {
                if (auto why = refusalOf(source, shared, staging, job.identifier))
                    report.leftOut.push_back(*why);
                else
                    (shared ? kept.shared : kept.lists).push_back(source);
            }
        }
        // Every source passed when tried alone, so the next round would merge the same input and
        // be refused again.
        if (report.leftOut.size() == before) {
            report.failure = "WebKit refused it: " + verdict.message;
            return report;
        }
        sources = std::move(kept);
    }
    // Three rounds were refused although each left something out.
    report.failure = "WebKit kept refusing it";
    return report;
}

void removeStaleStaging(const fs::path& store)
{
    std::error_code error;
    auto now = fs::file_time_type::clock::now();
    for (const auto& entry : fs::directory_iterator(store, error)) {
        std::string name = entry.path().filename().string();
        // The installed filters share this folder and must not be touched.
        if (!name.starts_with(stagingPrefix))
            continue;
        // A folder's time moves when something is created or removed directly inside it, so a
        // compile at work looks recent. If the time cannot be read, the folder stays.
        auto modified = fs::last_write_time(entry.path(), error);
        if (!error && now - modified > std::chrono::minutes(1))
            fs::remove_all(entry.path(), error);
    }
}

} // namespace velmora
