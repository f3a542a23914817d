// Runs the built command line: "velmora engine build" and "velmora engine lookup".
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <algorithm>
#include <sstream>
#include <sys/wait.h>

namespace velmora {
namespace {

namespace fs = std::filesystem;

// What one run of the program left behind. The status keeps its -1 when no exit code could be had,
// a value none of the tests expects.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Gives an empty string for a file that cannot be opened as well as for an empty one, so comparing
// the result with "" does not prove that the file exists.
std::string readFile(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Each test gets a directory of its own holding the same four input files, so whatever a test
// writes there cannot reach another test.
class EngineCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six X's in place with a unique suffix, so the pattern has to be a
        // writable string, and it names the real directory only after the call.
        std::string pattern = testing::TempDir() + "velmora-engine-cli-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        write("rules.json", R"j([{"trigger":{"url-filter":".*","if-domain":["*example.com"]},"action":{"type":"css-inject","css":"#ad { display: none }"}}])j");
        // The text stops after two bytes, which is why the bad JSON case expects its error at byte
        // 2.
        write("bad.json", "[{");
        // Well-formed JSON whose only entry lacks an action, so it gets past the parser and fails
        // on the shape of the entry.
        write("entries.json", R"j([{"trigger":{}}])j");
        // A complete stored engine without rules: its version is the one thing wrong with it, so
        // restoring it can only fail on the version.
        write("v2.json",
            R"j({"contentBlockerContainer":{"blockerRules":[],"networkEngine":{"shortcutLength":5,"domainsLookupTable":[],)j"
            R"j("shortcutsLookupTable":[],"shortcutsHistogram":[],"otherRules":[]}},"version":"2"})j");
    }

    void TearDown() override { fs::remove_all(dir_); }

    void write(const std::string& name, const std::string& text)
    {
        // The stream's destructor flushes and closes the file on return, so a command started
        // afterwards reads the whole text.
        std::ofstream file(dir_ / name, std::ios::binary);
        file << text;
    }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    // `arguments` are passed through the shell as they stand.
    Outcome run(const std::string& arguments) const
    {
        const fs::path out = dir_ / "stdout.txt";
        const fs::path err = dir_ / "stderr.txt";
        // The cd comes first so that tests can name files relatively and the messages repeat just
        // those short names, such as "cannot read missing.json". A relative VELMORA_BINARY would
        // therefore be looked up inside the test's directory.
        std::string command = "cd " + dir_.string() + " && " + VELMORA_BINARY + " " + arguments + " >" + out.string() + " 2>" + err.string();
        int raw = std::system(command.c_str());
        Outcome result;
        // std::system returns a wait status, not the exit code: on Linux an exit with 2 arrives as
        // 512, and WEXITSTATUS turns it back into 2.
        result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        result.out = readFile(out);
        result.err = readFile(err);
        return result;
    }

