/*
 * Runs httpsGet on a worker thread and posts the reply to a queue, whose draining thread calls the
 * completion. Worker, posted closure and request share one state, whose closed flag both stops the
 * transfer and blocks a late delivery.
 */
#include "platform/http/https_request.h"

#include <chrono>

namespace iplug {

HttpsRequest::~HttpsRequest()
{
    abandon();
}

void HttpsRequest::start(HttpsOptions options, Completion done)
{
    abandon();
    auto shared = std::make_shared<Shared>();
    shared->done = std::move(done);
    current = shared;
    // Captures the queue itself, not this object, so the worker touches no member.
    worker = std::thread([&queue = queue, shared, options = std::move(options)] {
        HttpsReply reply = httpsGet(options, &shared->closed);
        if (shared->closed)
            return;
        // The closure owns what it needs: it may run after this object is gone.
        queue.post([shared, reply = std::move(reply)] {
            // The exchange lets one side win: after an abandon it yields true and the completion
            // is skipped.
            if (!shared->closed.exchange(true))
                shared->done(reply);
        });
    });
}

void HttpsRequest::abandon()
{
    if (current)
        current->closed = true;
    // The flag is set before joining, so the worker's transfer ends early instead of running to
    // its time-out.
    if (worker.joinable())
        worker.join();
    current.reset();
}

bool HttpsRequest::busy() const
{
    return current && !current->closed;
}

HttpsReply httpsGetWhilePumping(const HttpsOptions& options, const std::function<bool()>& pump)
{
    CompletionQueue replies;
    HttpsRequest request(replies);
    HttpsReply result;
    bool done = false;
    request.start(options, [&](const HttpsReply& reply) {
        result = reply;
        done = true;
    });
    while (!done) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        replies.drain();
        if (!done && pump && !pump()) {
            request.abandon();
            result.outcome = HttpsReply::Outcome::Abandoned;
            break;
        }
    }
    return result;
}

} // namespace iplug
