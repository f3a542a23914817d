// The scriptlet library, one case per scriptlet: the library runs with one
// call at document start of a loopback page, and the page shows the effect.

#include "Velmora/Browser/Host/PageInjection.h"
#include "Velmora/Browser/Host/ScriptletLibrary.h"
#include "Velmora/Browser/Host/ScriptletNames.h"
#include "Velmora/Browser/Window/BrowserTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>
#include <unistd.h>

namespace velmora::browser {
namespace {

using namespace velmora::browser::testing;

// One row drives both tests: the page is served, the call is rendered into a user script, and the
// check's answer is compared with the expected text. Rows are filled by position, so the order of
// the fields matters, and a row with a prelude must spell out plainDiffers before it.
struct ScriptletCase {
    const char* label;
    ScriptletCall call;
    std::string html;      // the page body, scripts included
    // May run many times on the same page, because settled() polls it, so it must give the same
    // answer when repeated. The settle snippet is also pasted in front of it, so it has to be
    // plain statements ending in a return.
    std::string check;     // async function body run after the load
    // Compared as exact text first, so it must be written as compact JSON: a string result keeps
    // its quotes, and object keys stand in the order the page yields them.
    std::string expected;  // its result as JSON
    // Whether the plain page gives another result (false for cases where the
    // scriptlet must leave the page alone, for state that outlives the page
    // in the session, and for a page that would block on a dialog).
    bool plainDiffers = true;
    // Added in the plain run as well, so the scriptlet stays the one difference between the two
    // runs of a row.
    std::string prelude {}; // a user script run before the library (a platform API to replace)
};

// The title matters: the window-close-if row passes "case" as its argument, and both this title
// and the "/case-N.html" address of the first test contain that word.
std::string page(const std::string& body)
{
    return "<!DOCTYPE html><html><head><title>case</title></head><body>" + body + "</body></html>";
}

// Before a plain page is read: its own timers are due within 20 ms, so they
// run before this one, set after them. (Every state a plain page passes
// through differs from the expected result, so this is no race.)
const std::string settle = "await new Promise((done) => setTimeout(done, 50));";

// Waits in the page until `window.NAME` is set (polling it, not a fixed delay).
std::string awaitSet(const std::string& name)
{
    // Tests for presence with `in`, not for truth, so a value of false or 0 also ends the wait.
    // That lets a booster row report a failed boost as a wrong answer instead of hanging. There is
    // no time limit here, and the name is pasted between single quotes, so it must contain none.
    return "await new Promise((done) => { const poll = () => ('" + name + "' in window) ? done() : setTimeout(poll, 10); poll(); });";
}

// Builds the table afresh for each of the two tests. The rows run in one shared web view, so
// cookies and storage written by one are still there for later ones; the names used in those rows
// are therefore kept distinct, and the rows that write such state are marked as not differing on a
// plain page.
std::vector<ScriptletCase> cases()
{
    // With process id 4321 the prelude of the remove-cookie row sets ad4321_id and keep4321, the
    // pattern /^ad4321_/ must remove the first, and the check filters out cookies of other names
    // before comparing.
    const std::string tag = std::to_string(getpid());
    // Many pages also do something the call does not match, so a scriptlet that blocked too much
    // would fail as well. With the delay "7", for instance, the 7 ms timer must vanish while the 8
    // ms one still pushes "eight". The booster rows compare the order of timers instead of
    // measuring time: unboosted, the 2000 ms interval has ticked 0 times when the 1500 ms timer
    // reads it, while the boosted one must have reached 3 and cleared itself.
    return {
        { "abort-on-property-read", { "abort-on-property-read", { "adConfig.load" } },
            page("<script>window.adConfig = { load: () => 1 }; window.r = 'start';"
                 "try { window.adConfig.load(); window.r = 'ran'; } catch (e) { window.r = 'aborted'; }</script>"),
            "return window.r;", "\"aborted\"" },
        { "abort-on-property-write", { "abort-on-property-write", { "adWriter" } },
            page("<script>window.r = 'start'; try { window.adWriter = 1; window.r = 'ran'; } catch (e) { window.r = 'aborted'; }</script>"),
            "return window.r;", "\"aborted\"" },
        { "abort-current-script", { "abort-current-script", { "adGlobal", "adNeedle" } },
            page("<script>window.adGlobal = 1;</script>"
                 "<script>window.r1 = 'start'; try { const x = adGlobal; /* adNeedle */ window.r1 = 'ran'; } catch (e) { window.r1 = 'aborted'; }</script>"
                 "<script>window.r2 = adGlobal;</script>"),
            "return [window.r1, window.r2];", "[\"aborted\",1]" },
        { "abort-on-stack-trace", { "abort-on-stack-trace", { "adProp", "loadAds" } },
            page("<script>window.adProp = 5; function loadAds() { return window.adProp; } function other() { return window.adProp; }"
                 "window.r = [(() => { try { loadAds(); return 'ran'; } catch (e) { return 'aborted'; } })(), other()];</script>"),
            "return window.r;", "[\"aborted\",5]" },
        { "set-constant", { "set-constant", { "ads.enabled", "false" } },
            page("<script>window.ads = { enabled: true, other: 2 }; window.ads.enabled = true; window.r = [window.ads.enabled, window.ads.other];</script>"),
            "return window.r;", "[false,2]" },
        { "set-constant with a function", { "set-constant", { "adCheck", "trueFunc" } },
            page("<script>window.r = typeof adCheck === 'function' && adCheck() === true;</script>"),
            "return window.r;", "true" },
        { "no-window-open-if", { "no-window-open-if", { "popunder" } },
            page("<script>const w = window.open('/popunder.html'); window.r = w !== null && typeof w.close === 'function' && w.closed === false;</script>"),
            "return window.r;", "true" },
        { "no-setTimeout-if", { "no-setTimeout-if", { "adTimer" } },
            page("<script>window.hits = []; setTimeout(function adTimer() { hits.push('ad'); }, 0);"
                 "setTimeout(function other() { hits.push('ok'); }, 0);</script>"),
            "return window.hits;", "[\"ok\"]" },
        { "no-setTimeout-if by delay", { "no-setTimeout-if", { "", "7" } },
            page("<script>window.hits = []; setTimeout(() => hits.push('seven'), 7); setTimeout(() => hits.push('eight'), 8);</script>"),
            "return window.hits;", "[\"eight\"]" },
        { "no-setInterval-if", { "no-setInterval-if", { "adTick" } },
            page("<script>window.hits = []; const a = setInterval(function adTick() { hits.push('ad'); clearInterval(a); }, 1);"
                 "const b = setInterval(function tick() { hits.push('ok'); clearInterval(b); }, 1);</script>"),
            "return window.hits;", "[\"ok\"]" },
        { "nano-setTimeout-booster", { "nano-setTimeout-booster", { "adCountdown", "5000", "0.001" } },
            // Whether it ran before a timer set after it, due long before 5 s.
            page("<script>window.done = false; setTimeout(function adCountdown() { window.done = true; }, 5000);"
                 "setTimeout(() => { window.doneFirst = window.done; }, 1000);</script>"),
            awaitSet("doneFirst") + "return window.doneFirst;", "true" },
        { "nano-setInterval-booster", { "nano-setInterval-booster", { "tick", "2000", "0.01" } },
            // Its ticks before a timer set after it, due before the first unboosted tick.
            page("<script>window.n = 0; const id = setInterval(function tick() { if (++window.n >= 3) clearInterval(id); }, 2000);"
                 "setTimeout(() => { window.ticksFirst = window.n; }, 1500);</script>"),
            awaitSet("ticksFirst") + "return window.ticksFirst;", "3" },
        { "addEventListener-defuser", { "addEventListener-defuser", { "click", "adClick" } },
            page("<script>window.clicks = []; document.addEventListener('click', function adClick() { clicks.push('ad'); });"
                 "document.addEventListener('click', function () { clicks.push('ok'); });"
                 "document.body.dispatchEvent(new Event('click', { bubbles: true }));</script>"),
            "return window.clicks;", "[\"ok\"]" },
        { "remove-node-text", { "remove-node-text", { "script", "adsbygoogle" } },
            page("<script>window.adRan = false;</script><script>window.adRan = true; /* adsbygoogle */</script>"),
            "return window.adRan;", "false" },
        { "replace-node-text", { "replace-node-text", { "script", "showAds = true", "showAds = false" } },
            page("<script>window.showAds = true;</script>"),
            "return window.showAds;", "false" },
        { "no-fetch-if", { "no-fetch-if", { "ads-endpoint" } },
            page("<script>window.r = Promise.all([fetch('/ads-endpoint/track').then((response) => response.text()),"
                 "fetch('/ok.txt').then((response) => response.text())]);</script>"),
            "return await window.r;", "[\"\",\"ok\"]" },
        { "no-xhr-if", { "no-xhr-if", { "method:POST adserver" } },
            page("<script>window.r = new Promise((done) => { const x = new XMLHttpRequest(); x.open('POST', '/adserver/x');"
                 "x.onload = () => done(x.status + ':' + x.responseText); x.send('a'); });"
                 "window.g = new Promise((done) => { const x = new XMLHttpRequest(); x.open('GET', '/ok.txt');"
                 "x.onload = () => done(x.status + ':' + x.responseText); x.send(); });</script>"),
            "return [await window.r, await window.g];", "[\"200:\",\"200:ok\"]" },
        { "noeval-if", { "noeval-if", { "adCode" } },
            page("<script>window.r = [eval('\"adCode\"; 1'), eval('2')];</script>"),
            "return window.r;", "[null,2]" },
        { "noeval", { "noeval", {} },
            page("<script>window.r = eval('3');</script>"),
            "return window.r === undefined;", "true" },
        { "nowebrtc", { "nowebrtc", {} },
            page("<script>const c = new RTCPeerConnection(); window.r = [typeof RTCPeerConnection, c instanceof EventTarget, typeof c.createDataChannel];</script>"),
            "return window.r;", "[\"function\",false,\"function\"]", true,
            "window.RTCPeerConnection = class extends EventTarget { createDataChannel() { return {}; } };" },
        { "remove-attr", { "remove-attr", { "onclick|data-ad" } },
            page("<div id=\"d\" onclick=\"void 0\" data-ad=\"1\" data-keep=\"1\"></div>"
                 "<script>setTimeout(() => { const e = document.createElement('div'); e.id = 'late'; e.setAttribute('data-ad', '2'); document.body.append(e); }, 0);</script>"),
            "const d = document.getElementById('d'); return [d.hasAttribute('onclick'), d.hasAttribute('data-ad'),"
                     "d.hasAttribute('data-keep'), document.getElementById('late')?.hasAttribute('data-ad')];",
            "[false,false,true,false]" },
        { "remove-class", { "remove-class", { "ad-visible|sponsored" } },
            page("<div id=\"d\" class=\"ad-visible keep sponsored\"></div>"),
            "return document.getElementById('d').className;", "\"keep\"" },
        { "set-attr", { "set-attr", { "#d", "data-state", "false" } },
            page("<div id=\"d\" data-state=\"true\"></div>"),
            "return document.getElementById('d').getAttribute('data-state');", "\"false\"" },
        { "json-prune", { "json-prune", { "ads.list", "" } },
            page("<script>window.r = JSON.parse('{\"ads\":{\"list\":[1],\"keep\":1},\"content\":2}');</script>"),
            "return window.r;", "{\"ads\":{\"keep\":1},\"content\":2}" },
        { "json-prune needs its needle", { "json-prune", { "content", "absent" } },
            page("<script>window.r = JSON.parse('{\"content\":2}');</script>"),
            "return window.r;", "{\"content\":2}", false },
        { "json-prune on a response", { "json-prune", { "[].ad", "" } },
            page("<script>window.r = fetch('/list.json').then((response) => response.json());</script>"),
            "return await window.r;", "[{\"id\":1},{\"id\":2}]" },
        { "set-cookie", { "set-cookie", { "consent", "accept" } },
            page(""), "return document.cookie.split('; ').includes('consent=accept');", "true", false },
        { "set-cookie refuses other values", { "set-cookie", { "tracker", "some-id" } },
            page(""), "return document.cookie.includes('tracker');", "false", false },
        { "set-local-storage-item", { "set-local-storage-item", { "adsSeen", "true" } },
            page(""), "return localStorage.getItem('adsSeen');", "\"true\"", false },
        { "set-session-storage-item", { "set-session-storage-item", { "adsList", "emptyArr" } },
            page(""), "return sessionStorage.getItem('adsList');", "\"[]\"", false },
        { "hide-procedural", { "hide-procedural", { "div.card:has-text(Sponsored)", "span.tag:-abp-contains(/^promo$/):upward(2)",
                                  "p.banner:matches-css(position: /fixed|absolute/)", ".overlay:remove()", "div:has(p:has-text(x))" } },
            page("<div class=\"card\" id=\"a\">Sponsored post</div><div class=\"card\" id=\"b\">News</div>"
                 "<section id=\"c\"><div><span class=\"tag\">promo</span></div></section><section id=\"d\"><div><span class=\"tag\">promotion</span></div></section>"
                 "<p class=\"banner\" id=\"e\" style=\"position: fixed\">e</p><p class=\"banner\" id=\"f\">f</p><div class=\"overlay\">o</div>"
                 "<script>setTimeout(() => { const late = document.createElement('div'); late.className = 'card'; late.id = 'late';"
                 "late.textContent = 'Sponsored later'; document.body.append(late); }, 20);</script>"),
            "const shown = (id) => document.getElementById(id) ? getComputedStyle(document.getElementById(id)).display !== 'none' : 'absent';"
                     "return [shown('a'), shown('b'), shown('c'), shown('d'), shown('e'), shown('f'), shown('late'), document.querySelector('.overlay') === null];",
            "[false,true,false,true,false,true,false,true]" },
        { "an abort is not heard by the page's error handlers", { "abort-on-property-read", { "adLoader" } },
            page("<script>window.heard = []; window.addEventListener('error', (e) => heard.push('listener:' + e.message));"
                 "window.onerror = (message) => { heard.push('onerror:' + message); };</script>"
                 "<script>adLoader.start();</script><script>window.after = 'ran';</script>"
                 "<script>setTimeout(() => { throw new Error('own'); }, 0);</script>"),
            "return [window.heard.filter((text) => !text.endsWith('own')), window.heard.length, window.after];", "[[],2,\"ran\"]" },
        // Cookie names of this process's own: the cookie store is shared
        // with the test programs running beside it.
        { "remove-cookie", { "remove-cookie", { "/^ad" + tag + "_/" } },
            page(""),
            "return document.cookie.split('; ').filter((pair) => /^(ad" + tag + "_|keep" + tag + ")/.test(pair)).sort();",
            "[\"keep" + tag + "=1\"]", true,
            "document.cookie = 'ad" + tag + "_id=1; path=/'; document.cookie = 'keep" + tag + "=1; path=/';" },
        { "json-prune-fetch-response", { "json-prune-fetch-response", { "[].ad", "", "propsToMatch", "list.json" } },
            page("<script>window.r = Promise.all([fetch('/list.json').then((response) => response.text()),"
                 "fetch('/other.json').then((response) => response.json())]);</script>"),
            "return await window.r;", "[\"[{\\\"id\\\":1},{\\\"id\\\":2}]\",{\"id\":3,\"ad\":1}]" },
        { "json-prune-xhr-response", { "json-prune-xhr-response", { "[].ad", "", "propsToMatch", "list.json" } },
            page("<script>window.r = new Promise((done) => { const x = new XMLHttpRequest(); x.open('GET', '/list.json');"
                 "x.responseType = 'json'; x.onload = () => done(x.response); x.send(); });</script>"),
            "return await window.r;", "[{\"id\":1},{\"id\":2}]" },
        { "m3u-prune", { "m3u-prune", { "/ad-segment/", "playlist" } },
            page("<script>window.r = fetch('/playlist.m3u8').then((response) => response.text());</script>"),
            "return await window.r;", "\"#EXTM3U\\n#EXTINF:5,\\nmain.ts\\n\"" },
        { "xml-prune", { "xml-prune", { "Ad", "", "feed.xml" } },
            page("<script>window.r = fetch('/feed.xml').then((response) => response.text());</script>"),
            "return (await window.r).includes('<Ad') ? 'ad kept' : (await window.r).includes('<Content') ? 'pruned' : 'broken';", "\"pruned\"" },
        { "nobab", { "nobab", {} },
            page("<script>window.r = []; window.blockAdBlock = { onDetected() { r.push('detected'); return this; }, onNotDetected() { return this; } };"
                 "blockAdBlock.onDetected(() => r.push('detected')).onNotDetected(() => r.push('clean'));"
                 "if (typeof blockAdBlock.check === 'function') blockAdBlock.check();</script>"),
            "return window.r;", "[\"clean\"]" },
        { "nofab", { "nofab", {} },
            page("<script>window.r = []; window.fuckAdBlock = { onDetected(f) { f(); return this; }, onNotDetected() { return this; } };"
                 "fuckAdBlock.onDetected(() => r.push('detected')).onNotDetected(() => r.push('clean'));"
                 "if (typeof fuckAdBlock.check === 'function') fuckAdBlock.check();</script>"),
            "return window.r;", "[\"clean\"]" },
        { "popads-dummy", { "popads-dummy", {} },
            page("<script>window.PopAds = { open: 'popup' }; window.r = typeof window.PopAds.open;</script>"),
            "return window.r;", "\"undefined\"" },
        { "popads.net", { "popads.net", {} },
            page("<script>window.r = 'start'; try { const x = window._pop; window.r = 'ran'; } catch (e) { window.r = 'aborted'; }</script>"),
            "return window.r;", "\"aborted\"" },
        { "disable-newtab-links", { "disable-newtab-links", {} },
            page("<a id=\"a\" href=\"/ok.txt\" target=\"_blank\">x</a>"),
            "const click = new MouseEvent('click', { bubbles: true, cancelable: true });"
            "return document.getElementById('a').dispatchEvent(click) ? 'open' : 'stopped';", "\"stopped\"" },
        { "href-sanitizer", { "href-sanitizer", { "a[href*=\"/out?\"]", "?to" } },
            page("<a id=\"a\" href=\"/out?to=https%3A%2F%2Fnews.example%2Fstory\">story</a>"
                 "<a id=\"b\" href=\"/out?to=javascript%3Aalert(1)\">bad</a>"),
            "return [document.getElementById('a').getAttribute('href'), document.getElementById('b').getAttribute('href')];",
            "[\"https://news.example/story\",\"/out?to=javascript%3Aalert(1)\"]" },
        { "window-close-if", { "window-close-if", { "case" } },
            page("<script>window.closeCalls = 0;</script>"), "return window.closeCalls;", "1", true,
            "window.close = () => { window.closeCalls = (window.closeCalls || 0) + 1; };" },
        { "prevent-canvas", { "prevent-canvas", { "2d" } },
            page("<canvas id=\"c\"></canvas><script>const c = document.getElementById('c');"
                 "window.r = c.getContext('2d') === null;</script>"),
            "return window.r;", "true" },
        { "no-requestAnimationFrame-if", { "no-requestAnimationFrame-if", { "adFrame" } },
            page("<script>window.hits = []; requestAnimationFrame(function adFrame() { hits.push('ad'); });"
                 "requestAnimationFrame(function frame() { hits.push('ok'); });</script>"),
            "return window.hits;", "[\"ok\"]" },
        { "alert-buster", { "alert-buster", {} },
            page("<script>window.r = window.alert('x') === undefined && !String(window.alert).includes('[native code]');</script>"),
            "return window.r;", "true", false },
    };
}

// Both tests share one server, content manager, web view and window, made once for the suite. A
// case is set up by swapping the manager's user scripts and loading a new address, so a test has
// to clear the scripts left by the case before it.
class ScriptletsTest : public ::testing::Test {
protected:
    // A failure here would only skip the tests, so a missing display fails
    // each test in SetUp instead.
    static void SetUpTestSuite()
    {
        // Returning here leaves the four static pointers null. SetUp then fails before a test body
        // can use them, and TearDownTestSuite finds no window and frees nothing.
        if (!initDisplay())
            return;
        server = new LoopbackServer();
        // The reply for requests that must get through: the fetch and XHR rows expect "ok" from it
        // beside the refused request, which shows that unmatched traffic still works.
        server->serve("/ok.txt", "text/plain", "ok");
        // The page of the no-fetch-if row must see an empty text here. The body is not empty, so a
        // request that reached the server would give "tracked" and fail the comparison.
        server->serve("/ads-endpoint/track", "text/plain", "tracked");
        // Works the same way for the POST of the no-xhr-if row: the expected "200:" is a
        // successful status with no text, while a real answer would read "200:ad".
        server->serve("/adserver/x", "text/plain", "ad");
        // The root is an array, which the "[].ad" path in three rows addresses. One `ad` is true
        // and the other false, so the expected [{"id":1},{"id":2}] shows that the key is removed
        // whatever its value.
        server->serve("/list.json", "application/json", "[{\"id\":1,\"ad\":true},{\"id\":2,\"ad\":false}]");
        // Holds an `ad` key as well, but the json-prune-fetch-response row names list.json as the
        // address to match, so this reply must come back whole.
        server->serve("/other.json", "application/json", "{\"id\":3,\"ad\":1}");
        // The marker stands on the first #EXTINF line and not on the segment address below it. The
        // expected text has lost both lines, the marked one and "ad.ts", and keeps the header and
        // the "main.ts" pair.
        server->serve("/playlist.m3u8", "application/vnd.apple.mpegurl", "#EXTM3U\n#EXTINF:5,ad-segment\nad.ts\n#EXTINF:5,\nmain.ts\n");
        // The Content element lets the check tell a pruned feed from a ruined one: without Ad but
        // with Content it answers "pruned", and with neither it answers "broken".
        server->serve("/feed.xml", "application/xml", "<?xml version=\"1.0\"?><Feed><Ad id=\"1\"/><Content id=\"2\"/></Feed>");
        // The suite keeps its own reference to the manager beside the view's, because the tests go
        // on adding and removing scripts through this pointer. It is dropped in TearDownTestSuite.
        manager = webkit_user_content_manager_new();
        // A new widget starts with a floating reference; sinking it gives the suite a real one, so
        // the view does not depend on the window for its life. The content manager can be set only
        // at construction, which is why it is passed as a property here.
        view = WEBKIT_WEB_VIEW(g_object_ref_sink(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager, nullptr)));
        // WebKitGTK has WebRTC off by default. The nowebrtc row still brings a RTCPeerConnection
        // class of its own in its prelude, so its plain result does not rest on the platform's
        // implementation.
        webkit_settings_set_enable_webrtc(webkit_web_view_get_settings(view), TRUE);
        window = GTK_WINDOW(gtk_window_new());
        gtk_window_set_child(window, GTK_WIDGET(view));
        // The view has to be on screen, since WebKit holds back animation frames for a page that
        // is not visible, and the no-requestAnimationFrame-if row waits for one of its two
        // callbacks to run.
        gtk_window_present(window);
    }
    // A fatal failure in SetUp keeps the test body from running, so the null pointers of an
    // incomplete suite setup are never followed.
    void SetUp() override { ASSERT_TRUE(initDisplay()); }
    static void TearDownTestSuite()
    {
        // The window is the last of the four objects to be created, so a null one means the suite
        // setup returned early and there is nothing to release.
        if (!window)
            return;
        // Destroying the window drops its hold on the view. The suite's own references to the view
        // and the manager go next, and the server is deleted last, after the page that loads from
        // it.
        gtk_window_destroy(window);
        g_object_unref(view);
        g_object_unref(manager);
        delete server;
    }

