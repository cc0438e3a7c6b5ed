/*
 * Screens an address by scheme, host and bytes, then runs the opener on it and reduces the outcome
 * to a bool.
 */
#include "platform/services/open_url.h"

#include <cstring>
#include <strings.h>

namespace iplug {

bool UrlOpener::isWebAddress(const char* url)
{
    if (!url)
        return false;
    size_t schemeLength = 0;
    if (!strncasecmp(url, "https://", 8))
        schemeLength = 8;
    else if (!strncasecmp(url, "http://", 7))
        schemeLength = 7;
    else
        return false;
    const char* host = url + schemeLength;
    if (*host == '\0' || *host == '/')
        return false;
    // Without the unsigned cast, UTF-8 bytes could compare as negative and be refused.
    for (const char* c = url; *c; ++c)
        if (static_cast<unsigned char>(*c) <= ' ' || *c == 0x7f)
            return false;
    return true;
}

bool UrlOpener::OpenURL(const char* url, const ChildProcess::Pump& pump) const
{
    if (!isWebAddress(url))
        return false;
    ChildProcess opener;
    if (!opener.start({program, url}))
        return false;
    // Also false when pump stops the wait; opener's destructor then leaves the child for later
    // reaping.
    if (!opener.wait(pump, waitLimitMs))
        return true;
    return opener.exitStatus() == 0;
}

} // namespace iplug
