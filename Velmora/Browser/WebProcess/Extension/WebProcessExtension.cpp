// The web-process extension of `velmora browse`. WebKit loads it into every
// web process of the browser's web context (see BrowserView), with the
// engine's stored form as initialization data; the browser sends a newer
// one as the message "velmora.engine".
//
// Each frame's document gets the engine's answer for its own address when
// its window object is made for it: after the document exists, before any
// script of the page runs (the default script world's window-object-cleared
// signal). The answer runs in that world (FrameScripts). A document with no
// web address of its own (about:blank, about:srcdoc, data:, a frame made by
// script) gets the answer of the page that made it (creatorAddressFunction).
//
// With VELMORA_FRAME_TIMINGS set in the browser's environment, each frame's
// wait is written to standard error, one line a frame:
//   velmora-frame PROCESS ANSWER_MS TOTAL_MS STYLE_MS LIBRARY_MS SCRIPTLETS_MS SCRIPTS_MS ADDRESS
// (the answer, including a wait for an engine being read; the whole time
// the frame's own scripts waited for this handler; and the parts of it the
// script engine took: adopting the style sheet, evaluating the scriptlet
// library's source, running the scriptlets, running the scripts. PROCESS is
// a number drawn once per process; bench/FramesBench).

#include "Velmora/Browser/Host/ScriptletLibrary.h"
#include "Velmora/Browser/WebProcess/EngineHandover.h"
#include "Velmora/Browser/WebProcess/FrameEngine.h"
#include "Velmora/Browser/WebProcess/FrameScripts.h"

#include <webkit/webkit-web-process-extension.h>

#include <chrono>
#include <cstring>
#include <string>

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

bool timingsWanted()
{
    static const bool wanted = g_getenv("VELMORA_FRAME_TIMINGS") != nullptr;
    return wanted;
}

// The value of `source`, or null when it threw.
JSCValue* evaluate(JSCContext* context, std::string_view source, const char* name)
{
    JSCValue* value = jsc_context_evaluate_with_source_uri(context, source.data(), static_cast<gssize>(source.size()), name, 1);
    if (jsc_context_get_exception(context)) {
        jsc_context_clear_exception(context);
        g_clear_object(&value);
    }
    return value;
}

void run(JSCContext* context, std::string_view source)
{
    if (JSCValue* value = evaluate(context, source, "velmora:frame"))
        g_object_unref(value);
}

// Where a frame's wait went, in milliseconds.
struct FrameTimes {
    double styleSheet = 0;
    double library = 0;
    double scriptlets = 0;
    double scripts = 0;
};

// Adds the time from its making (or its last lap) to a part of FrameTimes,
// when there is one to add to.
class Stopwatch {
public:
    explicit Stopwatch(FrameTimes* times)
        : m_times(times)
        , m_start(times ? Clock::now() : Clock::time_point {})
    {
    }
    void lap(double FrameTimes::*part)
    {
        if (!m_times)
            return;
        const Clock::time_point now = Clock::now();
        m_times->*part += std::chrono::duration<double, std::milli>(now - m_start).count();
        m_start = now;
    }

private:
    using Clock = std::chrono::steady_clock;
    FrameTimes* m_times;
    Clock::time_point m_start;
};

// Calls the function that `source` evaluates to with `argument` (which it
// takes over); the evaluation is timed as `evaluated`, the call as `called`.
void call(JSCContext* context, std::string_view source, const char* name, JSCValue* argument, Stopwatch& stopwatch,
    double FrameTimes::*evaluated, double FrameTimes::*called)
{
    JSCValue* function = evaluate(context, source, name);
    stopwatch.lap(evaluated);
    if (function && argument && jsc_value_is_function(function)) {
        if (JSCValue* result = jsc_value_function_call(function, JSC_TYPE_VALUE, argument, G_TYPE_NONE))
            g_object_unref(result);
        jsc_context_clear_exception(context);
    }
    g_clear_object(&argument);
    g_clear_object(&function);
    stopwatch.lap(called);
}

// `times`, when not null, gets the parts timed.
void injectInto(WebKitScriptWorld* world, WebKitFrame* frame, const PageInjection& injection, FrameTimes* times = nullptr)
{
    if (injection.empty())
        return;
    Stopwatch stopwatch(times);
    FrameScripts scripts = frameScripts(injection);
    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
    if (!scripts.styleSheet.empty()) {
        GBytes* css = g_bytes_new_static(scripts.styleSheet.data(), scripts.styleSheet.size());
        stopwatch.lap(&FrameTimes::styleSheet);
        call(context, adoptStyleSheetFunction, "velmora:style", jsc_value_new_string_from_bytes(context, css), stopwatch,
            &FrameTimes::styleSheet, &FrameTimes::styleSheet);
        g_bytes_unref(css);
    }
    if (!scripts.scriptletCalls.empty()) {
        JSCValue* calls = jsc_value_new_from_json(context, scripts.scriptletCalls.c_str());
        stopwatch.lap(&FrameTimes::scriptlets);
        call(context, scriptletLibrarySource(), "velmora:scriptlets", calls, stopwatch, &FrameTimes::library, &FrameTimes::scriptlets);
    }
    for (const std::string& source : scripts.scripts)
        run(context, source);
    stopwatch.lap(&FrameTimes::scripts);
    g_object_unref(context);
}

// The address of the page that made a frame with no web address of its
// own; empty when there is none.
std::string creatorAddress(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame)
{
    std::string address;
    const char* topUri = webkit_web_page_get_uri(page);
    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
    JSCValue* function = evaluate(context, creatorAddressFunction, "velmora:creator");
    if (function && jsc_value_is_function(function)) {
        JSCValue* result = jsc_value_function_call(function, G_TYPE_STRING, isWebAddress(topUri) ? topUri : "", G_TYPE_NONE);
        if (result && jsc_value_is_string(result)) {
            char* text = jsc_value_to_string(result);
            if (isWebAddress(text))
                address = text;
            g_free(text);
        }
        g_clear_object(&result);
        jsc_context_clear_exception(context);
    }
    g_clear_object(&function);
    g_object_unref(context);
    return address;
}

void onWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer)
{
    const char* uri = webkit_frame_get_uri(frame);
    std::string address;
    if (isWebAddress(uri))
        address = uri;
    else if (address = creatorAddress(world, page, frame); address.empty())
        return;
    if (!timingsWanted()) {
        injectInto(world, frame, frameEngine().answerFor(address));
        return;
    }
    using Clock = std::chrono::steady_clock;
    auto start = Clock::now();
    PageInjection injection = frameEngine().answerFor(address);
    auto answered = Clock::now();
    FrameTimes times;
    injectInto(world, frame, injection, &times);
    auto milliseconds = [start](Clock::time_point end) { return std::chrono::duration<double, std::milli>(end - start).count(); };
    static const guint32 process = g_random_int();
    g_printerr("velmora-frame %u %.3f %.3f %.3f %.3f %.3f %.3f %s\n", process, milliseconds(answered), milliseconds(Clock::now()),
        times.styleSheet, times.library, times.scriptlets, times.scripts, uri ? uri : "");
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
