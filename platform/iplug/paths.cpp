#include "platform/iplug/paths.h"

#include "platform/files/read_file.h"

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <sstream>
#include <optional>
#include <pwd.h>
#include <string>
#include <string_view>
#include <unistd.h>

namespace iplug {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kBundleSuffix = ".vst3";

// Removes the last path component of `rest` into `component`, along with the
// slashes before it. False when there is no slash left.
bool popComponent(std::string_view& rest, std::string_view& component)
{
    const size_t slash = rest.rfind('/');
    if (slash == std::string_view::npos)
        return false;
    component = rest.substr(slash + 1);
    rest = rest.substr(0, slash);
    while (!rest.empty() && rest.back() == '/')
        rest.remove_suffix(1);
    return true;
}

std::string homeFolder()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return {};
}

std::string withoutTrailingSlash(std::string path)
{
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    return path;
}

// Expands a leading $HOME (or ${HOME}); anything left relative is taken as
// relative to the home folder, which is what the user-dirs tools do.
std::string resolveUserDir(std::string value, const std::string& home)
{
    for (std::string_view var : {std::string_view("$HOME"), std::string_view("${HOME}")}) {
        if (value.compare(0, var.size(), var) == 0 && (value.size() == var.size() || value[var.size()] == '/')) {
            value = home + value.substr(var.size());
            break;
        }
    }
    if (!value.empty() && value.front() != '/')
        value = home + "/" + value;
    return withoutTrailingSlash(value);
}

// The XDG_MUSIC_DIR line of a user-dirs.dirs file (a shell fragment:
// XDG_MUSIC_DIR="$HOME/Music"). The last assignment wins, as it would when
// the file is sourced. Empty when there is none.
std::string musicDirFromUserDirs(const std::string& file)
{
    // Read like every file the instrument reads: a FIFO or a device in its
    // place must not hold up the construction of an instance.
    std::string content;
    files::readFile(file.c_str(), files::kSettingsFileLimit, content);
    std::istringstream in(content);
    std::string line, found;
    constexpr std::string_view kKey = "XDG_MUSIC_DIR=";
    while (std::getline(in, line)) {
        std::string_view text = line;
        while (!text.empty() && (text.back() == '\r' || text.back() == ' ' || text.back() == '\t'))
            text.remove_suffix(1);
        const size_t first = text.find_first_not_of(" \t");
        if (first == std::string_view::npos)
            continue;
        text.remove_prefix(first);
        if (text.compare(0, kKey.size(), kKey) != 0)
            continue;
        text.remove_prefix(kKey.size());

        std::string value;
        if (!text.empty() && text.front() == '"') {
            // Inside double quotes a backslash keeps the next character.
            for (size_t i = 1; i < text.size() && text[i] != '"'; ++i) {
                if (text[i] == '\\' && i + 1 < text.size())
                    ++i;
                value += text[i];
            }
        } else {
            value = std::string(text);
        }
        found = value;
    }
    return found;
}

// The module's file with its folder made absolute and real (links, "." and
// ".." resolved); the file's own name is kept, so that a module file that is
// a link still counts as lying where it was loaded from. Empty when the
// folder cannot be resolved.
std::string absoluteModuleFile(const char* modulePath)
{
    const std::string_view path = modulePath;
    const size_t slash = path.rfind('/');
    const std::string file(slash == std::string_view::npos ? path : path.substr(slash + 1));
    const std::string_view folder = slash == std::string_view::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (file.empty())
        return {};
    char* real = ::realpath(std::string(folder).c_str(), nullptr);
    if (!real)
        return {};
    fs::path resolved = real;
    std::free(real);
    return (resolved / file).string();
}

struct ModuleBundle {
    std::string folder;   // the folder that holds the bundle, with a trailing "/"
    std::string name;     // the bundle's own folder name, "Name.vst3"
};

// <folder>/<Name>.vst3/Contents/<arch>/<module>, read from the end of the
// module's absolute path.
bool bundleOfModule(const char* modulePath, ModuleBundle& found)
{
    if (!modulePath)
        return false;
    const std::string absolute = absoluteModuleFile(modulePath);
    std::string_view rest = absolute;
    std::string_view file, arch, contents, bundle;
    if (!popComponent(rest, file) || file.empty())
        return false;
    if (!popComponent(rest, arch) || arch.empty())
        return false;
    if (!popComponent(rest, contents) || contents != "Contents")
        return false;
    if (!popComponent(rest, bundle) || bundle.size() <= kBundleSuffix.size() ||
        bundle.substr(bundle.size() - kBundleSuffix.size()) != kBundleSuffix)
        return false;
    found.folder = std::string(rest) + "/";
    found.name = std::string(bundle);
    return true;
}

// This module's bundle, found once, as the module is loaded: a module that a
// host loaded by a relative path is found where it was, whatever folder the
// host works in later.
const ModuleBundle* ownBundle()
{
    static const std::optional<ModuleBundle> bundle = []() -> std::optional<ModuleBundle> {
        // Any address inside this library names the module file it came from.
        static const char anchor = 0;
        Dl_info info{};
        ModuleBundle found;
        if (::dladdr(&anchor, &info) && bundleOfModule(info.dli_fname, found))
            return found;
        return std::nullopt;
    }();
    return bundle ? &*bundle : nullptr;
}

[[maybe_unused]] const bool ownBundleFoundAtLoad = ownBundle() != nullptr;

} // namespace

namespace testing {

bool BundleOfModule(const char* modulePath, WDL_String& folder, WDL_String& name)
{
    ModuleBundle found;
    if (!bundleOfModule(modulePath, found))
        return false;
    folder.Set(found.folder.c_str());
    name.Set(found.name.c_str());
    return true;
}

} // namespace testing

void PluginPath(WDL_String& path, const char* /*bundleID*/)
{
    if (const ModuleBundle* bundle = ownBundle())
        path.Set(bundle->folder.c_str());
}

void PluginBundleName(WDL_String& name)
{
    if (const ModuleBundle* bundle = ownBundle())
        name.Set(bundle->name.c_str());
}

void SharedMusicPath(WDL_String& path)
{
    const std::string home = homeFolder();

    if (const char* fromEnvironment = std::getenv("XDG_MUSIC_DIR"); fromEnvironment && *fromEnvironment) {
        path.Set(resolveUserDir(fromEnvironment, home).c_str());
        return;
    }

    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    const std::string config =
        (configHome && *configHome ? std::string(configHome) : home + "/.config") + "/user-dirs.dirs";
    if (std::string fromFile = musicDirFromUserDirs(config); !fromFile.empty()) {
        path.Set(resolveUserDir(fromFile, home).c_str());
        return;
    }

    path.Set((withoutTrailingSlash(home) + "/Music").c_str());
}

} // namespace iplug
