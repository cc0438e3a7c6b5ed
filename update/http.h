#pragma once

// The online version check's settings and its reading of the server's
// reply; Synth::checkVersionAgainstWeb asks and shows the outcome.

#include <string>

namespace Update {

// The build's settings: the update server's host name and the web domain
// the messages name (both under .invalid unless the build sets them).
const char* serverHost();
const char* webDomain();
// The server's address as a link: "https://" and the host (with the tests'
// port when one is set).
std::string serverAddress();
// The vendor's home page and download page on the update server.
std::string homePage();
std::string downloadPage();

// The program's own version and the first code that is newer.
inline constexpr const char* kOwnVersion = "1.0.0";
inline constexpr int kFirstNewerCode = 1001;
// The exchange is bounded by these, and the reply by this many bytes.
inline constexpr long kConnectTimeoutMs = 3000;
inline constexpr long kTotalTimeoutMs = 5000;
inline constexpr size_t kMaxReplyBytes = 4096;

// The reply's leading decimal number (white space skipped, an optional
// sign), saturated to the int range; 0 without digits.
int versionCode(const std::string& reply);
// A code of four or more digits shown as a version: 1012 is 1.0.12, 1104
// is 1.1.4 (a single 0 before the patch is dropped).
std::string versionText(int code);

// Tests only: the check goes to this host and port, trusting this CA file,
// and waits at most totalTimeoutMs (0: as built); an empty host returns to
// the build's settings.
void setServerForTesting(const std::string& host, int port, const std::string& caFile, long totalTimeoutMs = 0);

} // namespace Update
