#include "Velmora/Browser/Host/ScriptletLibrary.h"

#include <gio/gio.h>

GResource* velmora_scriptlets_get_resource(void);

namespace velmora::browser {

std::string_view scriptletLibrarySource()
{
    // The bytes stay valid for the process lifetime (static resource data).
    static GBytes* bytes = g_resource_lookup_data(velmora_scriptlets_get_resource(),
        "/org/velmora/Velmora/scriptlets/scriptlets.js", G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    if (!bytes)
        g_error("the scriptlet library is missing from the resources");
    gsize size = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    return { data, size };
}

} // namespace velmora::browser