    // Must be called after the old scripts are removed and before the library is added: scripts
    // injected at the same moment run in the order they were added, and the library has to find
    // the replaced platform API already in place.
    static void addPrelude(const ScriptletCase& item)
    {
        if (item.prelude.empty())
            return;
        // Document start puts it ahead of the page's own scripts. The two null lists set no limit
        // on the addresses it applies to.
        WebKitUserScript* script = webkit_user_script_new(item.prelude.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(manager, script);
        // The manager holds its own reference after the add, so the one from the constructor is
        // released here.
        webkit_user_script_unref(script);
    }

    // The check's result once it is the expected one, or its last when the
    // time is up. Scriptlets act on the page's schedule (its timers, animation
    // frames and mutations), which a loaded machine runs late; no state the
    // page passes through on the way equals the expected result. Once there,
    // it is read again after the page's own timers, so that nothing undoes
    // it (as JSON values: JavaScriptCore may list the keys of an object
    // parsed from JSON in another order the second time).
    static std::string settled(const ScriptletCase& item)
    {
        // Kept outside the lambda so that the last answer survives a timeout and appears in the
        // failure message of the caller's comparison.
        std::string result;
        bool reached = waitFor([&] {
            result = evaluate(view, item.check);
            if (result == item.expected)
                return true;
            // Spaces the reads out: at 20 ms apart, the 20 s limit allows about a thousand of them
            // at most.
            spin(std::chrono::milliseconds(20));
            return false;
        }, std::chrono::seconds(20));
        // The last wrong answer is returned as it is; the caller's EXPECT_EQ turns it into the
        // failure.
        if (!reached)
            return result;
        // Guards against a result that holds only for a moment, such as a hidden element shown
        // again or a blocked timer that fires late: the check runs once more after a 50 ms wait in
        // the page.
        std::string again = evaluate(view, settle + item.check);
        // Parsing without exceptions turns a malformed second answer into a discarded value, which
        // equals nothing, so that text is returned and fails the test. The first answer needs no
        // such care, having just matched the expected JSON. Objects compare by content, so
        // {"content":2,"ads":{"keep":1}} equals {"ads":{"keep":1},"content":2}, and returning the
        // first text keeps the caller's exact comparison true.
        return nlohmann::json::parse(again, nullptr, false) == nlohmann::json::parse(result) ? result : again;
    }

    // Plain pointers, freed by hand in TearDownTestSuite, so no GTK or WebKit object is released
    // by a static destructor at program exit.
    static inline LoopbackServer* server = nullptr;
    static inline WebKitUserContentManager* manager = nullptr;
    static inline WebKitWebView* view = nullptr;
    // Doubles as the sign that the suite setup ran to its end.
    static inline GtkWindow* window = nullptr;
};

// For each row: serve the page, clear the old scripts, add the prelude and then the library with
// that one call, load, and poll the check. The requests seen by the server and the names covered
// are looked at after the loop.
TEST_F(ScriptletsTest, EachScriptletTakesEffect)
{
    // A set, because several rows may test one scriptlet, as the two set-constant rows do; the
    // check at the end asks just whether a name occurs.
    std::set<std::string> tested;
    int number = 0;
    for (const ScriptletCase& item : cases()) {
        SCOPED_TRACE(item.label);
        tested.insert(item.call.name);
        // A new address for each row, from "/case-1.html" on, so no load can be answered with the
        // page of an earlier row.
        std::string path = "/case-" + std::to_string(++number) + ".html";
        server->serveHtml(path, item.html);
        // Scripts stay with the manager across loads. Without this, the scriptlets of earlier rows
        // would act on this page too, and a pass would not show which one did the work.
        webkit_user_content_manager_remove_all_scripts(manager);
        addPrelude(item);
        // The span covers the row's single call, so the rendered script carries the whole library
        // but invokes one scriptlet.
        std::string source = renderScriptletScript(scriptletLibrarySource(), std::span(&item.call, 1));
        // Document start is essential: many pages use the property, timer or function in question
        // in an inline script while they are being parsed, and a later injection would miss it.
        WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(manager, script);
        webkit_user_script_unref(script);
        // A failed load ends the whole test, since a check read from the previous page would mean
        // nothing. A wrong result below is a non-fatal failure, so the remaining rows still run.
        ASSERT_TRUE(loadAndWait(view, [&] { webkit_web_view_load_uri(view, (server->origin() + path).c_str()); }));
        EXPECT_EQ(settled(item), item.expected);
    }
    // The network never saw what the request scriptlets refused.
    EXPECT_FALSE(server->wasRequested("/ads-endpoint/track"));
    // The pages of the plain test do request both addresses from this same server, so these checks
    // depend on this test running first, as it does in definition order.
    EXPECT_FALSE(server->wasRequested("/adserver/x"));
    // Every scriptlet of the library has its case.
    for (std::string_view name : libraryScriptletNames())
        EXPECT_TRUE(tested.contains(std::string(name))) << name << " has no case";
}

// Loads the same pages and preludes without the library and demands a different answer, which
// shows that the expected results come from the scriptlets and not from the pages.
TEST_F(ScriptletsTest, PageWithoutTheScriptletIsUntouched)
{
    // The cases' pages behave differently without the library: the checks
    // above cannot pass by accident.
    int number = 0;
    for (const ScriptletCase& item : cases()) {
        SCOPED_TRACE(item.label);
        // Skipped rows do not advance the number, so "/plain-N.html" and "/case-N.html" may stand
        // for different rows.
        if (!item.plainDiffers)
            continue;
        // On the first pass this also removes the scriptlet that the last row of the other test
        // left in the shared manager.
        webkit_user_content_manager_remove_all_scripts(manager);
        // Still needed here: without the library, the window-close-if row must read 0 from its
        // counter, and the remove-cookie row must find both of its cookies.
        addPrelude(item);
        std::string path = "/plain-" + std::to_string(++number) + ".html";
        server->serveHtml(path, item.html);
        ASSERT_TRUE(loadAndWait(view, [&] { webkit_web_view_load_uri(view, (server->origin() + path).c_str()); }));
        // Read once after the pause instead of polled: waiting until the answer differs would
        // accept a page that differs briefly and then reaches the expected result by itself.
        EXPECT_NE(evaluate(view, settle + item.check), item.expected);
    }
}

} // namespace
} // namespace velmora::browser
