/*
 * Runs the HTTPS client against a TLS server on the loopback interface and checks how different
 * endings of a request are reported. The fixture starts one server for the suite and shares its
 * folder and port through static members; options() turns them into a request, and a test changes
 * just the fields it is about. The server's record of requested paths grows from test to test, so
 * SetUp notes its size and hits() returns what was added since. The earlier tests call httpsGet
 * directly, the later ones go through HttpsRequest with a CompletionQueue, or through
 * httpsGetWhilePumping.
 */
#include "platform/http/https_get.h"
#include "platform/http/https_request.h"

#include "support/loopback_tls.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using iplug::HttpsOptions;
using iplug::HttpsReply;
using Outcome = HttpsReply::Outcome;

// The loopback server, started once for the suite.
class LoopbackTls : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server = new LoopbackTlsServer;
        std::string reason;
        // A failed ASSERT returns from here, leaving folder and port empty. The server pointer is
        // already set by then, so the teardown still stops and deletes it.
        ASSERT_TRUE(server->start(MORVAX_TLS_SERVER, reason)) << reason;
        folder = server->folder();
        port = server->port();
    }
    static void TearDownTestSuite()
    {
        if (server)
            server->stop();
        delete server;
        server = nullptr;
    }

    // Trusts the suite's own authority through ca.pem and bounds the wait at 3 seconds, so a hung
    // reply fails a test instead of blocking the run.
    static HttpsOptions options(const std::string& path, const std::string& host = "127.0.0.1")
    {
        HttpsOptions o;
        o.url = "https://" + host + ":" + port + path;
        o.caFile = folder + "/ca.pem";
        o.connectTimeoutMs = 3000;
        o.totalTimeoutMs = 3000;
        return o;
    }
    void SetUp() override { hitsBefore = readWholeFile(folder + "/hits").size(); }
    // The paths the server was asked for since this test began.
    std::string hits() const { return readWholeFile(folder + "/hits").substr(hitsBefore); }

    // A byte offset into the hits file, valid as long as that file only grows; substr would throw
    // if it became shorter.
    size_t hitsBefore = 0;

    static inline std::string folder, port;
    static inline LoopbackTlsServer* server = nullptr;
};

TEST_F(LoopbackTls, ReadsAVersionReplyWithItsStatus)
{
    // Asks by address and by name, since the connection has to be accepted under either form of
    // the host.
    for (const char* host : {"127.0.0.1", "localhost"}) {
        HttpsReply reply = iplug::httpsGet(options("/music/version/?file=morvax", host));
        EXPECT_EQ(reply.outcome, Outcome::Complete) << host << ": " << reply.error;
        EXPECT_EQ(reply.status, 200) << host;
        EXPECT_EQ(reply.body, "1012\n") << host;
    }
}

TEST_F(LoopbackTls, AServerErrorIsACompleteReplyWithItsStatusAndPage)
{
    HttpsReply reply = iplug::httpsGet(options("/busy"));
    // Complete speaks of the transfer, not of the answer: a 503 still counts, and callers must
    // look at the status themselves.
    EXPECT_EQ(reply.outcome, Outcome::Complete) << reply.error;
    EXPECT_EQ(reply.status, 503);
    EXPECT_EQ(reply.body, "<html><body>Service Unavailable</body></html>");
}

TEST_F(LoopbackTls, TimeOutEndsASilentOrStalledReply)
{
    HttpsOptions silent = options("/slow");
    // Shortens the 3000 ms from options() to keep the test quick. Here nothing arrives, so the
    // body stays empty; the stalled case below gets its status and two bytes first.
    silent.totalTimeoutMs = 500;
    HttpsReply reply = iplug::httpsGet(silent);
    EXPECT_EQ(reply.outcome, Outcome::TimedOut);
    EXPECT_EQ(reply.body, "");

    HttpsOptions stalled = options("/stall");
    stalled.totalTimeoutMs = 500;
    reply = iplug::httpsGet(stalled);
    EXPECT_EQ(reply.outcome, Outcome::TimedOut);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "10") << "what arrived before the time-out is kept";
}

TEST_F(LoopbackTls, AnOversizedReplyIsCutAtTheCap)
{
    HttpsOptions big = options("/big");
    big.maxReplyBytes = 4096;
    HttpsReply reply = iplug::httpsGet(big);
    EXPECT_EQ(reply.outcome, Outcome::TooLarge);
    // The body holds exactly the 4096 bytes allowed: the part below the cap is kept and nothing
    // beyond it is added.
    EXPECT_EQ(reply.body, std::string(4096, '1'));
}

TEST_F(LoopbackTls, ARedirectIsReportedNotFollowed)
{
    HttpsReply reply = iplug::httpsGet(options("/redirect"));
    EXPECT_EQ(reply.outcome, Outcome::Complete) << reply.error;
    EXPECT_EQ(reply.status, 302);
    EXPECT_EQ(reply.body, "");
    EXPECT_EQ(hits(), "/redirect\n") << "the target was never asked";
}

