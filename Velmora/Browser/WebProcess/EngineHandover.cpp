/*
 * Packs a StoredEngine into a GVariant dictionary on one side and rebuilds it on the other.
 * Exactly one engine entry is written, chosen in the order image, file, text, and reading tries
 * the keys in that same order. The allowed hosts travel as a separate, optional entry, so a key or
 * type changed in one function must change in the other.
 */
#include "Velmora/Browser/WebProcess/EngineHandover.h"

#include <vector>

namespace velmora::browser {

GVariant* engineHandover(const StoredEngine& stored)
{
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
    if (!stored.image.empty())
        g_variant_builder_add(&builder, "{sv}", "engine-image", g_variant_new_string(stored.image.c_str()));
    else if (!stored.file.empty())
        g_variant_builder_add(&builder, "{sv}", "engine-file", g_variant_new_string(stored.file.c_str()));
    else
        g_variant_builder_add(&builder, "{sv}", "engine-text",
            g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, stored.text.data(), stored.text.size(), 1));
    if (!stored.allowedHosts.empty()) {
        // Borrows the strings' pointers just for the call below, which copies them; the explicit
        // length means no terminating null is needed.
        std::vector<const char*> hosts;
        for (const std::string& host : stored.allowedHosts)
            hosts.push_back(host.c_str());
        g_variant_builder_add(&builder, "{sv}", "allowed-hosts", g_variant_new_strv(hosts.data(), static_cast<gssize>(hosts.size())));
    }
    return g_variant_builder_end(&builder);
}

namespace {

std::optional<StoredEngine> engineFromVariant(GVariant* handover)
{
    // The lookup gives null for a missing key or another type, so a mistyped entry falls through
    // to the next form. A found value is a new reference, released only after its string has been
    // copied.
    if (GVariant* image = g_variant_lookup_value(handover, "engine-image", G_VARIANT_TYPE_STRING)) {
        StoredEngine stored = StoredEngine::inImage(g_variant_get_string(image, nullptr));
        g_variant_unref(image);
        return stored;
    }
    if (GVariant* file = g_variant_lookup_value(handover, "engine-file", G_VARIANT_TYPE_STRING)) {
        StoredEngine stored = StoredEngine::inFile(g_variant_get_string(file, nullptr));
        g_variant_unref(file);
        return stored;
    }
    if (GVariant* text = g_variant_lookup_value(handover, "engine-text", G_VARIANT_TYPE_BYTESTRING)) {
        gsize size = 0;
        const void* bytes = g_variant_get_fixed_array(text, &size, 1);
        StoredEngine stored = StoredEngine::asText(std::string(static_cast<const char*>(bytes), size));
        g_variant_unref(text);
        return stored;
    }
    return std::nullopt;
}

} // namespace

std::optional<StoredEngine> storedEngineFromVariant(GVariant* handover)
{
    // The type is checked first because g_variant_lookup_value requires a dictionary.
    if (!handover || !g_variant_is_of_type(handover, G_VARIANT_TYPE_VARDICT))
        return std::nullopt;
    std::optional<StoredEngine> stored = engineFromVariant(handover);
    if (!stored)
        return std::nullopt;
    if (GVariant* hosts = g_variant_lookup_value(handover, "allowed-hosts", G_VARIANT_TYPE_STRING_ARRAY)) {
        gsize count = 0;
        // Only the array is allocated here; its strings belong to hosts. So they are copied before
        // hosts is released, and g_free, not g_strfreev, frees the array.
        const gchar** list = g_variant_get_strv(hosts, &count);
        stored->allowedHosts.assign(list, list + count);
        g_free(list);
        g_variant_unref(hosts);
    }
    return stored;
}

} // namespace velmora::browser
