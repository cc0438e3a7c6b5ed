/*
 * Turns an extension text into the forms a dialog needs: a list of bare types, a glob filter built
 * from that list, and a test of a name against it.
 */
#include "platform/dialogs/file_dialog.h"

#include <algorithm>
#include <cctype>
#include <sstream>
#include <strings.h>

namespace iplug::igraphics {

std::vector<std::string> extensionList(const std::string& extension)
{
    std::vector<std::string> types;
    std::istringstream words(extension);
    for (std::string word; words >> word;) {
        // A word of dots alone is erased whole, since the search then gives npos, and is dropped
        // below.
        word.erase(0, word.find_first_not_of('.'));
        if (!word.empty())
            types.push_back(word);
    }
    return types;
}

std::string filterPatterns(const std::string& extension)
{
    std::vector<std::string> patterns;
    auto add = [&](std::string p) {
        // A type without lower-case letters, such as "7", gives the same pattern twice and is kept
        // once.
        if (std::find(patterns.begin(), patterns.end(), p) == patterns.end())
            patterns.push_back(std::move(p));
    };
    for (std::string type : extensionList(extension)) {
        add("*." + type);
        std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::toupper(c); });
        add("*." + type);
    }
    std::string text;
    for (const std::string& p : patterns)
        text += (text.empty() ? "" : " ") + p;
    return text;
}

bool hasType(const std::string& name, const std::vector<std::string>& types)
{
    if (types.empty())
        return true;
    return std::any_of(types.begin(), types.end(), [&](const std::string& t) {
        // The name needs something before the dot: ".fxp" has 4 characters, not more than 3 + 1,
        // and fails.
        return name.size() > t.size() + 1 && name[name.size() - t.size() - 1] == '.' &&
               !strcasecmp(name.c_str() + name.size() - t.size(), t.c_str());
    });
}

} // namespace iplug::igraphics
