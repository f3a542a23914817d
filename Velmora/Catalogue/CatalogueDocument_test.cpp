/*
 * Checks the catalogue format from both sides: which documents decode and to what values, which
 * are refused, the exact text that encoding writes, and that a catalogue survives the way out and
 * back. The refusals are driven by a table, with two accepted documents after it as a
 * counter-check. No test needs files or stored state.
 */
#include "Velmora/Catalogue/CatalogueDocument.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(CatalogueDocument, OptionalKeysDefaultAndUnknownKeysAreIgnored)
{
    // The unknown keys are "extra" on the group and "colour" on the first item. That item leaves
    // out "url" and "open", the second gives both, and the third sets both to null, which has to
    // act like leaving them out.
    auto decoded = decodeCatalogue(R"([{"title":"general","extra":1,"list":[
        {"id":7,"icon":"","title":"A","description":"d","count":3,"name":"a","colour":"red"},
        {"id":8,"icon":"i","title":"B","description":"e","count":0,"url":"https://x.example/b.txt","name":"b","open":true},
        {"id":9,"icon":"","title":"C","description":"","count":0,"url":null,"name":"c","open":null}]}])");
    // ASSERT ends the test here, because the lines below dereference the result. The size checks
    // guard front() and the indexing in the same way.
    ASSERT_TRUE(decoded) << decoded.error().message;
    ASSERT_EQ(decoded->size(), 1u);
    const auto& items = decoded->front().list;
    ASSERT_EQ(items.size(), 3u);
    // The values are positional, in the order id, icon, title, description, count, url, name,
    // open; a changed field order in the struct would break these lines.
    EXPECT_EQ(items[0], (SafariRuleItem { 7, "", "A", "d", 3, "", "a", false }));
    EXPECT_EQ(items[1], (SafariRuleItem { 8, "i", "B", "e", 0, "https://x.example/b.txt", "b", true }));
    EXPECT_EQ(items[2].url, "");
    EXPECT_FALSE(items[2].open);
}

TEST(CatalogueDocument, MalformedDocumentsAreRefused)
{
    // The fragment has no braces, so that a case can append one more key to an otherwise valid
    // item.
    const std::string item = R"("id":1,"icon":"","title":"t","description":"d","count":0,"name":"n")";
    struct Case {
        const char* what;
        std::string document;
    };
    // Each document from "group not an object" on is faulty in one place, so its refusal can be
    // put down to the check named in front.
    const Case cases[] = {
        { "not JSON", "[{" },
        { "not an array", R"({"title":"g","list":[]})" },
        { "group not an object", "[1]" },
        { "group without title", R"([{"list":[]}])" },
        { "group without list", R"([{"title":"g"}])" },
        { "list not an array", R"([{"title":"g","list":{}}])" },
        { "item not an object", R"([{"title":"g","list":["x"]}])" },
        { "missing id", R"([{"title":"g","list":[{"icon":"","title":"t","description":"d","count":0,"name":"n"}]}])" },
        { "missing icon", R"([{"title":"g","list":[{"id":1,"title":"t","description":"d","count":0,"name":"n"}]}])" },
        { "missing description", R"([{"title":"g","list":[{"id":1,"icon":"","title":"t","count":0,"name":"n"}]}])" },
        { "missing count", R"([{"title":"g","list":[{"id":1,"icon":"","title":"t","description":"d","name":"n"}]}])" },
        { "missing name", R"([{"title":"g","list":[{"id":1,"icon":"","title":"t","description":"d","count":0}]}])" },
        { "id as text", R"([{"title":"g","list":[{"id":"1","icon":"","title":"t","description":"d","count":0,"name":"n"}]}])" },
        { "id fractional", R"([{"title":"g","list":[{"id":1.5,"icon":"","title":"t","description":"d","count":0,"name":"n"}]}])" },
        { "id beyond 64 bits", R"([{"title":"g","list":[{"id":18446744073709551615,"icon":"","title":"t","description":"d","count":0,"name":"n"}]}])" },
        { "open as text", "[{\"title\":\"g\",\"list\":[{" + item + ",\"open\":\"true\"}]}]" },
        { "url as number", "[{\"title\":\"g\",\"list\":[{" + item + ",\"url\":5}]}]" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto decoded = decodeCatalogue(c.document);
        EXPECT_FALSE(decoded);
    }
    // The fragment decodes when nothing is added. The "open as text" and "url as number" cases
    // therefore fail because of the added key and not because of the item itself.
    EXPECT_TRUE(decodeCatalogue("[{\"title\":\"g\",\"list\":[{" + item + "}]}]"));
    // A catalogue without groups is valid, not an error.
    EXPECT_TRUE(decodeCatalogue("[]"));
}

TEST(CatalogueDocument, EncodingWritesAllEightKeysInFieldOrderWithoutIndentation)
{
    // The input covers an escaped quotation mark, an empty url and a false switch, which are
    // written out and not dropped, and a group without items, which gives "[]".
    Catalogue catalogue { { "general", { SafariRuleItem { 1, "", "Easy \"List\"", "d", 0, "", "n", false } } }, { "dns", {} } };
    EXPECT_EQ(encodeCatalogue(catalogue),
        R"([{"title":"general","list":[{"id":1,"icon":"","title":"Easy \"List\"","description":"d","count":0,"url":"","name":"n","open":false}]},{"title":"dns","list":[]}])");
}

TEST(CatalogueDocument, EncodeThenDecodeGivesTheSameCatalogue)
{
    // The values sit at the edges: a non-ASCII character, empty strings, a negative id and
    // INT64_MAX. The last is parsed back as an unsigned number and just passes the range test of
    // the decoder.
    Catalogue catalogue {
        { "general", { { 1, "easylist", "EasyList", "Ads ✓", 12, "https://easylist.to/easylist/easylist.txt", "easylist", true },
                         { 99, "", "Built in", "", 0, "", "basics", false } } },
        { "trackers", { { -5, "", "Negative id", "", INT64_MAX, "file:///tmp/x.txt", "", false } } },
    };
    auto decoded = decodeCatalogue(encodeCatalogue(catalogue));
    ASSERT_TRUE(decoded) << decoded.error().message;
    EXPECT_EQ(*decoded, catalogue);
}

} // namespace
} // namespace velmora
