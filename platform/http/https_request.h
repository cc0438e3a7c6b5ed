#pragma once

#include "platform/http/https_get.h"
#include "platform/services/completion_queue.h"

#include <functional>
#include <memory>
#include <thread>

namespace iplug {

// An HTTPS GET run on a helper thread, so the UI thread never waits on the
// network; its reply is handed to `done` on the thread that drains the
// queue. Abandoning it (or destroying it, as when the editor closes) stops
// the transfer and guarantees `done` never runs. The queue must outlive it.
class HttpsRequest {
public:
    using Completion = std::function<void(const HttpsReply&)>;

    explicit HttpsRequest(CompletionQueue& queue) : queue(queue) {}
    ~HttpsRequest();
    HttpsRequest(const HttpsRequest&) = delete;
    HttpsRequest& operator=(const HttpsRequest&) = delete;

    // Starts the request; an unfinished earlier one is abandoned first.
    void start(HttpsOptions options, Completion done);
    void abandon();
    // True from start until `done` has run or the request was abandoned.
    bool busy() const;

private:
    struct Shared {
        // Set once the reply was delivered or the request abandoned.
        std::atomic<bool> closed{false};
        Completion done;
    };

    CompletionQueue& queue;
    std::shared_ptr<Shared> current;
    std::thread worker;
};

// The request as a modal command makes it: the calling UI thread waits for
// the reply but keeps pumping its own events (about every 10 ms); when the
// pump returns false (the editor closes) the request is abandoned and the
// reply says so.
HttpsReply httpsGetWhilePumping(const HttpsOptions& options, const std::function<bool()>& pump);

} // namespace iplug
