/*
 * Runs the store against in-memory user defaults and an in-memory bundle, and checks which source
 * load() picks, when it asks for a save, and what stays untouched. The fixture supplies a valid
 * resource; a test then places a stored copy, damages one of the sources or removes the resource
 * before it calls the store. Several tests save and load again, to show that the stored result is
 * taken as it is the next time.
 */
#include "Velmora/Catalogue/CatalogueStore.h"

#include "Velmora/Catalogue/CatalogueDocument.h"

#include <gtest/gtest.h>

#include <map>

namespace velmora {
namespace {


// Title and name follow from the id: item(3, ...) gets "List 3" and "l3". Items made from the same
// arguments therefore compare equal, and a test states only the id, address and switch it is
// about.
SafariRuleItem item(std::int64_t id, std::string url, bool open)
{
    return SafariRuleItem { id, "", "List " + std::to_string(id), "", 0, std::move(url), "l" + std::to_string(id), open };
}

// The same conversion that save() applies, so bytes placed by a test look like bytes the store has
// written.
Bytes bytesOf(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// Flattens the switches group by group, so the fixture's resource reads as true, false, true,
// false.
std::vector<bool> openFlags(const Catalogue& catalogue)
{
    std::vector<bool> flags;
    for (const auto& group : catalogue)
        for (const auto& i : group.list)
            flags.push_back(i.open);
    return flags;
}

// gtest builds a new fixture for each test, so changes to the defaults or the bundle do not carry
// over. The store keeps references to both, which is why it is declared after them.
struct CatalogueStoreTest : ::testing::Test {
    // The resource: two groups; lists 1 and 3 on by default.
    Catalogue resource { { "general", { item(1, "https://a.example/1.txt", true), item(2, "https://a.example/2.txt", false) } },
        { "trackers", { item(3, "https://a.example/3.txt", true), item(4, "https://a.example/4.txt", false) } } };
    MemoryUserDefaults defaults;
    MemoryBundle bundle;
    CatalogueStore store { CatalogueKind::category, defaults, bundle };

    // The document is added after the store has been built. That works because the store reads the
    // bundle on each call and not in its constructor.
    CatalogueStoreTest() { bundle.documents["safari_rule_list.json"] = encodeCatalogue(resource); }
    // Writes past the store, so a test can place a copy without calling save().
    void storeCatalogue(const Catalogue& catalogue) { defaults.setData("kSafariRuleList", bytesOf(encodeCatalogue(catalogue))); }
};

TEST_F(CatalogueStoreTest, FirstStartShowsTheResourceAndStoresNothing)
{
    CatalogueStore::Loaded loaded = store.load();
    EXPECT_EQ(loaded.catalogue, resource);
    EXPECT_FALSE(loaded.mustSave);
    EXPECT_FALSE(loaded.fromStorage);
    // load() must not write: a stored copy comes into being only through save().
    EXPECT_FALSE(defaults.contains("kSafariRuleList"));
    EXPECT_FALSE(store.readStored());
}

TEST_F(CatalogueStoreTest, StoredCatalogueWithAnAddressIsShownAsStored)
{
    // This copy has one group where the resource has two, and an id the resource lacks. It has to
    // come back exactly so, with nothing merged in.
    Catalogue stored { { "general", { item(1, "https://a.example/1.txt", false), item(7, "https://b.example/7.txt", true) } } };
    storeCatalogue(stored);
    CatalogueStore::Loaded loaded = store.load();
    EXPECT_EQ(loaded.catalogue, stored);
    EXPECT_FALSE(loaded.mustSave);
    EXPECT_EQ(store.readStored(), stored);
}

TEST_F(CatalogueStoreTest, CarryOverCopiesFlagsByPositionAndTheNextLoadTakesTheStoredPath)
{
    // The stored first list has no address; its lists sit in another order
    // than the resource's and id 2 occurs twice (the later flag wins).
    Catalogue stored { { "general", { item(2, "", true), item(1, "", false) } },
        { "trackers", { item(4, "", false) } },
        { "extra", { item(2, "", false) } } };
    storeCatalogue(stored);
    CatalogueStore::Loaded loaded = store.load();
    EXPECT_TRUE(loaded.mustSave);
    Catalogue expected = resource;
    expected[0].list[0].open = false; // stored (0,0) is id 2, whose last flag is false
    expected[0].list[1].open = false; // stored (0,1) is id 1: false
    expected[1].list[0].open = false; // stored (1,0) is id 4: false
    // (1,1) has no stored counterpart: the resource's own flag stays.
    EXPECT_EQ(loaded.catalogue, expected);

    // The merged catalogue has the resource's addresses, so its first url is no longer empty and
    // the second load() skips the carry-over. Without the save it would run again on each load.
    store.save(loaded.catalogue);
    CatalogueStore::Loaded again = store.load();
    EXPECT_FALSE(again.mustSave);
    EXPECT_EQ(again.catalogue, expected);
}

TEST_F(CatalogueStoreTest, CarryOverTestLooksOnlyAtTheFirstItemOfTheFirstGroup)
{
    struct Case {
        const char* what;
        Catalogue stored;
        bool carriesOver;
    };
    // "no groups" also shows that an empty stored catalogue counts as stored: load() returns it
    // empty and does not turn to the resource.
    const Case cases[] = {
        { "empty first group", { { "general", {} }, { "trackers", { item(3, "", true) } } }, false },
        { "no groups", {}, false },
        { "first item with address", { { "general", { item(1, "x", true), item(2, "", true) } } }, false },
        { "first item without address", { { "general", { item(1, "", true), item(2, "x", true) } } }, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(needsCarryOver(c.stored), c.carriesOver);
        storeCatalogue(c.stored);
        CatalogueStore::Loaded loaded = store.load();
        EXPECT_EQ(loaded.mustSave, c.carriesOver);
        // The remaining case returns a merge and not the stored copy: lists 1 and 2 are both on in
        // the copy, so the resource's first two lists come back switched on, with the resource's
        // own addresses.
        if (!c.carriesOver) {
            EXPECT_EQ(loaded.catalogue, c.stored);
        }
    }
}

TEST_F(CatalogueStoreTest, CarryOverWithoutAResourceKeepsTheStoredCatalogue)
{
    // The fixture has already added a resource, so it has to be taken out first.
    bundle.documents.clear();
    Catalogue stored { { "general", { item(1, "", true) } } };
    storeCatalogue(stored);
    CatalogueStore::Loaded loaded = store.load();
    EXPECT_TRUE(loaded.mustSave);
    EXPECT_EQ(loaded.catalogue, stored);

    // A resource that is present but does not decode must lead to the same result as a missing
    // one.
    bundle.documents["safari_rule_list.json"] = "not a catalogue";
    loaded = store.load();
    EXPECT_EQ(loaded.catalogue, stored);
}

TEST_F(CatalogueStoreTest, StoredValueOfAnotherTypeCountsAsAbsent)
{
    // The text is a valid catalogue that would decode, so only the type of the stored value makes
    // it count as absent.
    defaults.setText("kSafariRuleList", encodeCatalogue({ { "general", { item(5, "x", true) } } }));
    EXPECT_EQ(store.load().catalogue, resource);
    EXPECT_FALSE(store.readStored());
}

TEST_F(CatalogueStoreTest, UndecodableStoredBytesAreLeftAloneUntilTheNextSave)
{
    // The document breaks off in the middle, so parsing fails before a group can be read.
    Bytes garbage = bytesOf("[{\"title\":");
    defaults.setData("kSafariRuleList", garbage);
    CatalogueStore::Loaded loaded = store.load();
    EXPECT_EQ(loaded.catalogue, resource);
    EXPECT_FALSE(loaded.mustSave);
    EXPECT_FALSE(store.readStored());
    EXPECT_EQ(store.effective(), resource);
    // Neither load(), readStored() nor effective() may have changed the unreadable bytes by this
    // point.
    EXPECT_EQ(defaults.data("kSafariRuleList"), garbage);

    // The resource that was shown is now written over them, and the copy can be read again.
    store.save(loaded.catalogue);
    EXPECT_EQ(store.readStored(), resource);
}

TEST_F(CatalogueStoreTest, MissingOrBrokenResourceGivesAnEmptyCatalogue)
{
    bundle.documents.clear();
    EXPECT_TRUE(store.load().catalogue.empty());
    // This is valid JSON but an object and not an array, so it fails in decoding and not in
    // parsing.
    bundle.documents["safari_rule_list.json"] = "{}";
    EXPECT_TRUE(store.load().catalogue.empty());
}

TEST_F(CatalogueStoreTest, SaveStoresTheDocumentAsDataAndSynchronizes)
{
    Catalogue changed = resource;
    // Switches on list 4, the last one, so the flags read back below are true, false, true, true,
    // where the resource ends in false.
    changed[1].list[1].open = true;
    store.save(changed);
    // One save has to synchronize exactly once.
    EXPECT_EQ(defaults.synchronizeCount(), 1);
    auto data = defaults.data("kSafariRuleList");
    ASSERT_TRUE(data);
    EXPECT_EQ(std::string(data->begin(), data->end()), encodeCatalogue(changed));
    EXPECT_EQ(openFlags(store.load().catalogue), (std::vector<bool> { true, false, true, true }));
    // The regional catalogue is stored apart.
    EXPECT_FALSE(CatalogueStore(CatalogueKind::regional, defaults, bundle).readStored());
}

} // namespace
} // namespace velmora
