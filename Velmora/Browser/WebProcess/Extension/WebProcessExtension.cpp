// The web-process extension of `velmora browse`. WebKit loads it into every
// web process of the browser's web context (see BrowserView), with the
// engine's stored form as initialization data; the browser sends a newer
// one as the message "velmora.engine".
//
// Each frame's document gets the engine's answer for its own address when
// its window object is made for it: after the document exists, before any
// script of the page runs (the default script world's window-object-cleared
// signal). The answer runs in that world (FrameScripts).

#include "Velmora/Browser/Host/ScriptletLibrary.h"
#include "Velmora/Browser/WebProcess/EngineHandover.h"
#include "Velmora/Browser/WebProcess/FrameEngine.h"
#include "Velmora/Browser/WebProcess/FrameScripts.h"

#include <webkit/webkit-web-process-extension.h>

#include <cstring>

namespace {

using namespace velmora::browser;

// Lives as long as the process: frames ask it until the process ends.
FrameEngine& frameEngine()
{
    static FrameEngine* engine = new FrameEngine;
    return *engine;
}

void openHandedOver(GVariant* handover)
{
    if (std::optional<StoredEngine> stored = storedEngineFromVariant(handover))
        frameEngine().open(std::move(*stored));
}

bool isWebAddress(const char* uri)
{
    return uri && (g_str_has_prefix(uri, "https:") || g_str_has_prefix(uri, "http:"));
}

void onWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage*, WebKitFrame* frame, gpointer)
{
    const char* uri = webkit_frame_get_uri(frame);
    if (!isWebAddress(uri))
        return;
    PageInjection injection = frameEngine().answerFor(uri);
    if (injection.empty())
        return;
    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
    for (const std::string& source : frameScripts(injection, scriptletLibrarySource())) {
        if (JSCValue* result = jsc_context_evaluate_with_source_uri(context, source.data(), static_cast<gssize>(source.size()), "velmora:frame", 1))
            g_object_unref(result);
        jsc_context_clear_exception(context);
    }
    g_object_unref(context);
}

gboolean onMessage(WebKitWebProcessExtension*, WebKitUserMessage* message, gpointer)
{
    if (std::strcmp(webkit_user_message_get_name(message), engineMessageName) != 0)
        return FALSE;
    openHandedOver(webkit_user_message_get_parameters(message));
    return TRUE;
}

} // namespace

extern "C" G_MODULE_EXPORT void webkit_web_process_extension_initialize_with_user_data(WebKitWebProcessExtension* extension, GVariant* data)
{
    openHandedOver(data);
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(onWindowObjectCleared), nullptr);
    g_signal_connect(extension, "user-message-received", G_CALLBACK(onMessage), nullptr);
}
