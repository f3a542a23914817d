/*
 * Tests the site switch against an in-memory store: first how addresses become sites, then one
 * sequence of switching off and on in which each step relies on the list left by the one before.
 */
#include "Velmora/Browser/Host/SiteBlocking.h"

#include "Velmora/Platform/AllowList.h"

#include <gtest/gtest.h>

namespace velmora::browser {
namespace {

TEST(SiteBlocking, SiteOfAnAddress)
{
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        { "https://www.Example.org/page?q=1", "example.org" },
        { "http://news.example.org:8080/", "news.example.org" },
        { "https://www.org/", "www.org" }, // "www." is the whole name here
        { "http://127.0.0.1:4000/x", "127.0.0.1" },
        { "about:blank", std::nullopt },
        { "file:///home/user/page.html", std::nullopt },
        { "https://", std::nullopt },
    };
    for (const auto& [address, site] : cases) {
        SCOPED_TRACE(address);
        EXPECT_EQ(siteOfAddress(address), site);
    }
}

TEST(SiteBlocking, SwitchAddsAndRemovesTheSite)
{
    auto defaults = std::make_unique<MemoryUserDefaults>();
    const std::string page = "https://www.example.org/article";
    EXPECT_FALSE(blockingIsOff(*defaults, page));
    EXPECT_TRUE(setBlockingOff(*defaults, page, true));
    EXPECT_EQ(AllowList(*defaults).hosts(), std::vector<std::string> { "example.org" });
    EXPECT_TRUE(blockingIsOff(*defaults, page));
    EXPECT_TRUE(blockingIsOff(*defaults, "https://shop.example.org/"));
    EXPECT_FALSE(setBlockingOff(*defaults, page, true)); // already off
    // Turning it on again removes whatever allowed host covers the page.
    AllowList(*defaults).add({ "www.example.org" });
    EXPECT_TRUE(setBlockingOff(*defaults, page, false));
    EXPECT_TRUE(AllowList(*defaults).hosts().empty());
    EXPECT_FALSE(blockingIsOff(*defaults, page));
    EXPECT_FALSE(setBlockingOff(*defaults, "about:blank", true));
}

} // namespace
} // namespace velmora::browser
