/*
 * Checks OpenURL from two sides: the value it returns, and whether a fake xdg-open found first on
 * PATH was run and with which arguments. The fake has to exist before the call and outlive it.
 */
#include "platform/services/open_url.h"

#include "fake_program.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using iplug::UrlOpener;

TEST(OpenURL, PassesTheAddressAsOneArgumentWithoutAShell)
{
    FakeProgram opener("xdg-open", "exit 0");
    const std::string pwned = opener.folder() + "/pwned";
    const std::string url = "https://example.org/a b?x=1;touch " + pwned + "&y=$(touch " + pwned + ")";
    const std::string clean = "https://example.org/music/vst.html?x=1;y=$(touch%20" + pwned + ")`id`";

    EXPECT_TRUE(UrlOpener().OpenURL(clean.c_str()));
    // A single element equal to the whole address shows that nothing split or expanded it on the
    // way.
    EXPECT_EQ(opener.arguments(), std::vector<std::string>{clean});
    EXPECT_FALSE(std::filesystem::exists(pwned));
    EXPECT_FALSE(UrlOpener().OpenURL(url.c_str())) << "a blank is no part of an address";
}

TEST(OpenURL, OnlyWebAddressesGoOut)
{
    struct Case { const char* url; bool opened; };
    const Case cases[] = {
        {"http://example.org/", true},   {"https://example.org", true},  {"HTTP://EXAMPLE.ORG/", true},
        {"ftp://example.org/", false},   {"file:///etc/passwd", false},  {"javascript:alert(1)", false},
        {"https://", false},             {"http:///etc/passwd", false},  {"", false},
        {" https://example.org", false}, {"-https://example.org", false}, {"https://ex\nample.org", false},
        {"https://example.org/\x7f", false}, {"example.org", false},
    };
    for (const Case& c : cases) {
        // A new fake for each case, because ran() looks for a file in its folder and one address
        // that went out would count for the later ones too.
        FakeProgram opener("xdg-open", "exit 0");
        EXPECT_EQ(UrlOpener().OpenURL(c.url), c.opened) << c.url;
        EXPECT_EQ(opener.ran(), c.opened) << c.url;
    }
    EXPECT_FALSE(UrlOpener().OpenURL(nullptr));
}

TEST(OpenURL, ReportsTheOpenersFailure)
{
    // The opener does run here; its exit status of 4 alone makes the call fail.
    FakeProgram opener("xdg-open", "exit 4");
    EXPECT_FALSE(UrlOpener().OpenURL("https://example.org/"));
    EXPECT_TRUE(opener.ran());
    EXPECT_FALSE(UrlOpener("morvax-no-such-opener").OpenURL("https://example.org/")) << "opener missing";
}

TEST(OpenURL, AnOpenerThatKeepsRunningDoesNotHang)
{
    // exec puts sleep in the shell's place, so the started process itself outlasts the limit of
    // 200, which still counts as opened.
    FakeProgram opener("xdg-open", "exec sleep 5");
    int pumped = 0;
    EXPECT_TRUE(UrlOpener("xdg-open", 200).OpenURL("https://example.org/", [&] { return ++pumped > 0; }));
    EXPECT_GT(pumped, 0) << "the caller's events are pumped while it waits";
}

} // namespace
