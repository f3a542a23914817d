/*
 * Reads content-blocker entries from JSON into BlockerRule values in a single forward pass.
 * readEntries walks the array, readEntry takes one object, and readTrigger and readAction hand its
 * members to a MemberReader. Errors come in two sorts: broken syntax fails the cursor at once,
 * while a value of the wrong type is noted in EntryFaults and passed over. When the entry has been
 * read, the highest-ranked fault fails the cursor, so the report does not depend on the order of
 * members in the text.
 */
#include "ContentBlockerEngine/EntryReader.h"

#include "ContentBlockerEngine/JsonRead.h"

namespace velmora::engine {

using namespace std::string_view_literals;

namespace {

using Kind = JsonCursor::Kind;
using Fault = std::optional<JsonReaderError>;

// "<path>: expected <expected>, found <kind>".
JsonReaderError mismatch(std::string_view path, std::string_view expected, Kind found)
{
    return invalidValue(path, concat("expected ", expected, ", found ", JsonCursor::kindName(found)));
}

// Reads one member's value, keeping a fault of shape in `fault` (and passing
// over the value) rather than failing the cursor: the entry's faults are
// ranked once the whole entry is read. Each returns false only when the
// cursor has failed.
class MemberReader {
public:
    MemberReader(JsonCursor& cursor, std::string_view objectPath)
        : cursor_(cursor)
        , objectPath_(objectPath)
    {
    }

    // An optional text: absent when null. `field` may be null: checked only.
    bool text(std::string_view key, std::optional<std::string>* field, Fault& fault)
    {
        // Clearing the old fault and value first means that the last of several equal keys
        // decides: a wrong value followed by a good one leaves no fault.
        fault.reset();
        if (field)
            field->reset();
        if (cursor_.takeNull())
            return !cursor_.failed();
        Kind kind = cursor_.peekKind();
        if (kind != Kind::string)
            return wrongKind(key, "a string", kind, fault);
        if (!field)
            return cursor_.skipValue();
        field->emplace();
        return cursor_.readString(**field);
    }

    // A required text: null is a fault.
    bool requiredText(std::string_view key, std::string& field, Fault& fault)
    {
        fault.reset();
        Kind kind = cursor_.peekKind();
        if (kind != Kind::string)
            return wrongKind(key, "a string", kind, fault);
        return cursor_.readString(field);
    }

    // An optional list of texts: absent when null; the first item that is
    // no text is the fault.
    bool textList(std::string_view key, std::optional<std::vector<std::string>>* field, Fault& fault)
    {
        fault.reset();
        if (field)
            field->reset();
        if (cursor_.takeNull())
            return !cursor_.failed();
        Kind kind = cursor_.peekKind();
        if (kind != Kind::array)
            return wrongKind(key, "an array", kind, fault);
        // An empty array gives a list that is present but empty, unlike null, which leaves it
        // absent.
        if (field)
            field->emplace();
        return cursor_.readArray("", [&](std::size_t item) {
            Kind itemKind = cursor_.peekKind();
            if (itemKind != Kind::string) {
                if (itemKind == Kind::invalid)
                    return cursor_.syntaxError("a value");
                // Only the first wrong item is kept. For ["a", 1, "b", 2] the fault names item
                // [1], and the later items are skipped but still read as JSON. The incomplete list
                // is not returned, because the fault fails the entry unless a repeated member
                // clears both.
                if (!fault)
                    fault = mismatch(memberPath(objectPath_, key) + "[" + std::to_string(item) + "]", "a string", itemKind);
                return cursor_.skipValue();
            }
            if (!field || fault)
                return cursor_.skipValue();
            (*field)->emplace_back();
            return cursor_.readString((*field)->back());
        });
    }

    // An optional boolean, checked only.
    bool boolean(std::string_view key, Fault& fault)
    {
        fault.reset();
        Kind kind = cursor_.peekKind();
        if (kind != Kind::boolean && kind != Kind::null)
            return wrongKind(key, "a boolean", kind, fault);
        return cursor_.skipValue();
    }

private:
    // Splits the two sorts of error. Text that starts no value fails the cursor, while a valid
    // value of another type is stored as a fault and skipped, so that reading can go on.
    bool wrongKind(std::string_view key, std::string_view expected, Kind kind, Fault& fault)
    {
        if (kind == Kind::invalid)
            return cursor_.syntaxError("a value");
        fault = mismatch(memberPath(objectPath_, key), expected, kind);
        return cursor_.skipValue();
    }

