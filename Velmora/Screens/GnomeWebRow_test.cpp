// "Block in GNOME Web" in Settings and in the desktop menu, and the guide
// that follows the browser the user chose. GNOME Web's settings live in a
// memory backend of the test's own.
#include "Velmora/Screens/GnomeWebRow.h"

#include "Velmora/Platform/BlockerIdentifiers.h"
#include "Velmora/Platform/BrowserSides.h"
#include "Velmora/Screens/DeviceIdiom.h"
#include "Velmora/Screens/NewSplitLeftViewController.h"
#include "Velmora/Screens/SafariViewExtensionGuideController.h"
#include "Velmora/Screens/ScreenFactory.h"
#include "Velmora/Screens/ScreensTesting.h"
#include "Velmora/Screens/SettingsViewController.h"

#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gsettingsbackend.h>

namespace velmora::screens {
namespace {

using namespace velmora::screens::testing;

const char* emptyCatalogue = "[]";

// Each test gets a fresh memory backend, so GNOME Web settings written by one do not show up in
// the next. A test that does not call useBrowserSides runs with the services that ScreenWorld
// installs.
class GnomeWebRowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setCurrentIdiom(DeviceIdiom::desktop);
        world.install(emptyCatalogue, emptyCatalogue);
        backend = g_memory_settings_backend_new();
    }
    void TearDown() override
    {
        // Windows go first, while the backend that their services may use still exists.
        destroyAllWindows();
        g_clear_object(&backend);
    }

    // The app's services, with GNOME Web's side as the app has it.
    void useBrowserSides()
    {
        // Reuses ScreenWorld's paths, so the tests can look up the switched-on blockers through
        // world.services.
        AppPaths paths = world.services->paths();
        auto filterStore = std::make_shared<FilterStoreBlockerManager>(paths, FilterStoreBlockerManager::SourcesProvider {});
        // The opener copies the bare backend pointer and takes no reference, so the backend must
        // outlive each call of it.
        sides = std::make_shared<BrowserSidesBlockerManager>(paths, filterStore,
            [paths, backend = backend] { return GnomeWebBlockers::open(paths, backend); });
        setScreenServices(std::make_shared<AppServices>(paths, world.userDefaults, std::make_shared<MemoryKeychain>(),
            std::make_shared<Downloader>(), sides, std::make_shared<FolderBundle>(world.folder / "catalogues"), "16.4"));
    }

    std::string firstGuidePicture()
    {
        // A new guide each time, because the steps are compared again after the switch has
        // changed. The picture of cell 0 and the text of cell 6 are enough to tell the two sets of
        // steps apart.
        auto guide = instantiateScreen<SafariViewExtensionGuideController>("Safari", VM_TYPE_SAFARI_VIEW_EXTENSION_GUIDE_CONTROLLER);
        std::string picture = guideCellPictureName(guideCell(guide.get(), 0));
        std::string text = gtk_label_get_text(guideCellTitleLabel(guideCell(guide.get(), 6)));
        return picture + " / " + text;
    }

    ScreenWorld world;
    GSettingsBackend* backend = nullptr;
    // Kept by the fixture as well, so that a test can ask the manager directly what the switch
    // did.
    std::shared_ptr<BrowserSidesBlockerManager> sides;
};

TEST_F(GnomeWebRowTest, WithoutGnomeWebsSideTheRowIsHidden)
{
    // useBrowserSides is left out here, so the row finds no GNOME Web side and the guide keeps its
    // default steps.
    auto settings = instantiateScreen<SettingsViewController>("Main", VM_TYPE_SETTINGS_VIEW_CONTROLLER);
    EXPECT_FALSE(gtk_widget_get_visible(settingsGnomeWebRow(settings.get())));
    EXPECT_EQ(firstGuidePicture(), "safari_enable_guide_1 / Reload the page. The ads are gone!");
}

TEST_F(GnomeWebRowTest, TheSwitchFeedsGnomeWebEveryBlockerAndTheGuideShowsGnomeWebsSteps)
{
    useBrowserSides();
    // Stops the test here, as the lines below need the GNOME Web side.
    ASSERT_NE(sides->gnomeWeb(), nullptr) << "GNOME Web's schema is missing: scripts/setup installs epiphany-browser";
    auto settings = instantiateScreen<SettingsViewController>("Main", VM_TYPE_SETTINGS_VIEW_CONTROLLER);
    showInWindow(GTK_WIDGET(settings.get()));
    GtkWidget* row = settingsGnomeWebRow(settings.get());
    GtkSwitch* toggle = settingsGnomeWebSwitch(settings.get());
    ASSERT_TRUE(gtk_widget_get_visible(row));
    EXPECT_FALSE(gtk_switch_get_active(toggle));
    auto labels = findAll(row, [](GtkWidget* widget) { return GTK_IS_LABEL(widget); });
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(labels[0])), "Block in GNOME Web");
    EXPECT_EQ(gtk_label_get_mnemonic_widget(GTK_LABEL(labels[0])), GTK_WIDGET(toggle)) << "the switch is named by its label";
    EXPECT_EQ(firstGuidePicture(), "safari_enable_guide_1 / Reload the page. The ads are gone!")
        << "nothing chosen yet: velmora browse's steps";

    // Setting the switch runs its handler before the call returns, so the state and the blockers
    // are checked without waiting.
    gtk_switch_set_active(toggle, TRUE);
    EXPECT_TRUE(gtk_switch_get_state(toggle));
    for (std::string_view identifier : blockerIdentifiers)
        EXPECT_TRUE(GnomeWebBlockers::isSwitchedOn(world.services->paths(), identifier)) << identifier;
    EXPECT_TRUE(sides->gnomeWeb()->adblockEnabled());
    // Reloads may still be pending when the switch call returns, so they are waited for.
    ASSERT_TRUE(waitUntil([&] { return sides->pendingReloads() == 0; }));
    EXPECT_EQ(firstGuidePicture(), "gnome_web_enable_guide_1 / Turn Block in GNOME Web off to give GNOME Web its own settings back.");

    // The desktop menu's row shows the same state.
    auto menu = instantiateScreen<NewSplitLeftViewController>("Main", VM_TYPE_NEW_SPLIT_LEFT_VIEW_CONTROLLER);
    // The menu is built after the change, because a row reads the manager's state just once, when
    // it is made. Exactly one switch is expected, which makes index 0 the row's.
    auto switches = findAll(GTK_WIDGET(menu.get()), [](GtkWidget* widget) { return GTK_IS_SWITCH(widget); });
    ASSERT_EQ(switches.size(), 1u);
    EXPECT_TRUE(gtk_switch_get_active(GTK_SWITCH(switches[0])));

    gtk_switch_set_active(toggle, FALSE);
    // A single blocker left on is enough to fail this.
    EXPECT_FALSE(GnomeWebBlockers::anySwitchedOn(world.services->paths()));
    EXPECT_EQ(firstGuidePicture(), "safari_enable_guide_1 / Reload the page. The ads are gone!");
}

} // namespace
} // namespace velmora::screens
