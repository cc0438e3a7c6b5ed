#include "platform/http/https_request.h"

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
    worker = std::thread([&queue = queue, shared, options = std::move(options)] {
        HttpsReply reply = httpsGet(options, &shared->closed);
        if (shared->closed)
            return;
        // The closure owns what it needs: it may run after this object is gone.
        queue.post([shared, reply = std::move(reply)] {
            if (!shared->closed.exchange(true))
                shared->done(reply);
        });
    });
}

void HttpsRequest::abandon()
{
    if (current)
        current->closed = true;
    if (worker.joinable())
        worker.join();
    current.reset();
}

bool HttpsRequest::busy() const
{
    return current && !current->closed;
}

} // namespace iplug
