#pragma once
// Opens the display for a test program that shows widgets.
//
// A virtual X server may refuse a connection for a moment while other test
// programs come and go (seen once in CI among dozens of display tests), and
// GTK gives up on the first refusal. The display is opened here first, a few times if need be; GTK then
// adopts it as its default display. Returns false only when no display could
// be opened at all, which the caller must report as a failure, not a skip.

#include <gtk/gtk.h>

#include <cstdio>

namespace velmora::testing {

inline bool openTestDisplay()
{
    constexpr int kAttempts = 50;
    constexpr gulong kPauseMicroseconds = 200'000;
    if (!gdk_display_get_default()) {
        for (int attempt = 1; !gdk_display_open(nullptr); ++attempt) {
            if (attempt == kAttempts)
                return false;
            std::fprintf(stderr, "the display refused a connection; trying again (%d of %d)\n", attempt + 1, kAttempts);
            g_usleep(kPauseMicroseconds);
        }
    }
    return gtk_init_check();
}

} // namespace velmora::testing
