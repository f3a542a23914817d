#include "Velmora/Updates/ListRecovery.h"

#include "Velmora/Catalogue/CatalogueStore.h"
#include "Velmora/Updates/UpdatePipeline.h"
#include "Velmora/Updates/UpdatesTestSupport.h"

namespace velmora {
namespace {

using ListRecovery = testing::UpdatesFixture;

TEST_F(ListRecovery, ListsWithFilesAreOnAgainWhenNoCatalogueIsStored)
{
    setResource(CatalogueKind::category, { { "general", { item(1, "/a", true), item(2, "/a", false), item(3, "/a", false) } } });
    setResource(CatalogueKind::regional, { { "europe", { item(200, "/a", true) } } });
    // A first start: no files, nothing stored, the shipped switches stay.
    EXPECT_FALSE(recoverCatalogueFromFiles(CatalogueKind::category, paths, *userDefaults, *bundle));
    EXPECT_FALSE(stored(CatalogueKind::category));

    // The user defaults were lost with lists 2 and 3 on: their files are there.
    for (int id : { 2, 3 })
        testing::writeFile(UpdatePipeline::rulesFile(paths, id), "[]");
    EXPECT_TRUE(recoverCatalogueFromFiles(CatalogueKind::category, paths, *userDefaults, *bundle));
    auto recovered = stored(CatalogueKind::category);
    ASSERT_TRUE(recovered);
    EXPECT_FALSE((*recovered)[0].list[0].open) << "shipped on, but not in effect";
    EXPECT_TRUE((*recovered)[0].list[1].open);
    EXPECT_TRUE((*recovered)[0].list[2].open);
    EXPECT_FALSE(recoverCatalogueFromFiles(CatalogueKind::regional, paths, *userDefaults, *bundle));

    // A stored catalogue, even one switched all off, is the user's word.
    setStored(CatalogueKind::category, { { "general", { item(1, "/a"), item(2, "/a"), item(3, "/a") } } });
    EXPECT_FALSE(recoverCatalogueFromFiles(CatalogueKind::category, paths, *userDefaults, *bundle));
    EXPECT_FALSE((*stored(CatalogueKind::category))[0].list[1].open);
}

} // namespace
} // namespace velmora
