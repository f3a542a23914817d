#include "Velmora/Platform/Downloader.h"

#include "Velmora/Platform/ObjectRef.h"
#include "Velmora/Testing/LoopbackServer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <thread>

namespace velmora {
namespace {

using testing::Response;
using Kind = DownloadError::Kind;

const std::string list = "! Title: Test list\n||ads.example^\n##.banner\n";

class DownloaderTest : public ::testing::Test {
protected:
    DownloaderTest()
    {
        server.route("/list.txt", { 200, list, { { "Content-Type", "text/plain" } } });
        server.route("/missing.txt", { 404, "<html><body>Not here</body></html>", { { "Content-Type", "text/html" } } });
        server.route("/broken.txt", { 500, "||still.looks.like.a.list^\n" });
        server.route("/latin1.txt", { 200, "||caf\xe9.example^\n" });
        server.route("/moved.txt", { 302, "", { { "Location", "/list.txt" } } });
        server.route("/to-file.txt", { 302, "", { { "Location", "file:///etc/passwd" } } });
        server.route("/stall.txt", { 200, list, {}, 0 });
        server.route("/big.txt", { 200, std::string(4096, 'a') });
        server.route("/trickle.txt", Response::trickling(list + list, std::chrono::milliseconds(100)));
        // Hours of it.
        server.route("/endless.txt", Response::trickling(std::string(1 << 20, 'a'), std::chrono::milliseconds(20)));
    }
    testing::LoopbackServer server;
};

TEST_F(DownloaderTest, RepliesAndTheirOutcomes)
{
    // One row per reply. `body` is compared when `failure` is empty; otherwise the kind alone is
    // checked.
    struct Case {
        const char* path;
        std::optional<Kind> failure; // nothing: success with `body`
        std::string body;
    };
    const Case cases[] = {
        { "/list.txt", std::nullopt, list },
        { "/moved.txt", std::nullopt, list },                           // redirect followed
        { "/latin1.txt", std::nullopt, "||caf\xe9.example^\n" },         // bytes as sent; UTF-8 is the caller's check
        { "/missing.txt", Kind::httpStatus, "" },                        // an error page is not a list
        { "/broken.txt", Kind::httpStatus, "" },                         // even when its body looks like one
        { "/to-file.txt", Kind::transfer, "" },                          // no redirect into local files
        { "/big.txt", Kind::tooLarge, "" },
    };
    Downloader downloader({ std::chrono::seconds(5), 1024 });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        DownloadResult result = downloader.fetch(server.url(c.path));
        if (!c.failure) {
            // ASSERT rather than EXPECT: reading the value of a failed result would be undefined,
            // so the test must stop here.
            ASSERT_TRUE(result) << result.error().message;
            EXPECT_EQ(*result, c.body);
        } else {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().kind, *c.failure) << result.error().message;
        }
    }
    // The numeric status travels in the error beside the kind, so a caller can tell a 404 from a
    // 500.
    EXPECT_EQ(downloader.fetch(server.url("/missing.txt")).error().httpStatus, 404);
}

TEST_F(DownloaderTest, StalledOrTricklingTransfersAreAbandoned)
{
    // Stalled: nothing for the stall limit. Trickling: a byte every 100 ms
    // is progress, so only the limit on the whole download stops it. Each
    // case's other limit is far off, so a busy machine cannot mix them up.
    Downloader stalling({ std::chrono::seconds(2), 1 << 20, std::chrono::seconds(60) });
    Downloader downloader({ std::chrono::seconds(30), 1 << 20, std::chrono::seconds(3) });
    DownloadResult stalled = stalling.fetch(server.url("/stall.txt"));
    ASSERT_FALSE(stalled);
    EXPECT_EQ(stalled.error().kind, Kind::stalled);
    EXPECT_EQ(stalled.error().message, "the server sent nothing for 2 seconds");
    DownloadResult trickled = downloader.fetch(server.url("/trickle.txt"));
    ASSERT_FALSE(trickled);
    EXPECT_EQ(trickled.error().kind, Kind::timedOut);
    EXPECT_EQ(trickled.error().message, "the download took longer than 3 seconds");
    EXPECT_EQ(Downloader().options().totalTimeout, std::chrono::minutes(10));
}

// A transfer that would run for minutes (every limit far off) ends once its
// cancellable is cancelled from another thread, whether data trickles in or
// none comes; one cancelled before it starts asks nothing.
TEST_F(DownloaderTest, CancelledTransfersEndAtOnce)
{
    Downloader downloader({ std::chrono::seconds(600), 8u << 20, std::chrono::seconds(3600) });
    for (const char* path : { "/endless.txt", "/stall.txt" }) {
        SCOPED_TRACE(path);
        auto cancellable = ObjectRef<GCancellable>::adopt(g_cancellable_new());
        std::jthread canceller([&] {
            while (server.requests(path) == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            g_cancellable_cancel(cancellable.get());
        });
        DownloadResult result = downloader.fetch(server.url(path), cancellable.get());
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, Kind::cancelled);
        EXPECT_EQ(result.error().message, "the download was cancelled");
    }
    auto cancelled = ObjectRef<GCancellable>::adopt(g_cancellable_new());
    g_cancellable_cancel(cancelled.get());
    DownloadResult result = downloader.fetch(server.url("/list.txt"), cancelled.get());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, Kind::cancelled);
    EXPECT_EQ(server.requests("/list.txt"), 0);
    // Not cancelled: the cancellable changes nothing.
    auto uncancelled = ObjectRef<GCancellable>::adopt(g_cancellable_new());
    EXPECT_EQ(downloader.fetch(server.url("/list.txt"), uncancelled.get()).value_or(""), list);
}

TEST_F(DownloaderTest, InvalidAddressesFailWithoutARequest)
{
    Downloader downloader;
    // Each entry fails for its own reason: the empty text is refused before parsing, the third has
    // no scheme, ftp is a proper scheme but not one of the accepted three, and the last has no
    // host.
    for (const char* address : { "", "not an address", "easylist.to/easylist/easylist.txt", "ftp://127.0.0.1/list.txt",
             "javascript:alert(1)", "http://" }) {
        SCOPED_TRACE(address);
        EXPECT_FALSE(Downloader::isValidAddress(address));
        // fetch() repeats the validity check itself, so a caller who skips isValidAddress gets an
        // error instead of a transfer.
        DownloadResult result = downloader.fetch(address);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, Kind::invalidAddress);
    }
    EXPECT_EQ(server.totalRequests(), 0);
}

TEST(Downloader, FileAddressesAreRead)
{
    auto file = std::filesystem::path(::testing::TempDir()) / ("downloader-list-" + std::to_string(getpid()) + ".txt");
    std::ofstream(file) << list;
    Downloader downloader;
    DownloadResult result = downloader.fetch("file://" + file.string());
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(*result, list);
    // The address is well formed, and validation does not look at the disk, so the missing file
    // shows up as a transfer error.
    DownloadResult missing = downloader.fetch("file://" + file.string() + ".missing");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, Kind::transfer);
}

} // namespace
} // namespace velmora
