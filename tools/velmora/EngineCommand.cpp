/*
 * Builds an engine from advanced-blocking JSON or restores a stored one, then either writes it out
 * or queries it for a list of addresses. Both ways of getting an engine turn an EngineFailure into
 * a short UsageError that names the input. A lookup checks its arguments first, loads the engine
 * next and prints last, so an error on the way leaves standard output empty.
 */
#include "Commands.h"

#include "ContentBlockerEngine/ContentBlockerEngine.h"

#include <memory>
#include <nlohmann/json.hpp>

namespace velmora::cli {
namespace {

struct EngineOptions {
    std::string input;
    std::string output;
    std::string rules;
    std::string storedEngine;
    std::vector<std::string> addresses;
};

// Failure texts may hold the whole input: keep the message to one short line.
std::string oneLine(std::string text)
{
    // The limit counts bytes, so the cut steps back over UTF-8 continuation bytes to avoid
    // splitting a character. If a three-byte character fills bytes 299 to 301, byte 300 is a
    // continuation byte and the cut moves to 299, which drops that character whole before the dots
    // are added.
    constexpr std::size_t limit = 300;
    for (char& c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    if (text.size() > limit) {
        std::size_t cut = limit;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut;
        text.resize(cut);
        text.append("...");
    }
    return text;
}

UsageError failure(const std::string& path, const EngineFailure& error)
{
    return UsageError(oneLine(path + ": " + describe(error)));
}

ContentBlockerEngine buildEngine(const std::string& path)
{
    auto engine = ContentBlockerEngine::create(readInput(path));
    if (!engine)
        throw failure(path, engine.error());
    return std::move(*engine);
}

ContentBlockerEngine restoreEngine(const std::string& path)
{
    auto engine = ContentBlockerEngine::restore(readInput(path));
    if (!engine)
        throw failure(path, engine.error());
    return std::move(*engine);
}

int runBuild(const EngineOptions& options)
{
    ContentBlockerEngine engine = buildEngine(options.input);
    // The newline is added for standard output only, so a stored file holds just the serialized
    // bytes.
    writeOutput(options.output, engine.serialize(), options.output.empty() ? "\n" : "");
    return 0;
}

int runLookup(const EngineOptions& options)
{
    // The two sides are equal when both options are missing or both are given; exactly one must be
    // set. The parser already excludes giving both, so this mainly catches giving neither.
    if (options.rules.empty() == options.storedEngine.empty())
        throw UsageError("engine lookup: give either --rules or --engine");
    // Every address is checked before anything is printed.
    std::vector<Url> addresses;
    for (const std::string& text : options.addresses) {
        std::optional<Url> url = Url::parse(text);
        if (!url)
            throw UsageError(oneLine(Url::parseError(text)));
        addresses.push_back(std::move(*url));
    }
    ContentBlockerEngine engine = options.rules.empty() ? restoreEngine(options.storedEngine) : buildEngine(options.rules);
    // One line per address: the address as given, then the answer's lists
    // (an object of four lists, never empty).
    std::string out;
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        // Parsing and dumping again gives compact JSON without line breaks, which keeps each
        // answer on one line.
        const std::string answer = nlohmann::json::parse(engine.getData(addresses[i])).dump();
        out.append("{\"url\":").append(nlohmann::json(options.addresses[i]).dump()).push_back(',');
        // Copies the answer from its second character on, leaving out the opening brace because
        // the line has already opened its own. An answer {"a":[]} becomes {"url":"...","a":[]}. An
        // empty object would leave a stray comma before the closing brace.
        out.append(answer, 1);
        out.push_back('\n');
    }
    writeOutput("", out);
    return 0;
}

} // namespace

CommandAction addEngineCommand(CLI::App& app)
{
    auto options = std::make_shared<EngineOptions>();
    CLI::App* engine = app.add_subcommand("engine", "Build and query the advanced-blocking engine");
    // Exactly one of build and lookup must be given, which is why the action below can take "not
    // build" to mean lookup.
    engine->require_subcommand(1);

    CLI::App* build = engine->add_subcommand("build", "Index advanced-blocking JSON and write the stored engine");
    build->add_option("file", options->input, "Advanced-blocking JSON to read, or - for standard input")->required();
    build->add_option("--output,-o", options->output, "Write the stored engine here instead of standard output");

    CLI::App* lookup = engine->add_subcommand("lookup", "Print the scripts, scriptlets and style sheets for each address");
    CLI::Option* rules = lookup->add_option("--rules", options->rules, "Advanced-blocking JSON to build the engine from");
    CLI::Option* stored = lookup->add_option("--engine", options->storedEngine, "Stored engine written by \"engine build\"");
    rules->excludes(stored);
    lookup->add_option("url", options->addresses, "Page addresses")->required();

    return [options, build] { return build->parsed() ? runBuild(*options) : runLookup(*options); };
}

} // namespace velmora::cli
