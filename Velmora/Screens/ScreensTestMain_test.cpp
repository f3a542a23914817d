// The screens' tests run in-process in a display: GSettings in memory,
// animations off, the app's resources and styles registered once.

#include "Velmora/Screens/ScreenFactory.h"
#include "Velmora/Testing/TestDisplay.h"

#include <adwaita.h>
#include <gtest/gtest.h>

#include <cstdio>

namespace {

class DisplayEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        adw_init();
        g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
        velmora::screens::registerScreens();
    }
};

} // namespace

int main(int argc, char** argv)
{
    g_setenv("GSETTINGS_BACKEND", "memory", TRUE);
    g_setenv("GSETTINGS_SCHEMA_DIR", VELMORA_BUILD_SCHEMA_DIR, TRUE);
    // GTK's in-process accessibility context: the tests read what a screen
    // reader would be told, without an accessibility bus.
    g_setenv("GTK_A11Y", "test", FALSE);
    g_setenv("NO_AT_BRIDGE", "1", FALSE);
    // WebKit's web process sandbox needs user namespaces, which test
    // containers often lack; the pages the tests load are their own.
    g_setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", FALSE);
    ::testing::InitGoogleTest(&argc, argv);
    // Without a display every test would be skipped, and a run that tested
    // nothing would pass: it fails instead.
    if (!GTEST_FLAG_GET(list_tests) && !velmora::testing::openTestDisplay()) {
        std::fprintf(stderr, "the screens' tests need a display (run them under xvfb-run)\n");
        return 1;
    }
    ::testing::AddGlobalTestEnvironment(new DisplayEnvironment);
    return RUN_ALL_TESTS();
}
