/*
 * Checks conversion from list lines to the finished JSON, the counts and the summary, and then the
 * allowlist helpers. Short lists go through convert() or convertTrusted() and are compared with
 * exact texts. Long ones come from longMixedList() and are compared with another conversion of the
 * same list: on one thread or several, as lines or as text, with outputs held in the result or
 * handed to a TakingClient. Those comparisons show that the ways agree; the exact texts show what
 * the output should be.
 */
#include "ContentBlockerConverter/ContentBlockerConverter.h"

#include "ContentBlockerConverter/WebExtensionHelpers.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>

namespace velmora {
namespace {

// Compared byte for byte, down to the two spaces after "converted:". A change to the summary's
// lines has to be made here and in the message spelled out in ConvertsAListEndToEnd.
const std::string kEmptySummary = "Rules converted:  0 (0 errors)\nBasic rules: 0\nBasic important rules: 0\nElemhide rules (wide): 0\n"
                                  "Elemhide rules (generic domain sensitive): 0\nExceptions Elemhide (wide): 0\nElemhide rules (domain-sensitive): 0\n"
                                  "CssInject rules (domain-sensitive): 0\nScript rules: 0\nScriptlets rules: 0\nExtended Css Elemhide rules (wide): 0\n"
                                  "Extended Css Elemhide rules (generic domain sensitive): 0\nExtended Css Elemhide rules (domain-sensitive): 0\n"
                                  "Exceptions (elemhide): 0\nExceptions (important): 0\nExceptions (document): 0\nExceptions (jsinject): 0\nExceptions (other): 0";

// Uses the positional form, with no optimizing, byte limit or cancellation. That form has no way
// to mark lines as trusted, so script rules given to it are counted as errors.
ConversionResult convert(const std::vector<std::string>& lines, SafariVersion version = SafariVersion::safari16_4(), bool advanced = false,
    AdvancedBlockingFormat format = AdvancedBlockingFormat::json)
{
    return ContentBlockerConverter().convertArray(lines, version, false, advanced, format, std::nullopt, nullptr);
}

// The same for a list from a trusted source, whose scripts are kept.
ConversionResult convertTrusted(const std::vector<std::string>& lines, SafariVersion version, bool advanced = false,
    AdvancedBlockingFormat format = AdvancedBlockingFormat::json)
{
    // Trusted lines can only be asked for through the named options, hence the other overload.
    return ContentBlockerConverter().convertArray(lines,
        { .safariVersion = version, .advancedBlocking = advanced, .advancedBlockingFormat = format, .trustedLines = TrustedLines::all() });
}

TEST(ContentBlockerConverter, PlaceholderIsOneValidEntryOnAReservedDomain)
{
    // The literal fixes the text to the byte, spaces included; parsing it afterwards shows that it
    // is also valid JSON.
    EXPECT_EQ(emptyResultPlaceholder,
        R"#([{"trigger": {"url-filter": ".*","if-domain": ["placeholder.invalid"]},"action":{"type": "ignore-previous-rules"}}])#");
    auto parsed = nlohmann::json::parse(emptyResultPlaceholder);
    // ".invalid" is a reserved top-level domain that no real site can have, so the entry affects
    // no page.
    EXPECT_TRUE(parsed[0]["trigger"]["if-domain"][0].get<std::string>().ends_with(".invalid"));
}

TEST(ContentBlockerConverter, NothingToConvertGivesTheEmptyResult)
{
    for (const auto& lines : { std::vector<std::string> {}, std::vector<std::string> { "" } }) {
        SCOPED_TRACE(lines.size());
        ConversionResult result = convert(lines);
        EXPECT_EQ(result, ConversionResult::empty());
        EXPECT_EQ(result.converted, emptyResultPlaceholder);
        EXPECT_EQ(result.message, "");
        // `converted` is itself JSON, carried as a string, so its quotes are escaped. The advanced
        // outputs have no value here and their keys are left out.
        EXPECT_EQ(result.toJson(),
            R"#({"totalConvertedCount":0,"convertedCount":0,"errorsCount":0,"overLimit":false,"converted":"[{\"trigger\": {\"url-filter\": \".*\",\"if-domain\": [\"placeholder.invalid\"]},\"action\":{\"type\": \"ignore-previous-rules\"}}]","advancedBlockingConvertedCount":0,"message":""})#");
    }
}

TEST(ContentBlockerConverter, TwoEmptyLinesGoThroughTheWholeChain)
{
    // The JSON is the same placeholder as for an empty list; only the message tells the two apart,
    // as a real run writes a summary of zeros where the shortcut leaves it empty.
    ConversionResult result = convert({ "", "" });
    EXPECT_EQ(result.converted, emptyResultPlaceholder);
    EXPECT_EQ(result.message, kEmptySummary);
}

TEST(ContentBlockerConverter, CancelledBeforeStartGivesTheEmptyResult)
{
    CancellationFlag flag;
    flag.cancel();
    // The list holds one rule that would convert, so an empty result can only come from the flag.
    ConversionResult result = ContentBlockerConverter().convertArray(std::vector<std::string> { "||a.example^" }, SafariVersion::safari15(),
        false, false, AdvancedBlockingFormat::json, std::nullopt, &flag);
    EXPECT_EQ(result, ConversionResult::empty());
}

TEST(ContentBlockerConverter, ConvertsAListEndToEnd)
{
    // Three of the seven lines convert: the blocking rule, the hiding rule and the document
    // exception. The three errors are "ab" (too short), the unknown option "foo" and the script
    // from an untrusted list; the comment line counts as neither. The entries come out by category
    // and not in line order: hiding, then blocking, then the exception, which must follow the
    // entries it cancels because the browser ignores only previous rules.
    ConversionResult result = convert({ "! list", "||ads.example^$third-party", "example.org##.ad", "@@||example.org^$document", "ab",
        "||x.example^$foo", "example.org#%#alert(1)" });
    EXPECT_EQ(result.toJson(),
        R"#({"totalConvertedCount":3,"convertedCount":3,"errorsCount":3,"overLimit":false,)#"
        R"#("converted":"[{\"trigger\":{\"url-filter\":\".*\",\"if-domain\":[\"*example.org\"]},\"action\":{\"type\":\"css-display-none\",\"selector\":\".ad\"}},)#"
        R"#({\"trigger\":{\"url-filter\":\"^[htpsw]+:\\\\/\\\\/([a-z0-9-]+\\\\.)*ads\\\\.example([\\\\/:&\\\\?].*)?$\",\"load-type\":[\"third-party\"]},\"action\":{\"type\":\"block\"}},)#"
        R"#({\"trigger\":{\"url-filter\":\".*\",\"if-domain\":[\"*example.org\"]},\"action\":{\"type\":\"ignore-previous-rules\"}}]",)#"
        R"#("advancedBlockingConvertedCount":0,)#"
        R"#("message":"Rules converted:  3 (3 errors)\nBasic rules: 1\nBasic important rules: 0\nElemhide rules (wide): 0\nElemhide rules (generic domain sensitive): 0\nExceptions Elemhide (wide): 0\nElemhide rules (domain-sensitive): 1\nCssInject rules (domain-sensitive): 0\nScript rules: 0\nScriptlets rules: 0\nExtended Css Elemhide rules (wide): 0\nExtended Css Elemhide rules (generic domain sensitive): 0\nExtended Css Elemhide rules (domain-sensitive): 0\nExceptions (elemhide): 0\nExceptions (important): 0\nExceptions (document): 1\nExceptions (jsinject): 0\nExceptions (other): 0"})#");
}

TEST(ContentBlockerConverter, AdvancedJsonCarriesScriptsAndSharedExceptions)
{
    ConversionResult result = convertTrusted({ "example.org#%#alert(1)", "@@||example.org^$document" }, SafariVersion::safari16_4(), true);
    // The exception is written to both outputs and counted in each: 1 entry in the main JSON plus
    // 2 in the advanced one makes 3.
    EXPECT_EQ(result.totalConvertedCount, 3);
    EXPECT_EQ(result.convertedCount, 1);
    EXPECT_EQ(result.advancedBlockingConvertedCount, 2);
    EXPECT_EQ(result.advancedBlocking,
        R"#([{"trigger":{"url-filter":".*","if-domain":["*example.org"]},"action":{"type":"script","script":"alert(1)"}},)#"
        R"#({"trigger":{"url-filter":".*","if-domain":["*example.org"]},"action":{"type":"ignore-previous-rules"}}])#");
    EXPECT_FALSE(result.advancedBlockingText);
}

TEST(ContentBlockerConverter, AdvancedTextSplitsTheRules)
{
    // With the text format asked for and no advanced rule present, the text is set but empty,
    // while the JSON field has no value.
    ConversionResult none = convert({ "||ads.example^" }, SafariVersion::safari16_4(), true, AdvancedBlockingFormat::txt);
    EXPECT_EQ(none.advancedBlockingText, "");
    EXPECT_FALSE(none.advancedBlocking);

    // Of the six rules, three are advanced only: the script, the CSS injection and, at this
    // version, the ":has" rule. They keep their order in the text, and the document exception
    // moves behind them though it was second in the list. The main JSON gets the two plain rules
    // and the same exception, hence the count of 3.
    ConversionResult split = convertTrusted({ "||ads.example^", "@@||example.org^$document", "example.org#%#alert(1)", "example.org#$#.a { color: red }",
                                                "example.org##div:has(> .ad)", "example.org##.plain" },
        SafariVersion::safari16(), true, AdvancedBlockingFormat::txt);
    EXPECT_EQ(split.advancedBlockingText, "example.org#%#alert(1)\nexample.org#$#.a { color: red }\nexample.org##div:has(> .ad)\n@@||example.org^$document");
    EXPECT_FALSE(split.advancedBlocking);
    // The document exception is compiled too; the advanced-only rules are not.
    EXPECT_EQ(split.convertedCount, 3);
    EXPECT_NE(split.converted.find("ignore-previous-rules"), std::string::npos);
    EXPECT_EQ(split.converted.find("alert"), std::string::npos);
}

TEST(ContentBlockerConverter, SummaryStartsWithRulesAndErrors)
{
    std::vector<std::string> lines;
    for (int i = 0; i < 10; ++i)
        lines.push_back("||host" + std::to_string(i) + ".example^");
    lines.push_back("ab");
    lines.push_back("||x.example^$foo");
    ConversionResult result = convert(lines);
    EXPECT_TRUE(result.message.starts_with("Rules converted:  10 (2 errors)\nBasic rules: 10\n")) << result.message;
    EXPECT_EQ(result.errorsCount, 2);
}

TEST(ContentBlockerConverter, ByteLimitCutsAtAnEntryBoundary)
{
    std::vector<std::string> lines = { "||a.example^", "||b.example^" };
    ConversionResult full = convert(lines);
    // One byte less than both entries need: the second is dropped whole, and the JSON is still
    // closed properly, as the parse below shows. The total goes on counting both, and overLimit
    // stays false because it reports the entry limit, not the byte limit.
    ConversionResult cut = ContentBlockerConverter().convertArray(lines, SafariVersion::safari16_4(), false, false, AdvancedBlockingFormat::json,
        static_cast<std::int64_t>(full.converted.size() - 1), nullptr);
    EXPECT_EQ(cut.convertedCount, 1);
    EXPECT_EQ(cut.totalConvertedCount, 2);
    EXPECT_FALSE(cut.overLimit);
    EXPECT_EQ(nlohmann::json::parse(cut.converted).size(), 1u);
}

TEST(ContentBlockerConverter, EntryLimitHoldsForTheText)
{
    // Lists that cross the version's limit with exceptions after the blocking
    // entries: the browser refuses a list with one entry too many.
    struct Case {
        // Each list is `blocking` rules for distinct hosts followed by `exceptions` exceptions,
        // with the matching options text added to the end of every line.
        const char* name;
        SafariVersion version;
        int blocking;
        std::string blockingOptions;
        int exceptions;
        std::string exceptionOptions;
    };
    // Each case ends just past its version's limit. The first makes 49,990 + 20 = 50,010 entries,
    // so the cut falls among the exceptions; in the second and third the blocking rules fill the
    // limit and the single exception is the one too many.
    const Case cases[] = {
        { "exceptions after 49,990 blocking rules", SafariVersion::safari14(), 49990, "", 20, "" },
        { "a document exception after 50,000 blocking rules", SafariVersion::safari14(), 50000, "", 1, "$document" },
        { "important rules and an important exception", SafariVersion::safari13(), 50000, "$important", 1, "$important" },
        { "the larger limit from 15 on", SafariVersion::safari15(), 149995, "", 10, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> lines;
        lines.reserve(c.blocking + c.exceptions);
        for (int i = 0; i < c.blocking; ++i)
            lines.push_back("||d" + std::to_string(i) + ".example^" + c.blockingOptions);
        for (int i = 0; i < c.exceptions; ++i)
            lines.push_back("@@||x" + std::to_string(i) + ".example^" + c.exceptionOptions);
        const ConversionResult result = convert(lines, c.version);
        // No rule in these lists is faulty and the total counts them all, so the one error
        // expected below stands for the crossed limit itself.
        const int limit = c.version.rulesLimit();
        EXPECT_TRUE(result.overLimit);
        EXPECT_EQ(result.convertedCount, limit);
        EXPECT_EQ(result.totalConvertedCount, c.blocking + c.exceptions);
        EXPECT_EQ(result.errorsCount, 1);
        EXPECT_EQ(nlohmann::json::parse(result.converted).size(), static_cast<std::size_t>(limit));
    }
}

TEST(ContentBlockerConverter, NamedOptionsAskForWhatThePositionalFormAsksFor)
{
    const std::vector<std::string> lines = { "||ads.example^$third-party", "##.banner", "example.org#%#window.a = 1;",
        "@@||example.org^$document", "ab" };
    std::vector<std::string> failures;
    // Collects line numbers, counted from 0. Only the `named` conversion below is given this
    // client, so the other calls add nothing to `failures`.
    FailureReporter reporter([&](std::size_t line, std::string_view, std::string_view) { failures.push_back(std::to_string(line)); });
    ContentBlockerConverter converter;

    // Options left at their defaults must mean the same as the positional form's default
    // arguments.
    const ConversionResult defaults = converter.convertArray(lines, ContentBlockerConverter::Options {});
    EXPECT_EQ(defaults, converter.convertArray(lines));

    const ConversionResult named = converter.convertArray(lines,
        {
            .safariVersion = SafariVersion::safari15(),
            .optimize = true,
            .advancedBlocking = true,
            .advancedBlockingFormat = AdvancedBlockingFormat::txt,
            .maxJsonSizeBytes = 200,
            .client = &reporter,
        });
    EXPECT_EQ(named, converter.convertArray(lines, SafariVersion::safari15(), true, true, AdvancedBlockingFormat::txt, 200, nullptr));
    // Guards the comparison above: if both forms ignored their settings they would still be equal
    // to each other, but also to the defaults.
    EXPECT_NE(named, defaults);
    // The script comes from an untrusted source: dropped like a rule that fails.
    EXPECT_EQ(failures, (std::vector<std::string> { "2", "4" }));

    CancellationFlag cancelled;
    cancelled.cancel();
    EXPECT_EQ(converter.convertArray(lines, { .progress = &cancelled }), ConversionResult::empty());
}

TEST(ContentBlockerConverter, DiagnosticsNameTheLineOfEveryDroppedRule)
{
    std::vector<std::string> reports;
    FailureReporter reporter([&](std::size_t line, std::string_view text, std::string_view error) {
        reports.push_back(std::to_string(line) + " " + std::string(text) + " " + std::string(error));
    });
    std::vector<std::string> lines = { "||a.example^", "ab", "example.org,example.net,~x.example.org##.ad", "/a{2}/", "||b.example^$csp=x" };
    ConversionResult result = ContentBlockerConverter().convertArray(lines, { .safariVersion = SafariVersion::safari15(), .client = &reporter });
    EXPECT_EQ(result.errorsCount, 4);
    // Lines count from 0, and the reports do not come in line order: 1 and 4, whose text or
    // modifier is refused, precede 2 and 3, whose domains or expression Safari cannot take. The
    // text form further down must give the same numbers in the same order.
    const std::vector<std::string> expected = {
        R"#(1 ab invalidRule(message: "The rule is too short"))#",
        R"#(4 ||b.example^$csp=x invalidModifier(message: "Unsupported modifier: csp"))#",
        R"#(2 example.org,example.net,~x.example.org##.ad invalidDomains(message: "Safari does not support both permitted and restricted domains"))#",
        R"#(3 /a{2}/ unsupportedRegExp(message: "Unsupported regexp rule: digitRange(message: "Digit ranges not supported")"))#",
    };
    EXPECT_EQ(reports, expected);

    // The same lines given as one text.
    reports.clear();
    const ConversionResult fromText = ContentBlockerConverter().convertText("||a.example^\nab\nexample.org,example.net,~x.example.org##.ad\n/a{2}/\n||b.example^$csp=x",
        { .safariVersion = SafariVersion::safari15(), .client = &reporter });
    EXPECT_EQ(fromText, result);
    EXPECT_EQ(reports, expected);
}

// A list long enough to be filed in several runs, whose rules meet across
// the runs' borders: badfilter rules and exceptions far from what they
// cancel, element hiding to compact, failures, scripts and scriptlets for
// the advanced output, important rules.
std::vector<std::string> longMixedList(std::size_t lines)
{
    static const std::string_view kinds[] = { "||ads%zu.example^", "||t%zu.example^$third-party,domain=a%zu.org", "example%zu.org##.banner",
        "##.ad-%zu", "@@||ads%zu.example^$image", "||cut%zu.example^$badfilter", "||cut%zu.example^", "example.org#%#window.x%zu = 1;",
        "||x%zu.example^$csp=y", "a.org,~x%zu.a.org##.ad", "||imp%zu.example^$important", "@@||site%zu.org^$document", "example.com#@#.ad-%zu", "/ban+er%zu/",
        "site%zu.org#$#.x { display: none !important; }", "! comment %zu", "", "s%zu.org,site.*##+js(set-constant, a%zu, 1)",
        "s%zu.org#@#+js(set-constant, a%zu, 1)" };
    std::vector<std::string> list;
    for (std::size_t i = 0; i < lines; ++i) {
        const std::string_view kind = kinds[(i * 7) % std::size(kinds)];
        // Pairs that must meet (the badfilter and the rule it cancels,
        // exceptions and what they cancel) draw numbers from a small pool,
        // so they fall in different runs.
        const std::size_t n = i % 997;
        char text[160];
        // A kind has at most two "%zu"; the number is passed twice and printf ignores arguments it
        // does not need. A literal "%" in a new kind would have to be doubled. The copy into a
        // string supplies the terminating zero that a view does not promise.
        std::snprintf(text, sizeof text, std::string(kind).c_str(), n, n);
        list.emplace_back(text);
    }
    return list;
}

// The lines as one text, one a line.
std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    // No separator is written while the text is still empty, so the first line must not be an
    // empty one; longMixedList starts with a blocking rule. Empty lines further on are kept.
    for (const std::string& line : lines)
        text.append(text.empty() ? "" : "\n").append(line);
    return text;
}

TEST(ContentBlockerConverter, RunsOnSeveralThreadsGiveTheOneThreadResult)
{
    const std::vector<std::string> lines = longMixedList(40000);
    const std::string text = joined(lines);
    ContentBlockerConverter converter;
    for (bool advanced : { false, true }) {
        for (AdvancedBlockingFormat format : { AdvancedBlockingFormat::json, AdvancedBlockingFormat::txt }) {
            SCOPED_TRACE(std::string(advanced ? "advanced " : "") + (format == AdvancedBlockingFormat::json ? "json" : "txt"));
            ContentBlockerConverter::Options options { .safariVersion = SafariVersion::safari16_4(), .advancedBlocking = advanced,
                .advancedBlockingFormat = format };
            // Made without an executor; this is the reference for every run below.
            const ConversionResult oneThread = converter.convertArray(lines, options);
            // A list that gave hardly any entries or errors would make the equalities below prove
            // little, so the test stops here in that case.
            ASSERT_GT(oneThread.errorsCount, 0);
            ASSERT_GT(oneThread.convertedCount, 1000);
            for (unsigned threads : { 1U, 2U, 3U, 8U }) {
                SCOPED_TRACE(threads);
                const ThreadExecutor executor(threads);
                // `options` outlives the executor it points to, so the pointer is set anew in each
                // round before it is used.
                options.executor = &executor;
                if (threads > 1) {
                    EXPECT_EQ(converter.convertArray(lines, options), oneThread);
                }
                // As text, cut into runs by bytes instead of lines.
                EXPECT_EQ(converter.convertText(text, options), oneThread);
                EXPECT_EQ(converter.convertText(text + "\n", options), oneThread) << "a last empty line";
            }
        }
    }
}

// Takes the outputs as a test asks, and keeps what it is handed.
struct TakingClient final : ConversionClient {
    // Made this way the client takes no output: everything stays in the result, and only the
    // didReadRules hook is of use. The other constructor chooses which outputs are handed over.
    TakingClient() = default;
    TakingClient(bool takesConverted, AdvancedOutput advanced, SpillFile* spill = nullptr)
        : takesConverted(takesConverted), advanced(advanced), spill(spill)
    {
    }

    bool takesConverted = false;
    AdvancedOutput advanced = AdvancedOutput::inResult;
    // Not owned; null means that entries are held in memory.
    SpillFile* spill = nullptr;
    std::function<void()> onRulesRead;
    std::string converted;
    // Counts the calls, so that a test can tell a text handed over in pieces from one handed over
    // whole.
    std::size_t convertedRuns = 0;
    std::string advancedJson;

    bool writesConverted() const override { return takesConverted; }
    void writeConverted(std::string_view text) override
    {
        converted.append(text);
        ++convertedRuns;
    }
    AdvancedOutput advancedOutput() const override { return advanced; }
    void writeAdvanced(std::string_view text) override { advancedJson.append(text); }
    SpillFile* spillFile() const override { return spill; }
    void didReadRules() override
    {
        // The hook is optional, and calling an empty std::function throws.
        if (onRulesRead)
            onRulesRead();
    }
};

TEST(ContentBlockerConverter, ClientsReceiveTheTextsTheResultWouldHold)
{
    const std::vector<std::string> lines = longMixedList(20000);
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::optional<std::int64_t> maxJsonSizeBytes;
        SafariVersion version;
    };
    const Case cases[] = {
        { "whole list", lines, std::nullopt, SafariVersion::safari16_4() },
        { "cut by the byte limit", lines, 300000, SafariVersion::safari16_4() },
        { "cut by the entry limit", longMixedList(160000), std::nullopt, SafariVersion::safari13() },
        { "nothing left: the placeholder", { "ab", "! only a comment" }, std::nullopt, SafariVersion::safari16_4() },
        { "empty list", {}, std::nullopt, SafariVersion::safari16_4() },
    };
    ContentBlockerConverter converter;
    const ThreadExecutor executor;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ContentBlockerConverter::Options options { .safariVersion = c.version, .advancedBlocking = true, .maxJsonSizeBytes = c.maxJsonSizeBytes,
            .executor = &executor };
        // Has to run before a client is set in `options`: its result holds both texts and is what
        // the later conversions are measured against.
        ConversionResult held = converter.convertArray(c.lines, options);
        // Entries set aside in a file while the list is converted come
        // back the same.
        const std::unique_ptr<SpillFile> spill = SpillFile::create(testing::TempDir());
        // Without this check a failed creation would give a null pointer, and the second round
        // would silently repeat the first.
        ASSERT_TRUE(spill);
        for (SpillFile* spillFile : { static_cast<SpillFile*>(nullptr), spill.get() }) {
            SCOPED_TRACE(spillFile ? "set aside" : "held in memory");
            // A new client each round, since it appends what it receives.
            TakingClient client(true, ConversionClient::AdvancedOutput::written, spillFile);
            options.client = &client;
            ConversionResult sunk = converter.convertArray(c.lines, options);
            EXPECT_EQ(client.converted, held.converted);
            EXPECT_TRUE(sunk.converted.empty());
            // The texts were compared above and are missing from the result by design. Filling
            // them in from `held` lets one comparison cover all the remaining fields, counts and
            // message among them.
            sunk.converted = held.converted;
            // The empty list's result has no advanced JSON to hand over.
            EXPECT_EQ(client.advancedJson, held.advancedBlocking.value_or(""));
            EXPECT_TRUE(!sunk.advancedBlocking || sunk.advancedBlocking->empty());
            sunk.advancedBlocking = held.advancedBlocking;
            EXPECT_EQ(sunk, held);
            // Only a text above 1,048,576 bytes has to arrive in at least three pieces; a shorter
            // one may come in fewer.
            if (held.converted.size() > (1 << 20)) {
                EXPECT_GT(client.convertedRuns, 2U) << "handed over in runs, not held whole";
            }
        }
        // Wanted only for its counts, the advanced JSON goes nowhere (under
        // a byte limit it is still written, for the count of what fits);
        // all else stays as it was.
        TakingClient client(true, ConversionClient::AdvancedOutput::counted);
        options.client = &client;
        ConversionResult counted = converter.convertArray(c.lines, options);
        EXPECT_EQ(client.converted, held.converted);
        EXPECT_EQ(client.advancedJson, "");
        EXPECT_TRUE(!counted.advancedBlocking || counted.advancedBlocking->empty());
        // Counting must not change whether there is an advanced output at all: the field is set or
        // unset as before, only without text.
        EXPECT_EQ(counted.advancedBlocking.has_value(), held.advancedBlocking.has_value());
        counted.converted = held.converted;
        counted.advancedBlocking = held.advancedBlocking;
        EXPECT_EQ(counted, held);
    }
}

TEST(ContentBlockerConverter, RulesAreNotReadAfterTheyAreSaidToBeRead)
{
    // The text is overwritten once the converter says it has read it: the
    // result must not change, for text and lines, in one run and in many.
    const std::vector<std::string> lines = longMixedList(20000);
    const std::string whole = joined(lines);
    ContentBlockerConverter converter;
    for (bool advanced : { false, true }) {
        for (unsigned threads : { 1U, 2U }) {
            SCOPED_TRACE(testing::Message() << (advanced ? "advanced, " : "") << threads << " threads");
            const ThreadExecutor executor(threads);
            ContentBlockerConverter::Options options { .safariVersion = SafariVersion::safari16_4(), .advancedBlocking = advanced,
                .executor = &executor };
            // Converted from `whole`, which is never overwritten; the runs below work on copies.
            const ConversionResult expected = converter.convertText(whole, options);
            std::string text = whole;
            int calls = 0;
            TakingClient client;
            options.client = &client;
            // Called from inside the conversion. The fill keeps the length and the storage, so
            // views into the text stay valid but read "#" from then on, and any later read of a
            // rule would show up in the result.
            client.onRulesRead = [&] {
                ++calls;
                std::fill(text.begin(), text.end(), '#');
            };
            EXPECT_EQ(converter.convertText(text, options), expected);
            std::vector<std::string> copies = lines;
            // The views point into `copies`, so overwriting those strings in place changes what
            // the converter would see through them.
            const std::vector<std::string_view> views(copies.begin(), copies.end());
            client.onRulesRead = [&] {
                ++calls;
                for (std::string& copy : copies)
                    std::fill(copy.begin(), copy.end(), '#');
            };
            EXPECT_EQ(converter.convertArray(std::span<const std::string_view>(views), options), expected);
            // One call for each of the two conversions: with several runs the hook must still fire
            // once, after the last of them has been read.
            EXPECT_EQ(calls, 2);
        }
    }
}

TEST(ContentBlockerConverter, AllowlistRuleTexts)
{
    EXPECT_EQ(ContentBlockerConverter::allowlistRuleForDomain("example.org"), "@@||example.org$document");
    // The empty domain in the middle leaves no doubled separator behind.
    EXPECT_EQ(ContentBlockerConverter::invertedAllowlistRuleForDomains(std::vector<std::string> { "a.com", "", "b.com" }),
        "@@||*$document,domain=~a.com|~b.com");
    EXPECT_EQ(ContentBlockerConverter::invertedAllowlistRuleForDomains(std::vector<std::string> { "", "" }), std::nullopt);
}

TEST(WebExtensionHelpers, AllowlistRulesRoundTrip)
{
    WebExtensionHelpers helpers;
    // This helper puts "^" before "$document", unlike allowlistRuleForDomain above. Given a
    // finished rule it returns it unchanged, so applying it twice does no harm; in the other
    // direction, a text that is no such rule also comes back as it is.
    EXPECT_EQ(helpers.makeAllowlistRule("example.org"), "@@||example.org^$document");
    EXPECT_EQ(helpers.makeAllowlistRule("@@||example.org^$document"), "@@||example.org^$document");
    EXPECT_EQ(helpers.domainFromAllowlistRule("@@||example.org^$document"), "example.org");
    EXPECT_EQ(helpers.domainFromAllowlistRule("example.org"), "example.org");
    EXPECT_EQ(helpers.makeInvertedAllowlistRule("a.com|~b.com"), "@@||*$document,domain=~a.com|~b.com");
    EXPECT_EQ(helpers.makeInvertedAllowlistRule("@@||*$document,domain=~a.com"), "@@||*$document,domain=~a.com");
    // Only the "~" that belongs to the prefix is removed; those between the domains stay. The
    // result is therefore the form makeInvertedAllowlistRule takes, and the two undo each other.
    EXPECT_EQ(helpers.domainsFromInvertedAllowlistRule("@@||*$document,domain=~a.com|~b.com"), "a.com|~b.com");
    // A combining mark after the prefix makes it a different character.
    EXPECT_EQ(helpers.domainFromAllowlistRule("@@||\u0301x"), "@@||\u0301x");
}

TEST(WebExtensionHelpers, RuleAppliesToTheDomainsItNames)
{
    WebExtensionHelpers helpers;
    struct Case {
        const char* domain;
        const char* rule;
        bool applies;
    };
    // What counts is whether the rule names the domain, not whether it would act there.
    // shop.example.org is named, though as an exclusion, and so applies; sub.example.org is not
    // named and does not, although "||" covers subdomains. A rule without domains and a text too
    // short to be a rule both give false.
    const Case cases[] = {
        { "example.org", "@@||example.org^$document", true },
        { "example.org", "example.org,~shop.example.org##.ad", true },
        { "shop.example.org", "example.org,~shop.example.org##.ad", true },
        { "example.net", "||ads.example^$domain=example.net", true },
        { "sub.example.org", "@@||example.org^$document", false },
        { "example.org", "##.ad", false },
        { "example.org", "ab", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.domain) + " / " + c.rule);
        EXPECT_EQ(helpers.ruleAppliesToDomain(c.domain, c.rule), c.applies);
    }
}

} // namespace
} // namespace velmora
