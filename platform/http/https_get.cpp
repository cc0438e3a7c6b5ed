/*
 * Performs one blocking HTTPS GET with libcurl and sorts the result into an outcome. httpsGet
 * checks the scheme, sets up an easy handle and drives it through a multi handle, while collect
 * gathers the body through a Sink that points into the reply. The outcome is then settled from the
 * abandon flag, the overflow flag and curl's code, in that order.
 */
#include "platform/http/https_get.h"

#include <curl/curl.h>

#include <mutex>
#include <strings.h>

namespace iplug {

namespace {

// The longest single wait in perform before it looks at the abandon flag again.
constexpr int kAbandonCheckMs = 50;

void initialiseCurlOnce()
{
    static std::once_flag once;
    // Concurrent first callers wait here until the initialisation has finished, so none creates a
    // handle before it.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Sink {
    std::string* body;
    size_t limit;
    bool overflowed = false;
};

size_t collect(char* data, size_t size, size_t count, void* user)
{
    auto* sink = static_cast<Sink*>(user);
    size_t n = size * count;
    // The body never grows past the limit, so this cannot wrap. With a limit of 4096 and 4000
    // bytes held, a block of 200 keeps 96 and ends the transfer; a block of exactly 96 still fits.
    size_t room = sink->limit - sink->body->size();
    if (n > room) {
        sink->body->append(data, room);
        sink->overflowed = true;
        return 0; // stops the transfer
    }
    sink->body->append(data, n);
    return n;
}

HttpsReply::Outcome outcomeOf(CURLcode code)
{
    using O = HttpsReply::Outcome;
    switch (code) {
    // Any HTTP status lands here, as configure does not make curl fail on error statuses: a 404 is
    // Complete with status 404.
    case CURLE_OK: return O::Complete;
    case CURLE_UNSUPPORTED_PROTOCOL: return O::Refused;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT: return O::NoConnection;
    case CURLE_OPERATION_TIMEDOUT: return O::TimedOut;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH: return O::TlsFailed;
    default: return O::Failed;
    }
}

void configure(CURL* easy, const HttpsOptions& options, Sink& sink, char* errorText)
{
    curl_easy_setopt(easy, CURLOPT_URL, options.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options.caFile.empty())
        curl_easy_setopt(easy, CURLOPT_CAINFO, options.caFile.c_str());
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, options.connectTimeoutMs);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, options.totalTimeoutMs);
    // No signals: time-outs must work on a helper thread inside a host.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
}

// The transfer runs through a multi handle so that an abandoned request
// stops within a poll interval instead of at the next time-out.
CURLcode perform(CURL* easy, const std::atomic<bool>* abandon, bool& abandoned)
{
    CURLM* multi = curl_multi_init();
    curl_multi_add_handle(multi, easy);
    CURLcode result = CURLE_FAILED_INIT;
    for (int running = 1; running;) {
        if (curl_multi_perform(multi, &running) != CURLM_OK)
            break;
        if (abandon && abandon->load()) {
            abandoned = true;
            break;
        }
        if (running)
            curl_multi_poll(multi, nullptr, 0, kAbandonCheckMs, nullptr);
    }
    int left = 0;
    // Read before the handle is removed, since removal drops its pending message. If the loop
    // broke off mid-transfer there is none, and the result stays CURLE_FAILED_INIT.
    while (CURLMsg* message = curl_multi_info_read(multi, &left))
        if (message->msg == CURLMSG_DONE)
            result = message->data.result;
    curl_multi_remove_handle(multi, easy);
    curl_multi_cleanup(multi);
    return result;
}

} // namespace

HttpsReply httpsGet(const HttpsOptions& options, const std::atomic<bool>* abandon)
{
    HttpsReply reply;
    if (strncasecmp(options.url.c_str(), "https://", 8) != 0) {
        reply.outcome = HttpsReply::Outcome::Refused;
        reply.error = "only https addresses are asked";
        return reply;
    }
    initialiseCurlOnce();
    CURL* easy = curl_easy_init();
    if (!easy) {
        reply.error = "no transfer handle";
        return reply;
    }
    Sink sink{&reply.body, options.maxReplyBytes};
    // Curl may write here until the handle is cleaned up, so the buffer must outlive it; an empty
    // one falls back to curl's general text below.
    char errorText[CURL_ERROR_SIZE] = "";
    configure(easy, options, sink, errorText);
    bool abandoned = false;
    CURLcode code = perform(easy, abandon, abandoned);
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &reply.status);
    curl_easy_cleanup(easy);

    // Both flags go before curl's code: a full sink makes curl report a write error, which
    // outcomeOf would call Failed.
    if (abandoned)
        reply.outcome = HttpsReply::Outcome::Abandoned;
    else if (sink.overflowed)
        reply.outcome = HttpsReply::Outcome::TooLarge;
    else
        reply.outcome = outcomeOf(code);
    reply.error = errorText[0] ? errorText : (code == CURLE_OK ? "" : curl_easy_strerror(code));
    return reply;
}

} // namespace iplug
