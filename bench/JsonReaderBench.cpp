// The candidates for the engine's one JSON reader, each walking a whole
// document and taking every string (copied into a reused buffer) and every
// number, as the engine's reads do:
//   NlohmannDom  — nlohmann::json::parse into a document, then a walk over it;
//   NlohmannSax  — nlohmann::json::sax_parse with a handler that takes the values;
//   Cursor       — the engine's own pull reader (engine::JsonCursor);
//   Simdjson     — simdjson's on-demand parser (the padded copy of the text included).
// Documents: the converter fixture's advanced-blocking JSON (what a load
// reads) and the stored engine made from it (what a restore reads).
//
// Each benchmark reports the text's size and the bytes of strings taken, so
// that the candidates can be seen to read the same.

#include "EngineFixtures.h"

#include "ContentBlockerEngine/ContentBlockerEngine.h"
#include "ContentBlockerEngine/JsonCursor.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <simdjson.h>

namespace velmora::bench {
namespace {

// Each benchmark picks its text by argument before its timed loop, clears one Taken at the start
// of every pass, fills it through a recursive walk or the event handler, and passes it to report()
// after the loop. The counters therefore describe the last pass alone, while the byte rate covers
// them all. Argument 0 selects the converter's rules and any other value the stored engine, which
// is built once, on the first call, whichever text is asked for. The walk overloads are told apart
// by their first argument and must count alike: keys and string values as bytes, whole numbers
// into the sum.
const std::string& document(std::int64_t which)
{
    static const std::string stored = ContentBlockerEngine::create(converterJson())->serialize();
    return which == 0 ? converterJson() : stored;
}

// Must keep the same mapping as document(), or the label names the wrong text.
const char* documentName(std::int64_t which)
{
    return which == 0 ? "rules" : "stored";
}

// What every walk accumulates: the strings' bytes and the numbers' sum.
struct Taken {
    std::string buffer;
    std::size_t stringBytes = 0;
    std::int64_t numberSum = 0;

    // Copies the text, so the view has to stay valid only during the call. The buffer keeps just
    // the latest string: "ab" then "xyz" leaves "xyz" and a stringBytes of 5.
    void string(std::string_view text)
    {
        buffer.assign(text);
        stringBytes += buffer.size();
    }
};

void report(benchmark::State& state, const Taken& taken)
{
    const std::string& text = document(state.range(0));
    state.SetLabel(documentName(state.range(0)));
    // Total over the run, which the library divides by time: 10 passes over 2,000,000 bytes give
    // 20,000,000.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    // Not multiplied by the passes, because stringBytes restarts with each one; 1,500,000 bytes
    // show as 1.5.
    state.counters["string_MB"] = static_cast<double>(taken.stringBytes) / 1e6;
    state.counters["text_MB"] = static_cast<double>(text.size()) / 1e6;
}

// ---- nlohmann, document --------------------------------------------------

void walk(const nlohmann::json& value, Taken& taken)
{
    switch (value.type()) {
    case nlohmann::json::value_t::object:
        for (const auto& [key, member] : value.items()) {
            taken.string(key);
            walk(member, taken);
        }
        break;
    case nlohmann::json::value_t::array:
        for (const nlohmann::json& item : value)
            walk(item, taken);
        break;
    case nlohmann::json::value_t::string:
        taken.string(value.get_ref<const std::string&>());
        break;
    // The library keeps non-negative integers parsed from text as unsigned and negative ones as
    // signed, so both cases are needed to catch every whole number.
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
        taken.numberSum += value.get<std::int64_t>();
        break;
    // Fractions, booleans and null add nothing.
    default:
        break;
    }
}

void BM_NlohmannDom(benchmark::State& state)
{
    const std::string& text = document(state.range(0));
    Taken taken;
    for (auto _ : state) {
        taken = {};
        // Declared inside the loop, so freeing the document is timed along with parsing and
        // walking.
        nlohmann::json parsed = nlohmann::json::parse(text);
        walk(parsed, taken);
        benchmark::DoNotOptimize(taken.numberSum);
    }
    report(state, taken);
}

// ---- nlohmann, events ----------------------------------------------------

struct SaxHandler : nlohmann::json_sax<nlohmann::json> {
    // Not owned: the Taken must outlive the handler.
    Taken* taken;