    JsonCursor& cursor_;
    // A view, so the path string has to outlive the reader.
    std::string_view objectPath_;
};

// The faults of one entry, in the order they are reported.
struct EntryFaults {
    Fault trigger;
    Fault action;
    Fault ifDomain, urlFilter, unlessDomain, resourceType;
    Fault type, css, script, scriptlet, scriptletParam;
    Fault urlShortcut, caseSensitive, loadType, loadContext, selector;

    // The list order is the rank. With a wrong "type" in the action and a wrong "if-domain" in the
    // trigger, the latter is reported even when the action comes first in the text. The pointer
    // refers into this object, and null means there was no fault. A new fault field must be listed
    // here or it goes unreported.
    const Fault* first() const
    {
        for (const Fault* fault : { &trigger, &action, &ifDomain, &urlFilter, &unlessDomain, &resourceType, &type, &css, &script,
                 &scriptlet, &scriptletParam, &urlShortcut, &caseSensitive, &loadType, &loadContext, &selector })
            if (*fault)
                return fault;
        return nullptr;
    }
};

// Stores the four members the rule needs. The other known ones are checked for their type and
// dropped, and unknown keys are skipped whatever they hold.
bool readTrigger(JsonCursor& cursor, const std::string& path, BlockerRule& rule, EntryFaults& faults)
{
    MemberReader member(cursor, path);
    return cursor.readObject(path, [&](std::string_view key) {
        if (key == "if-domain"sv)
            return member.textList(key, &rule.ifDomain, faults.ifDomain);
        if (key == "url-filter"sv)
            return member.text(key, &rule.urlFilter, faults.urlFilter);
        if (key == "unless-domain"sv)
            return member.textList(key, &rule.unlessDomain, faults.unlessDomain);
        if (key == "resource-type"sv)
            return member.textList(key, &rule.resourceType, faults.resourceType);
        if (key == "url-shortcut"sv)
            return member.text(key, nullptr, faults.urlShortcut);
        if (key == "url-filter-is-case-sensitive"sv)
            return member.boolean(key, faults.caseSensitive);
        if (key == "load-type"sv)
            return member.textList(key, nullptr, faults.loadType);
        if (key == "load-context"sv)
            return member.textList(key, nullptr, faults.loadContext);
        return cursor.skipValue();
    });
}

bool readAction(JsonCursor& cursor, const std::string& path, BlockerRule& rule, bool& hasType, EntryFaults& faults)
{
    MemberReader member(cursor, path);
    return cursor.readObject(path, [&](std::string_view key) {
        if (key == "type"sv) {
            // Set even if the value turns out to be no text, so that readEntry keeps the type
            // mismatch and does not replace it with a missing key.
            hasType = true;
            return member.requiredText(key, rule.type, faults.type);
        }
        if (key == "css"sv)
            return member.text(key, &rule.css, faults.css);
        if (key == "script"sv)
            return member.text(key, &rule.script, faults.script);
        if (key == "scriptlet"sv)
            return member.text(key, &rule.scriptlet, faults.scriptlet);
        if (key == "scriptletParam"sv)
            return member.text(key, &rule.scriptletParam, faults.scriptletParam);
        if (key == "selector"sv)
            return member.text(key, nullptr, faults.selector);
        return cursor.skipValue();
    });
}

} // namespace

// Fills a freshly made rule from the object at the cursor. On false the error is in the cursor and
// the rule may be half filled.
bool readEntry(JsonCursor& cursor, std::string_view path, BlockerRule& rule)
{
    if (cursor.peekKind() != Kind::object)
        return cursor.typeMismatch(path, "an object");
    EntryFaults faults;
    bool hasTrigger = false;
    bool hasAction = false;
    bool hasType = false;
    const std::string triggerPath = memberPath(path, "trigger");
    const std::string actionPath = memberPath(path, "action");
    bool read = cursor.readObject(path, [&](std::string_view key) {
        const bool trigger = key == "trigger"sv;
        if (!trigger && key != "action"sv)
            return cursor.skipValue();
        // A repeated member replaces the earlier one as a whole.
        Kind kind = cursor.peekKind();
        if (trigger) {
            hasTrigger = true;
            // Values and faults are cleared together, so nothing of an earlier trigger survives.
            // {"trigger": 1, "trigger": {}} ends without a trigger fault.
            rule.ifDomain.reset();
            rule.urlFilter.reset();
            rule.unlessDomain.reset();
            rule.resourceType.reset();
            faults.ifDomain = faults.urlFilter = faults.unlessDomain = faults.resourceType = std::nullopt;
            faults.urlShortcut = faults.caseSensitive = faults.loadType = faults.loadContext = std::nullopt;
            faults.trigger.reset();
            if (kind != Kind::object) {
                if (kind == Kind::invalid)
                    return cursor.syntaxError("a value");
                faults.trigger = mismatch(triggerPath, "an object", kind);
                return cursor.skipValue();
            }
            return readTrigger(cursor, triggerPath, rule, faults);
        }
        hasAction = true;
        // A second action without a type counts as lacking one, even if the first action had it.
        hasType = false;
        rule.type.clear();
        rule.css.reset();
        rule.script.reset();
        rule.scriptlet.reset();
        rule.scriptletParam.reset();
        faults.type = faults.css = faults.script = faults.scriptlet = faults.scriptletParam = faults.selector = std::nullopt;
        faults.action.reset();
        if (kind != Kind::object) {
            if (kind == Kind::invalid)
                return cursor.syntaxError("a value");
            faults.action = mismatch(actionPath, "an object", kind);
            return cursor.skipValue();
        }
        return readAction(cursor, actionPath, rule, hasType, faults);
    });
    if (!read)
        return false;
    // Missing members can be known only now, after the whole object. They enter the same ranking:
    // {"trigger":{}} as the first entry gives "[0].action: missing".
    if (!hasTrigger)
        faults.trigger = JsonReaderError { triggerPath + ": missing" };
    if (!hasAction)
        faults.action = JsonReaderError { actionPath + ": missing" };
    if (hasAction && !faults.action && !hasType)
        faults.type = keyNotFound(memberPath(actionPath, "type"));
    // Failing the cursor here also ends the array loop in readEntries, so later entries are not
    // read.
    if (const Fault* fault = faults.first())
        return cursor.fail(**fault);
    // Derived last, so it belongs to the url-filter that remains after repeated triggers.
    rule.shortcut = shortcutForUrlFilter(rule.urlFilter);
    return true;
}

// Returns the rules or a single error, not both. If a check is given, it sees each finished rule
// with its index before the next entry is read, and a fault it returns ends the reading.
std::expected<std::vector<BlockerRule>, JsonReaderError> readEntries(std::string_view json, const EntryCheck& check)
{
    // The advanced-blocking JSON may come from a file saved with a byte order mark.
    JsonCursor cursor(json);
    cursor.skipByteOrderMark();
    std::vector<BlockerRule> rules;
    std::string path;
    // An invalid start is left to readArray, which reports it as a syntax error and not as a wrong
    // type.
    if (cursor.peekKind() != Kind::array && cursor.peekKind() != Kind::invalid) {
        cursor.typeMismatch("", "an array of content-blocker entries");
    } else {
        cursor.readArray("", [&](std::size_t index) {
            // One string is reused for the paths "[0]", "[1]" and so on.
            path.assign(1, '[');
            path.append(std::to_string(index));
            path.push_back(']');
            // The entry is read in place. One that fails stays in the vector, but the vector is
            // returned only if the cursor did not fail.
            rules.emplace_back();
            if (!readEntry(cursor, path, rules.back()))
                return false;
            if (check) {
                if (Fault fault = check(rules.back(), index))
                    return cursor.fail(std::move(*fault));
            }
            return true;
        });
        // Anything but the end after the closing bracket is an error too.
        if (!cursor.failed() && !cursor.atEnd())
            cursor.syntaxError("the end of the text");
    }
    if (!cursor.failed())
        return rules;
    // A fault of shape stands only when the whole text is JSON.
    JsonCursor syntax(json);
    // The second pass starts afresh, because the first stopped at its error. In [1, {] the first
    // pass stops at the number, but the broken object behind it is what gets reported. Only
    // failing input pays for this pass.
    syntax.skipByteOrderMark();
    // syntaxError records the error and returns false, so its negation leads into the return when
    // text follows the value.
    if (!syntax.skipValue() || (!syntax.atEnd() && !syntax.syntaxError("the end of the text")))
        return std::unexpected(syntax.error());
    return std::unexpected(cursor.error());
}

} // namespace velmora::engine
