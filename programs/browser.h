#pragma once

#include "platform/wdl/wdl_string.h"

#include <string>
#include <vector>

namespace iplug::igraphics {
class IGraphics;
}

// What the program browser asks of the system: one function for each, so
// that it takes the platform's own when that is there.
namespace browser {

// The names of the entries of `folder`, one level deep, in the order the
// system delivers them, folders and other kinds included. False, with no
// names, when the folder cannot be read or holds nothing.
bool scanFolder(const char* folder, std::vector<std::string>& names);

// The editor's folder chooser, starting in `folder`: true with the chosen
// folder, "/" appended, in `folder`; false when cancelled.
bool promptForFolder(iplug::igraphics::IGraphics& g, WDL_String& folder);

// The extension of `path` from its last ".", unless a slash or backslash
// follows that dot; "" when there is none.
std::string extensionOf(const std::string& path);

// `folder` and `name` joined by one "/".
std::string joinPath(const std::string& folder, const std::string& name);

} // namespace browser
