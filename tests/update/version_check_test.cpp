/*
 * Runs the editor's update check against a TLS server on the loopback address and judges it by its
 * return value, the message boxes shown and the pages opened. A test writes the reply with
 * serve(), calls checkVersionAgainstWeb(), then reads boxes and urls, which the scripted editor
 * fixture fills. One server lasts for the whole suite, so the reply file is removed after each
 * test and requests are counted from a mark taken at its start. The parsing of the version code is
 * tested by itself at the end, without editor or server.
 */
#include "update/http.h"

#include "support/loopback_tls.h"
#include "support/scripted_editor.h"

#include <fstream>
#include <stdexcept>

using iplug::igraphics::IGraphics;

namespace {

const char* const kCaption = "Check Online for Update";

std::string errorText()
{
    return std::string("An error occurred while contacting ") + Update::webDomain() + ".";
}

class VersionCheck : public ScriptedEditorTest {
protected:
    static void SetUpTestSuite() { startSuiteServer(server, MORVAX_TLS_SERVER); }
    static void TearDownTestSuite() { stopSuiteServer(server); }
    void SetUp() override
    {
        ScriptedEditorTest::SetUp();
        Update::setServerForTesting("127.0.0.1", std::stoi(server->port()), server->caFile(), 1500);
        // The server's record of hits runs on through the suite; its length now is where this
        // test's part begins.
        hitsBefore = server->hits().size();
    }
    void TearDown() override
    {
        std::remove(answerFile().c_str());
        // An empty host gives back the build's own server. The setting is global and would
        // otherwise outlast the test.
        Update::setServerForTesting("", 0, "");
        ScriptedEditorTest::TearDown();
    }
    static std::string answerFile() { return server->folder() + "/answer"; }
    // The version endpoint's next replies.
    static void serve(int status, const std::string& body, const char* how = "whole")
    {
        // The first line holds the status and the manner of sending, the rest is the body:
        // serve(200, "1012") writes "200 whole", a line break and "1012". The temporary stream
        // closes at the end of the statement, so the file is complete before a request is made.
        std::ofstream(answerFile(), std::ios::binary) << status << ' ' << how << '\n' << body;
    }
    int requests() const
    {
        // A request adds one line to the record, so the line breaks after the mark give the count.
        const std::string hits = server->hits().substr(hitsBefore);
        return int(std::count(hits.begin(), hits.end(), '\n'));
    }
    std::string downloadPage() const { return "https://127.0.0.1:" + server->port() + "/music/vst.html"; }

    size_t hitsBefore = 0;
    static inline LoopbackTlsServer* server = nullptr;
};

TEST_F(VersionCheck, NewerCodesAreShownAsTheirVersionFromTheParsedDigits)
{
    struct Case {
        const char* reply;
        const char* shown;
    };
    // The version is read off the decimal digits of the parsed number: first digit, second digit,
    // then the rest as a number. So 1012 gives 1, 0 and 12, and 01104 loses its zero before it is
    // split. The longest reply saturates at 2147483647, which splits into 2, 1 and 47483647.
    for (const Case& c : {Case{"1001", "1.0.1"}, {"1012", "1.0.12"}, {"1104", "1.1.4"}, {"1100", "1.1.0"},
                          {"2000", "2.0.0"}, {"1012\n", "1.0.12"}, {" +1012 and more", "1.0.12"},
                          {"01104", "1.1.4"}, {"99999999999999", "2.1.47483647"}}) {
        SCOPED_TRACE(testing::Message() << "reply \"" << c.reply << '"');
        boxes.clear();
        serve(200, c.reply);
        EXPECT_EQ(plug->checkVersionAgainstWeb(), 0);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].type, IGraphics::kMB_YESNO);
        EXPECT_EQ(boxes[0].caption, "New Version of Morvax Detected");
        EXPECT_EQ(boxes[0].text, std::string("A new version of Morvax is available.\n\n\tYour version: \t1.0.0\n"
                                             "\tNew version: \t") +
                                     c.shown + "\n\nDo you want to go to https://127.0.0.1:" + server->port() +
                                     " to get the new version?");
    }
    EXPECT_TRUE(urls.empty()) << "no Yes, no page";
}

TEST_F(VersionCheck, OnlyYesOpensTheDownloadPageOverHttps)
{
    struct Case {
        int answer;
        bool opens;
    };
    // The answers 0 and kOK stand beside kNO to show that the page opens on kYES itself, not on
    // whatever closes the box.
    for (const Case& c : {Case{IGraphics::kYES, true}, {IGraphics::kNO, false}, {0, false}, {IGraphics::kOK, false}}) {
        SCOPED_TRACE(testing::Message() << "answer " << c.answer);
        urls.clear();
        serve(200, "1001");
        answer(c.answer);
        EXPECT_EQ(plug->checkVersionAgainstWeb(), 0);
        EXPECT_EQ(urls, c.opens ? std::vector<std::string>{downloadPage()} : std::vector<std::string>{});
    }
}

TEST_F(VersionCheck, OlderOrNoCodeIsUpToDate)
{
    // 1000 is the running version, 1.0.0, so an equal code is not an update. Letters parse to 0
    // and fall below it like the negative number.
    for (const char* reply : {"1000", "999", "letters only", "-5000", "0"}) {
        SCOPED_TRACE(testing::Message() << "reply \"" << reply << '"');
        boxes.clear();
        serve(200, reply);
        EXPECT_EQ(plug->checkVersionAgainstWeb(), 0);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "Your version is up to date.");
        EXPECT_EQ(boxes[0].caption, kCaption);
        EXPECT_EQ(boxes[0].type, IGraphics::kMB_OK);
    }
}

