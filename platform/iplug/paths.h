#pragma once

#include "platform/wdl/wdl_string.h"

namespace iplug {

// The folder that holds this module's bundle (Name.vst3/Contents/<arch>/
// Name.so), absolute, with a trailing "/". Found from the module's own file
// when the module is loaded; `path` is left as it is when the module does not
// lie inside a bundle. The bundle identifier is not needed on Linux.
void PluginPath(WDL_String& path, const char* bundleID);

// The name of this module's own bundle folder ("Name.vst3"), whatever the
// bundle was installed as; `name` is left as it is outside a bundle.
void PluginBundleName(WDL_String& name);

// The user's Music folder, without a trailing "/": XDG_MUSIC_DIR from the
// environment or from the user's user-dirs.dirs, else $HOME/Music.
void SharedMusicPath(WDL_String& path);

// For tests only: what PluginPath and PluginBundleName make of a given module
// file. True, with `folder` set to the absolute folder that holds the bundle
// (trailing "/") and `name` to the bundle's folder name, when `modulePath`
// (absolute, or relative to the current folder) lies inside a bundle whose
// folders exist; false, with both untouched, otherwise.
namespace testing {
bool BundleOfModule(const char* modulePath, WDL_String& folder, WDL_String& name);
} // namespace testing

} // namespace iplug
