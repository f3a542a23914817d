/*
 * Holds the process-wide choice between phone and desktop layout and can guess it from the
 * monitors. detectIdiom only returns its guess; currentIdiom changes when setCurrentIdiom is
 * called.
 */
#include "Velmora/Screens/DeviceIdiom.h"

#include <algorithm>

namespace velmora::screens {

namespace {
DeviceIdiom idiom = DeviceIdiom::desktop;
}

DeviceIdiom currentIdiom()
{
    return idiom;
}

void setCurrentIdiom(DeviceIdiom value)
{
    idiom = value;
}

DeviceIdiom detectIdiom(bool phoneRequested, GdkDisplay* display)
{
    if (phoneRequested)
        return DeviceIdiom::phone;
    if (!display)
        return DeviceIdiom::desktop;
    // A phone shell has one narrow monitor; anything wider is a desktop.
    GListModel* monitors = gdk_display_get_monitors(display);
    int widest = 0;
    for (guint i = 0; i < g_list_model_get_n_items(monitors); ++i) {
        // g_list_model_get_item hands over a reference, which the unref below gives back.
        auto* monitor = GDK_MONITOR(g_list_model_get_item(monitors, i));
        GdkRectangle geometry;
        gdk_monitor_get_geometry(monitor, &geometry);
        widest = std::max(widest, geometry.width);
        g_object_unref(monitor);
    }
    // With no monitors widest stays 0, which counts as a desktop.
    return widest > 0 && widest < phoneMaximumWidth ? DeviceIdiom::phone : DeviceIdiom::desktop;
}

} // namespace velmora::screens