    fs::path dir_;
};

// The stored form of rules.json, compared byte for byte: a change in field order, spacing or the
// engine's version has to be made here too.
constexpr const char* kStored = R"j({"contentBlockerContainer":{"blockerRules":[{"ifDomain":["*example.com"],"urlFilter":".*","type":"css-inject","css":"#ad { display: none }"}],)j"
                                R"j("networkEngine":{"shortcutLength":5,"domainsLookupTable":[3653638078,[0]],"shortcutsLookupTable":[],"shortcutsHistogram":[],"otherRules":[]}},"version":"1"})j";


TEST_F(EngineCommand, BuildWritesTheStoredEngine)
{
    Outcome toStdout = run("engine build rules.json");
    EXPECT_EQ(toStdout.status, 0) << toStdout.err;
    // Standard output ends the text with a newline; the file written below holds the stored form
    // alone.
    EXPECT_EQ(toStdout.out, std::string(kStored) + "\n");

    Outcome toFile = run("engine build rules.json --output engine.json");
    EXPECT_EQ(toFile.status, 0) << toFile.err;
    EXPECT_EQ(toFile.out, "");
    EXPECT_EQ(readFile(path("engine.json")), kStored);
}

TEST_F(EngineCommand, LookupPrintsOneAnswerPerAddress)
{
    // Has to run before the loop, whose second pass reads engine.json.
    ASSERT_EQ(run("engine build rules.json -o engine.json").status, 0);
    // Building from the rules and restoring the stored engine must give the same answers, so both
    // sources share one expected text.
    for (const char* source : { "--rules rules.json", "--engine engine.json" }) {
        SCOPED_TRACE(source);
        Outcome lookup = run(std::string("engine lookup ") + source + " https://www.example.com/ https://example.org/ about:blank");
        EXPECT_EQ(lookup.status, 0) << lookup.err;
        EXPECT_EQ(lookup.out,
            R"j({"url":"https://www.example.com/","cssExtended":[],"cssInject":["#ad { display: none }"],"scriptlets":[],"scripts":[]})j" "\n"
            R"j({"url":"https://example.org/","cssExtended":[],"cssInject":[],"scriptlets":[],"scripts":[]})j" "\n"
            R"j({"url":"about:blank","cssExtended":[],"cssInject":[],"scriptlets":[],"scripts":[]})j" "\n");
        EXPECT_EQ(lookup.err, "");
    }
}

TEST_F(EngineCommand, ConvertWritesWhatEngineBuildReads)
{
    // One rule for each output: the CSS rule has to come back through the advanced file, the
    // address rule through the blocking file.
    write("list.txt", "example.com#$#.ad { display: none }\n||ads.example^\n");
    Outcome convert = run("convert list.txt --advanced-output advanced.json --output blocking.json");
    ASSERT_EQ(convert.status, 0) << convert.err;
    EXPECT_NE(readFile(path("blocking.json")).find("ads"), std::string::npos);
    Outcome lookup = run("engine lookup --rules advanced.json https://example.com/");
    EXPECT_EQ(lookup.status, 0) << lookup.err;
    EXPECT_EQ(lookup.out, R"j({"url":"https://example.com/","cssExtended":[],"cssInject":[".ad { display: none }"],"scriptlets":[],"scripts":[]})j" "\n");

    // Nothing advanced: still a list the engine takes.
    write("plain.txt", "||ads.example^\n");
    ASSERT_EQ(run("convert plain.txt --advanced-output empty.json -o out.json").status, 0);
    // The exact "[]" also shows that the file was written, since a missing one would read as "".
    EXPECT_EQ(readFile(path("empty.json")), "[]");
    EXPECT_EQ(run("engine build empty.json -o engine.json").status, 0);
}

TEST_F(EngineCommand, ASitesScriptExceptionLeavesItsScriptlets)
{
    // From uBlock's filters: the site's scriptlets, then an exception for
    // its own scripts and one for generic hiding. Neither covers the page.
    write("site.txt", "cimanow.cc##+js(aopr, navigator.brave)\n"
                      "@@||cimanow.cc^$script,1p\n"
                      "cimanow.cc##+js(no-fetch-if, url:doubleclick.net, war:googletagservices_gpt.js)\n"
                      "cimanow.cc,freex2line.online##+js(acs, document.createElement, globalThis)\n"
                      "cimanow.cc##+js(no-xhr-if, criteo)\n"
                      "@@||cimanow.cc^$ghide\n"
                      "@@*$ghide,domain=cimanow.cc|freex2line.online\n"
                      "cimanow.cc##+js(set, HTMLImageElement.prototype.onerror, undefined)\n");
    ASSERT_EQ(run("convert site.txt --advanced-output advanced.json -o blocking.json").status, 0);
    Outcome lookup = run("engine lookup --rules advanced.json https://cimanow.cc/");
    ASSERT_EQ(lookup.status, 0) << lookup.err;
    const std::string& line = lookup.out;
    // One argument from each of the five ##+js lines, so a single lost scriptlet is named in the
    // failure. Their order and the rest of the answer are left open.
    for (const char* scriptlet : { "navigator.brave", "url:doubleclick.net", "document.createElement", "criteo", "HTMLImageElement" })
        EXPECT_NE(line.find(scriptlet), std::string::npos) << scriptlet << " missing from " << line;
}

TEST_F(EngineCommand, UserErrorsExitWithStatusTwoAndOneLine)
{
    struct Case {
        const char* name;
        std::string arguments;
        std::string err;
    };
    // Each err is the whole of standard error, prefix and final newline included, so an extra line
    // of output fails the case too.
    const std::vector<Case> cases = {
        { "missing rules file", "engine build missing.json", "velmora: cannot read missing.json: no such file\n" },
        { "missing engine file", "engine lookup --engine missing.json https://a.com/", "velmora: cannot read missing.json: no such file\n" },
        { "a folder", "engine build .", "velmora: cannot read .: it is a folder\n" },
        { "unknown command", "engine lokup --rules rules.json https://a.com/",
            "velmora: unknown engine command \"lokup\" (expected build or lookup)\n" },
        { "unknown top-level command", "convrt rules.json", "velmora: unknown command \"convrt\" (expected convert or lists or enable or disable or update or extensions or allow or rules or engine or browse)\n" },
        { "bad JSON", "engine build bad.json",
            "velmora: bad.json: parse error at byte 2: expected a string, found the end of the text\n" },
        { "not entries", "engine lookup --rules entries.json https://a.com/", "velmora: entries.json: [0].action: missing\n" },
        { "stored engine as rules", "engine lookup --rules v2.json https://a.com/",
            "velmora: v2.json: expected an array of content-blocker entries, found an object\n" },
        { "wrong version", "engine lookup --engine v2.json https://a.com/",
            "velmora: v2.json: schemeError(message: \"Version expected 1, but received 2\")\n" },
        { "rules as stored engine", "engine lookup --engine rules.json https://a.com/", "velmora: rules.json: expected an object, found an array\n" },
        { "neither source", "engine lookup https://a.com/", "velmora: engine lookup: give either --rules or --engine\n" },
        { "both sources", "engine lookup --rules rules.json --engine v2.json https://a.com/", "velmora: --rules excludes --engine\n" },
        { "no address", "engine lookup --rules rules.json", "velmora: url is required\n" },
        { "no engine action", "engine", "velmora: A subcommand is required\n" },
    };
    // The checks inside are EXPECTs, so one failing case does not hide the later ones, and the
    // trace tells which case it was.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome result = run(c.arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.err);
    }

    // An address that is not one: nothing is printed for the others either.
    Outcome badAddress = run("engine lookup --rules rules.json https://example.com/ 'not an address'");
    // The single quotes are for the shell: they keep the words together as one argument. The valid
    // address before it must leave standard output empty, so addresses have to be checked before
    // the first answer is printed.
    EXPECT_EQ(badAddress.status, 2);
    EXPECT_EQ(badAddress.out, "");
    // Only the start is compared, as the reason in parentheses is not fixed here; the newline
    // count below still holds the message to one line.
    EXPECT_TRUE(badAddress.err.starts_with("velmora: not an address: not an address (")) << badAddress.err;
    EXPECT_EQ(std::count(badAddress.err.begin(), badAddress.err.end(), '\n'), 1);
}

} // namespace
} // namespace velmora
