#pragma once

#include "platform/services/child_process.h"

#include <string>

namespace iplug {

// Opens a web address in the user's browser through the desktop's opener
// (xdg-open), spawned with the address as its one argument and reaped.
// Only http and https addresses go out, so nothing else on the machine can
// be started through a crafted address.
class UrlOpener {
public:
    explicit UrlOpener(std::string program = "xdg-open", int waitLimitMs = 5000)
        : program(std::move(program)), waitLimitMs(waitLimitMs) {}

    // False when the address is refused, the opener is missing or it reports
    // failure. An opener still running after the wait limit (one that keeps
    // the browser in the foreground) counts as success and is left to run.
    bool OpenURL(const char* url, const ChildProcess::Pump& pump = {}) const;

    // An http:// or https:// address with a host and no blank or control byte.
    static bool isWebAddress(const char* url);

private:
    std::string program;
    int waitLimitMs;
};

} // namespace iplug
