#pragma once

#include "platform/wdl/wdl_string.h"

namespace iplug {

// The folder that holds this module's bundle (Name.vst3/Contents/<arch>/
// Name.so), with a trailing "/". Found from the module's own file; `path` is
// left as it is when the module does not lie inside a bundle. The bundle
// identifier is not needed on Linux.
void PluginPath(WDL_String& path, const char* bundleID);

// The user's Music folder, without a trailing "/": XDG_MUSIC_DIR from the
// environment or from the user's user-dirs.dirs, else $HOME/Music.
void SharedMusicPath(WDL_String& path);

// For tests only: what PluginPath makes of a given module file. True, with
// `folder` set to the folder that holds the bundle (trailing "/"), when
// `modulePath` lies inside a bundle; false, with `folder` untouched, otherwise.
namespace testing {
bool BundleFolderOfModule(const char* modulePath, WDL_String& folder);
} // namespace testing

} // namespace iplug