TEST_F(LoopbackTls, ACertificateFromAnotherAuthorityIsRefused)
{
    HttpsOptions wrong = options("/music/version/?file=morvax");
    // Swaps in an authority that did not issue the server's certificate. The handshake fails
    // before any request is written, which is why the hits stay empty.
    wrong.caFile = folder + "/other.pem";
    HttpsReply reply = iplug::httpsGet(wrong);
    EXPECT_EQ(reply.outcome, Outcome::TlsFailed) << reply.error;
    EXPECT_EQ(reply.body, "");
    EXPECT_EQ(hits(), "") << "no request was sent over the untrusted connection";
}

TEST_F(LoopbackTls, OnlyHttpsAddressesAreAsked)
{
    // The upper-case entry makes sure the scheme check does not depend on letter case. Status 0
    // means that no reply was read.
    for (std::string scheme : {"http://", "ftp://", "HTTP://", "file://"}) {
        HttpsOptions plain = options("/music/version/?file=morvax");
        plain.url = scheme + "127.0.0.1:" + port + "/music/version/?file=morvax";
        HttpsReply reply = iplug::httpsGet(plain);
        EXPECT_EQ(reply.outcome, Outcome::Refused) << scheme;
        EXPECT_EQ(reply.status, 0) << scheme;
    }
    EXPECT_EQ(hits(), "");
}

TEST_F(LoopbackTls, AClosedPortIsNoConnection)
{
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in the zeroed address is 0, so the system picks a free one and getsockname reads
    // back which. Binding without listen() and then closing leaves a port number that refuses
    // connections.
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    close(s); // nobody listens there now
    HttpsOptions closed = options("/");
    closed.url = "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
    EXPECT_EQ(iplug::httpsGet(closed).outcome, Outcome::NoConnection);
}

// The UI thread's side: the reply arrives through the queue it drains.
TEST_F(LoopbackTls, ARequestDeliversItsReplyOnTheDrainingThread)
{
    // Declared before the request so that it is destroyed after it; the request refers to the
    // queue it was given.
    iplug::CompletionQueue queue;
    iplug::HttpsRequest request(queue);
    int calls = 0;
    std::thread::id deliveredOn;
    request.start(options("/music/version/?file=morvax"), [&](const HttpsReply& reply) {
        ++calls;
        deliveredOn = std::this_thread::get_id();
        EXPECT_EQ(reply.body, "1012\n");
    });
    // The reply may already be waiting in the queue, but nothing has drained it yet, so the
    // request has to count as busy either way.
    EXPECT_TRUE(request.busy());
    // At most 500 rounds of 10 ms, about 5 seconds, which is longer than the request's own
    // 3-second limit, so a time-out would also be delivered within the loop.
    for (int i = 0; i < 500 && calls == 0; ++i) {
        queue.drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(deliveredOn, std::this_thread::get_id());
    EXPECT_FALSE(request.busy());
    // Nothing is left over: one request puts one delivery in the queue.
    EXPECT_EQ(queue.drain(), 0);
}

TEST_F(LoopbackTls, AnAbandonedRequestNeverDelivers)
{
    iplug::CompletionQueue queue;
    int calls = 0;
    {
        iplug::HttpsRequest request(queue);
        request.start(options("/slow"), [&](const HttpsReply&) { ++calls; });
        // Leaving the scope abandons it, as closing the editor does.
    }
    EXPECT_EQ(queue.drain(), 0);

    iplug::HttpsRequest request(queue);
    request.start(options("/music/version/?file=morvax"), [&](const HttpsReply&) { ++calls; });
    // Waits by looking at the queue without draining it, so that the reply is queued but not yet
    // delivered when abandon() is called.
    for (int i = 0; i < 500 && queue.empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    request.abandon(); // the reply is already queued: it must not run either
    EXPECT_FALSE(request.busy());
    // The count returned here is not checked, because what matters is that neither callback ran.
    queue.drain();
    EXPECT_EQ(calls, 0);
}

TEST_F(LoopbackTls, AModalRequestPumpsUntilItsReplyOrUntilToldToStop)
{
    int pumped = 0;
    HttpsOptions stalled = options("/stall");
    stalled.totalTimeoutMs = 500;
    // The pump returns true to go on waiting. This one counts its calls and is always true, so the
    // 500 ms limit ends the request, with the partial body kept as in httpsGet.
    HttpsReply reply = iplug::httpsGetWhilePumping(stalled, [&] { return ++pumped > 0; });
    EXPECT_EQ(reply.outcome, Outcome::TimedOut);
    EXPECT_EQ(reply.body, "10");
    EXPECT_GT(pumped, 0);

    // An empty pump function is accepted and the call simply waits for the reply.
    reply = iplug::httpsGetWhilePumping(options("/music/version/?file=morvax"), {});
    EXPECT_EQ(reply.body, "1012\n");

    // Returning false gives up the wait, and the outcome is Abandoned rather than TimedOut.
    reply = iplug::httpsGetWhilePumping(options("/slow"), [] { return false; });
    EXPECT_EQ(reply.outcome, Outcome::Abandoned);
}

} // namespace
