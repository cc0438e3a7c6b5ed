#pragma once

#include <atomic>
#include <cstddef>
#include <string>

namespace iplug {

struct HttpsOptions {
    std::string url;        // https:// only
    std::string caFile;     // empty: the system's certificate store
    long connectTimeoutMs = 5000;
    long totalTimeoutMs = 10000;
    size_t maxReplyBytes = 4096;
};

struct HttpsReply {
    enum class Outcome {
        Complete,     // the whole reply arrived (whatever its status)
        Refused,      // not an https address: nothing was sent
        NoConnection, // host unknown or connection refused
        TlsFailed,    // the server's certificate was not accepted
        TimedOut,     // connecting or reading took too long
        TooLarge,     // the reply passed maxReplyBytes; body holds the first part
        Abandoned,    // the caller gave up on it
        Failed,       // any other transfer error
    };
    Outcome outcome = Outcome::Failed;
    long status = 0;  // the HTTP status code, 0 when none arrived
    std::string body; // what arrived of the body, at most maxReplyBytes
    std::string error;

    bool complete() const { return outcome == Outcome::Complete; }
};

// One GET of a small reply, TLS verified, no redirect followed (a redirect
// is a complete reply with its 3xx status), no header of our own. Blocks
// until the reply is read, a time-out expires or `abandon` becomes true.
// Safe on any thread.
HttpsReply httpsGet(const HttpsOptions& options, const std::atomic<bool>* abandon = nullptr);

} // namespace iplug