TEST_F(VersionCheck, AnHtmlPageIsAnInvalidCallAndNothingElse)
{
    // The page must be caught before its number is read: it starts with no digit, so it would
    // parse to 0 and pass as up to date.
    serve(200, "<html><body>1012</body></html>");
    EXPECT_EQ(plug->checkVersionAgainstWeb(), -3);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, std::string("Invalid call to ") + Update::webDomain() + ".");
    EXPECT_EQ(boxes[0].caption, kCaption);
}

TEST_F(VersionCheck, FailuresShowOnlyTheErrorBox)
{
    struct Case {
        const char* what;
        int status;
        const char* how;
        std::string body;
        int result;
    };
    // The 503 and the silent reply carry 1012, a newer code, so an offer of a new version would
    // show that the body had been judged in spite of the failure. The overlong reply has a result
    // of its own, -5, but the same box.
    const Case cases[] = {
        {"a busy server's page without a tag is not judged", 503, "whole", "1012", -1},
        {"a 404", 404, "whole", "", -1},
        {"an empty 200", 200, "whole", "", -1},
        {"silence past the time-out", 200, "silent", "1012", -1},
        {"a reply too long for a version code", 200, "whole", std::string(5000, '1'), -5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        serve(c.status, c.body, c.how);
        EXPECT_EQ(plug->checkVersionAgainstWeb(), c.result);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, errorText());
        EXPECT_EQ(boxes[0].caption, kCaption);
        EXPECT_EQ(boxes[0].type, IGraphics::kMB_OK);
    }
    EXPECT_TRUE(urls.empty());
}

TEST_F(VersionCheck, AReplyCutShortIsJudgedThenReportedAsAnError)
{
    // The two digits that arrive are judged as code 10, below 1000, which brings the first box;
    // the missing end of the reply then brings the second and the result -5.
    serve(200, "10", "stall");
    EXPECT_EQ(plug->checkVersionAgainstWeb(), -5);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "Your version is up to date.");
    EXPECT_EQ(boxes[1].text, errorText());
}

TEST_F(VersionCheck, AnExceptionWhileJudgingEndsInTheErrorBox)
{
    bool thrown = false;
    // Replaces the fixture's presenter. The up-to-date box is the first call and throws; the flag
    // lets the second call, the error box, through to be recorded.
    plug->GetUI()->setMessageBoxPresenter([&](const char* text, const char*, int) {
        if (!thrown) {
            thrown = true;
            throw std::runtime_error("the box failed");
        }
        boxes.push_back({text, "", 0});
        return int(IGraphics::kOK);
    });
    serve(200, "1000");
    EXPECT_EQ(plug->checkVersionAgainstWeb(), -2);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, errorText());
}

TEST_F(VersionCheck, AnUnreachableServerShowsOnlyTheErrorBox)
{
    Update::setServerForTesting("127.0.0.1", 1, server->caFile(), 1500);
    EXPECT_EQ(plug->checkVersionAgainstWeb(), -1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, errorText());
}

TEST_F(VersionCheck, TheBuildsServerIsUnderTheReservedDomainAndReachesNobody)
{
    // Undoes the override made in SetUp, so that the names built in are the ones examined. The
    // .invalid domain is reserved and never resolves, so the check ends like any failed contact.
    Update::setServerForTesting("", 0, "");
    EXPECT_EQ(std::string(Update::serverHost()).ends_with(".invalid"), true) << Update::serverHost();
    EXPECT_EQ(std::string(Update::webDomain()).ends_with(".invalid"), true) << Update::webDomain();
    EXPECT_EQ(Update::homePage(), std::string("https://") + Update::serverHost() + "/");
    EXPECT_EQ(plug->checkVersionAgainstWeb(), -1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, errorText());
}

TEST_F(VersionCheck, TheMenuCommandAsksTheServerOnce)
{
    serve(200, "1000");
    run(File::CmdCheckForUpdate);
    EXPECT_EQ(requests(), 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Your version is up to date.");
}

TEST_F(VersionCheck, WithTheEditorClosedNothingIsAskedOrShown)
{
    close();
    // The waiting reply is a newer code, so a check that went ahead would show both as a request
    // and as a box.
    serve(200, "1001");
    EXPECT_EQ(plug->checkVersionAgainstWeb(), -1);
    EXPECT_EQ(requests(), 0);
    EXPECT_TRUE(boxes.empty());
}

TEST(VersionCode, ReadsTheLeadingNumberAndSaturates)
{
    struct Case {
        const char* reply;
        int code;
    };
    // Leading blanks and one sign are accepted, then digits up to the first other character; "- 5"
    // gives 0 because a blank follows the sign. 2147483648 is one past the largest int and is held
    // at it. The smallest int is written as a subtraction because 2147483648 does not fit an int
    // before the minus is applied.
    for (const Case& c : {Case{"1012\n", 1012}, {"  \t-17x", -17}, {"+5", 5}, {"", 0}, {"abc", 0}, {"- 5", 0},
                          {"2147483647", 2147483647}, {"2147483648", 2147483647}, {"-2147483648", -2147483647 - 1},
                          {"-99999999999999999999", -2147483647 - 1}}) {
        EXPECT_EQ(Update::versionCode(c.reply), c.code) << '"' << c.reply << '"';
    }
}

} // namespace
