// The online version check: one HTTPS GET of the version code, judged and
// told to the user in the open editor's message boxes.
#include "update/http.h"

#include "core/synth.h"
#include "platform/graphics/igraphics.h"
#include "platform/http/https_request.h"

#include <cctype>
#include <climits>
#include <algorithm>

#ifndef MORVAX_UPDATE_HOST
#define MORVAX_UPDATE_HOST "www.brasswickmusic.invalid"
#endif
#ifndef MORVAX_WEB_DOMAIN
#define MORVAX_WEB_DOMAIN "brasswickmusic.invalid"
#endif

using iplug::HttpsOptions;
using iplug::HttpsReply;
using iplug::igraphics::IGraphics;

namespace {

const char* const kVersionPath = "/music/version/?file=morvax";
const char* const kCaption = "Check Online for Update";

} // namespace

namespace Update {

namespace {

// One instance serves the whole process: setServerForTesting writes it, serverAuthority and
// fetchVersion read it. With its defaults, the build's host and time limit apply.
struct TestServer {
    std::string host;
    int port = 0;
    std::string caFile;
    long totalTimeoutMs = 0;
} testServer;

std::string serverAuthority()
{
    if (testServer.host.empty())
        return serverHost();
    // Only a positive port is written out: "localhost" with 8443 gives "localhost:8443", while 0
    // leaves the bare host and so the standard HTTPS port.
    std::string authority = testServer.host;
    if (testServer.port > 0)
        authority.append(1, ':').append(std::to_string(testServer.port));
    return authority;
}

} // namespace

const char* serverHost()
{
    return MORVAX_UPDATE_HOST;
}

const char* webDomain()
{
    return MORVAX_WEB_DOMAIN;
}

std::string serverAddress()
{
    return "https://" + serverAuthority();
}

std::string homePage()
{
    return serverAddress() + "/";
}

std::string downloadPage()
{
    return serverAddress() + "/music/vst.html";
}

void setServerForTesting(const std::string& host, int port, const std::string& caFile, long totalTimeoutMs)
{
    testServer = {host, port, caFile, totalTimeoutMs};
}

int versionCode(const std::string& reply)
{
    size_t i = 0;
    // The cast is needed because isspace and isdigit are undefined for negative char values other
    // than EOF.
    while (i < reply.size() && std::isspace(static_cast<unsigned char>(reply[i])))
        ++i;
    bool negative = false;
    if (i < reply.size() && (reply[i] == '+' || reply[i] == '-'))
        negative = reply[i++] == '-';
    // The cap is one above INT_MAX, so an overflow stays recognisable and the next code * 10 + 9
    // still fits a long long: "99999999999" stops at 2147483648 and is returned as INT_MAX.
    long long code = 0;
    for (; i < reply.size() && std::isdigit(static_cast<unsigned char>(reply[i])); ++i)
        code = std::min<long long>(code * 10 + (reply[i] - '0'), 1LL + INT_MAX);
    if (negative)
        return code > INT_MAX ? INT_MIN : int(-code);
    return code > INT_MAX ? INT_MAX : int(code);
}

std::string versionText(int code)
{
    const std::string digits = std::to_string(code);
    if (digits.size() < 4)
        return digits;
    // The patch is everything from the third digit on, so it can grow: 10123 gives 1.0.123. In
    // 1001 the third digit is 0 and is skipped, which gives 1.0.1.
    const std::string patch = digits[2] == '0' ? digits.substr(3) : digits.substr(2);
    std::string text;
    text.append(1, digits[0]).append(1, '.').append(1, digits[1]).append(1, '.').append(patch);
    return text;
}

} // namespace Update

namespace {

// Reads the reply with the open editor as the only thing the wait serves:
// should the editor close meanwhile, the request is abandoned.
HttpsReply fetchVersion(const Synth& plug, const IGraphics& ui)
{
    HttpsOptions options;
    options.url = Update::serverAddress() + kVersionPath;
    options.caFile = Update::testServer.caFile;
    options.connectTimeoutMs = Update::kConnectTimeoutMs;
    options.totalTimeoutMs = Update::testServer.totalTimeoutMs > 0 ? Update::testServer.totalTimeoutMs
                                                                   : Update::kTotalTimeoutMs;
    options.maxReplyBytes = Update::kMaxReplyBytes;
    // The pointer comparison must come first: once the plug holds another editor or none, the test
    // fails without calling into ui.
    return iplug::httpsGetWhilePumping(options, [&] { return plug.editor() == &ui && ui.WindowIsOpen(); });
}

std::string newVersionQuestion(int code)
{
    return std::string("A new version of ") + "Morvax" + " is available.\n\n" + "\tYour version: \t" +
           Update::kOwnVersion + "\n" + "\tNew version: \t" + Update::versionText(code) + "\n" +
           "\nDo you want to go to " + Update::serverAddress() + " to get the new version?";
}

// Judges a 200 reply's body: false for an HTML page (the invalid call is
// told), true when the code was judged and told.
bool judge(IGraphics& ui, const std::string& body)
{
    // A version code has no '<' in it, so a single one marks a page sent with status 200 instead
    // of the code.
    if (body.find('<') != std::string::npos) {
        ui.ShowMessageBox(("Invalid call to " + std::string(Update::webDomain()) + ".").c_str(), kCaption,
                          IGraphics::kMB_OK);
        return false;
    }
    const int code = Update::versionCode(body);
    if (code < Update::kFirstNewerCode) {
        ui.ShowMessageBox("Your version is up to date.", kCaption, IGraphics::kMB_OK);
        return true;
    }
    const std::string caption = std::string("New Version of ") + "Morvax" + " Detected";
    // Only a Yes opens the page: a box that failed answers neither.
    if (ui.ShowMessageBox(newVersionQuestion(code).c_str(), caption.c_str(), IGraphics::kMB_YESNO) == IGraphics::kYES)
        ui.OpenURL(Update::downloadPage().c_str());
    return true;
}

} // namespace

// Returns 0 when a complete reply was judged, -2 after an exception, -3 for an HTML page and -5
// for a cut-off or oversized reply. -1 comes back silently when no editor is open or it closes
// during the wait, but after the error box when the status is not 200 or the body is empty.
int Synth::checkVersionAgainstWeb()
{
    auto* ui = dynamic_cast<IGraphics*>(editor());
    if (!ui || !ui->WindowIsOpen())
        return -1;
    int status = -1;
    try {
        const HttpsReply reply = fetchVersion(*this, *ui);
        if (reply.outcome == HttpsReply::Outcome::Abandoned)
            return -1; // the editor closed: nobody to tell
        const bool ok = reply.status == 200;
        if (ok && !reply.body.empty() && reply.outcome != HttpsReply::Outcome::TooLarge) {
            // An incomplete body is still judged; the -5 then leads on to the error box below.
            status = reply.complete() ? 0 : -5;
            if (!judge(*ui, reply.body))
                return -3;
        } else if (ok && reply.outcome == HttpsReply::Outcome::TooLarge) {
            status = -5; // no version code is this long
        }
        if (status == 0)
            return 0;
    } catch (...) {
        status = -2;
    }
    ui->ShowMessageBox(("An error occurred while contacting " + std::string(Update::webDomain()) + ".").c_str(),
                       kCaption, IGraphics::kMB_OK);
    return status;
}