    explicit SaxHandler(Taken& into)
        : taken(&into)
    {
    }
    // Returning true from an event tells the parser to carry on; false would stop it.
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t value) override
    {
        taken->numberSum += value;
        return true;
    }
    bool number_unsigned(number_unsigned_t value) override
    {
        // Converted to signed to match what the document walk adds for the same number.
        taken->numberSum += static_cast<std::int64_t>(value);
        return true;
    }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t& value) override
    {
        taken->string(value);
        return true;
    }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    // Keys arrive as their own event, apart from string values, and have to be counted here to
    // match the other readers.
    bool key(string_t& value) override
    {
        taken->string(value);
        return true;
    }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    // With false returned, sax_parse reports malformed text through its result instead of
    // throwing.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};

void BM_NlohmannSax(benchmark::State& state)
{
    const std::string& text = document(state.range(0));
    Taken taken;
    for (auto _ : state) {
        taken = {};
        SaxHandler handler(taken);
        bool ok = nlohmann::json::sax_parse(text, &handler);
        benchmark::DoNotOptimize(ok);
    }
    report(state, taken);
}

// ---- the engine's cursor -------------------------------------------------

bool walk(engine::JsonCursor& cursor, Taken& taken)
{
    using Kind = engine::JsonCursor::Kind;
    switch (cursor.peekKind()) {
    case Kind::object:
        // The callback takes the key and then reads the member's value from the same cursor; its
        // result tells readObject whether that worked.
        return cursor.readObject("", [&](std::string_view key) {
            taken.string(key);
            return walk(cursor, taken);
        });
    case Kind::array:
        return cursor.readArray("", [&](std::size_t) { return walk(cursor, taken); });
    case Kind::string:
        // Reads straight into the shared buffer, so the bytes are added here by hand; going
        // through Taken::string would copy the text a second time.
        if (!cursor.readString(taken.buffer))
            return false;
        taken.stringBytes += taken.buffer.size();
        return true;
    case Kind::number: {
        std::int64_t number = 0;
        // The limits span the whole 64-bit range, so they narrow nothing beyond what the type can
        // hold.
        if (!cursor.readInteger(INT64_MIN, INT64_MAX, number, ""))
            return false;
        taken.numberSum += number;
        return true;
    }
    default:
        // The cursor moves only by reading, so a value that isn't counted must still be passed
        // over before the next one can be read.
        return cursor.skipValue();
    }
}

void BM_Cursor(benchmark::State& state)
{
    const std::string& text = document(state.range(0));
    Taken taken;
    for (auto _ : state) {
        taken = {};
        engine::JsonCursor cursor(text);
        // Reaching the end is checked only after a successful walk, and shows that nothing follows
        // the root value.
        bool ok = walk(cursor, taken) && cursor.atEnd();
        benchmark::DoNotOptimize(ok);
    }
    report(state, taken);
}

// ---- simdjson, on demand -------------------------------------------------

bool walk(simdjson::ondemand::value value, Taken& taken)
{
    simdjson::ondemand::json_type type;
    // get() returns an error code, where non-zero means failure, so a true condition here and
    // below is the failing case.
    if (value.type().get(type))
        return false;
    switch (type) {
    case simdjson::ondemand::json_type::object: {
        simdjson::ondemand::object object;
        if (value.get_object().get(object))
            return false;
        for (auto field : object) {
            std::string_view key;
            // Parsing runs forward only, so the key is taken before the value. Unescaping makes
            // the byte count that of the decoded text, as with the other readers.
            if (field.unescaped_key().get(key))
                return false;
            taken.string(key);
            if (!walk(field.value(), taken))
                return false;
        }
        return true;
    }
    case simdjson::ondemand::json_type::array: {
        simdjson::ondemand::array array;
        if (value.get_array().get(array))
            return false;
        for (auto item : array) {
            simdjson::ondemand::value element;
            // The error test comes first, so walk never receives an element that wasn't set.
            if (item.get(element) || !walk(element, taken))
                return false;
        }
        return true;
    }
    case simdjson::ondemand::json_type::string: {
        std::string_view text;
        if (value.get_string().get(text))
            return false;
        taken.string(text);
        return true;
    }
    case simdjson::ondemand::json_type::number: {
        std::int64_t number = 0;
        // Gives an error for a fraction: 1.5 would end this walk, while the document walk passes
        // over it.
        if (value.get_int64().get(number))
            return false;
        taken.numberSum += number;
        return true;
    }
    default:
        // Nothing needs to be read here, since the object or array iteration skips an unread value
        // by itself.
        return true;
    }
}

void BM_Simdjson(benchmark::State& state)
{
    const std::string& text = document(state.range(0));
    Taken taken;
    // Kept outside the loop so that its internal buffers are reused from pass to pass.
    simdjson::ondemand::parser parser;
    for (auto _ : state) {
        taken = {};
        // The parser may read past the end of the text and needs spare bytes there. The copy must
        // outlive the document and the values drawn from it.
        simdjson::padded_string padded(text);
        simdjson::ondemand::document parsed;
        bool ok = !parser.iterate(padded).get(parsed);
        simdjson::ondemand::value root;
        // Each step runs only if the one before succeeded. get_value() accepts an object or array
        // as the root but gives an error for a lone scalar.
        ok = ok && !parsed.get_value().get(root) && walk(root, taken);
        benchmark::DoNotOptimize(ok);
    }
    report(state, taken);
}

// The arguments are the selectors for document(), so each reader runs once per text.
BENCHMARK(BM_NlohmannDom)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannSax)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cursor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Simdjson)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace velmora::bench

BENCHMARK_MAIN();
