#include "platform/wdl/profile.h"

#include "platform/files/read_file.h"
#include "platform/files/write_file.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Instances in one process share the file; a read-modify-write must not
// interleave with another one from this process.
std::mutex& fileMutex()
{
    static std::mutex m;
    return m;
}

// The file as lines, each without its '\n' but with a '\r' kept when it had
// one, so that lines we do not touch are written back byte for byte.
struct Document {
    std::vector<std::string> lines;
    bool crlf = false;   // new lines follow the file's own line ending

    std::string newLine(std::string_view text) const
    {
        std::string line(text);
        if (crlf)
            line += '\r';
        return line;
    }
};

std::string_view withoutCR(std::string_view line)
{
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

bool isBlank(std::string_view line)
{
    return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

// "[name]", possibly indented. Anything after the closing bracket is ignored.
bool sectionName(std::string_view line, std::string_view& name)
{
    line = withoutCR(line);
    const size_t open = line.find_first_not_of(" \t");
    if (open == std::string_view::npos || line[open] != '[')
        return false;
    const size_t close = line.find(']', open + 1);
    if (close == std::string_view::npos)
        return false;
    name = line.substr(open + 1, close - open - 1);
    return true;
}

// "key=value": the key is everything before the first '=', the value the
// rest of the line. Lines without '=' are not keys.
bool keyValue(std::string_view line, std::string_view& key, std::string_view& value)
{
    line = withoutCR(line);
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos)
        return false;
    key = line.substr(0, equals);
    value = line.substr(equals + 1);
    return true;
}

using Status = PrivateProfile::Status;

// A file's text split into lines; a zero byte makes it no text.
Status splitDocument(std::string_view content, Document& doc)
{
    if (content.find('\0') != std::string_view::npos)
        return Status::NotText;
    size_t start = 0;
    while (start < content.size()) {
        size_t end = content.find('\n', start);
        if (end == std::string_view::npos)
            end = content.size();
        doc.lines.emplace_back(content.substr(start, end - start));
        start = end + 1;
    }
    doc.crlf = !doc.lines.empty() && !doc.lines.front().empty() && doc.lines.front().back() == '\r';
    return Status::Read;
}

// The file whole, through the bounded read, split into lines.
Status readDocument(const char* file, Document& doc)
{
    std::string content;
    switch (files::readFile(file, files::kSettingsFileLimit, content)) {
    case files::ReadResult::Missing: return Status::Missing;
    case files::ReadResult::Refused: return Status::Refused;
    case files::ReadResult::Read: break;
    }
    return splitDocument(content, doc);
}

// Reads the current file for a rewrite. Only a file that is missing (and
// will be created) or was read whole may be replaced.
bool loadForWrite(const char* file, Document& doc)
{
    const Status status = readDocument(file, doc);
    return status == Status::Read || status == Status::Missing;
}

mode_t processUmask()
{
    // umask() can only be read by changing it, which would race with other
    // threads creating files; the kernel reports it here instead.
    if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            if (std::strncmp(line, "Umask:", 6) == 0) {
                std::fclose(f);
                return mode_t(std::strtol(line + 6, nullptr, 8)) & 0777;
            }
        }
        std::fclose(f);
    }
    return 022;
}

// The folder of a path, "." for a bare name.
std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string resolved(const std::string& path)
{
    std::string out;
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        out = real;
        std::free(real);
    }
    return out;
}

// Where a rewrite of `file` goes: the file itself, or the file a link there
// points at when that lies in the link's own folder. False for a link that
// points elsewhere or nowhere: nothing outside the folder is ever created or
// written through a link.
bool rewriteTarget(const char* file, std::string& target)
{
    target = file;
    struct stat st;
    if (::lstat(file, &st) != 0 || !S_ISLNK(st.st_mode))
        return true;
    target = resolved(file);
    return !target.empty() && folderOf(target) == resolved(folderOf(file));
}

// Replaces the file with the document: a temporary file in the same folder
// (so that the rename stays on one file system) takes the old file's
// permission bits, then is renamed over it.
bool writeDocument(const char* file, const Document& doc)
{
    std::string target;
    if (!rewriteTarget(file, target))
        return false;
    struct stat st;
    const mode_t mode = ::stat(target.c_str(), &st) == 0 ? mode_t(st.st_mode & 07777) : mode_t(0666 & ~processUmask());

    const std::string folder = folderOf(target);
    const size_t slash = target.rfind('/');
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string temporary = folder + "/." + base + ".XXXXXX";

    std::string content;
    for (const std::string& line : doc.lines) {
        content += line;
        content += '\n';
    }

    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return false;
    bool ok = ::fchmod(fd, mode) == 0 && files::writeAll(fd, content.data(), content.size()) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok)
        ::unlink(temporary.c_str());
    return ok;
}

std::string headerLine(const char* section)
{
    std::string line = "[";
    line += section;
    line += ']';
    return line;
}

bool validSection(const char* section)
{
    return section && !std::strpbrk(section, "]\r\n");
}

// A key the reader finds again: a line whose first non-blank character is
// '[' is read as a section header, and the key ends at the first '='.
bool validKey(std::string_view key)
{
    const size_t first = key.find_first_not_of(" \t");
    return !key.empty() && key.find_first_of("=\r\n") == std::string_view::npos &&
           (first == std::string_view::npos || key[first] != '[');
}

bool validValue(std::string_view value)
{
    return value.find_first_of("\r\n") == std::string_view::npos;
}

// "key=value" with a valid key and value.
bool validEntry(std::string_view entry)
{
    const size_t equals = entry.find('=');
    return equals != std::string_view::npos && validKey(entry.substr(0, equals)) && validValue(entry.substr(equals + 1));
}

std::string indexOf(std::string_view section, std::string_view key)
{
    std::string index(section);
    index += '\0';
    index += key;
    return index;
}

} // namespace

PrivateProfile::Status PrivateProfile::load(const char* file)
{
    Document doc;
    Status status = Status::Missing;
    if (file) {
        std::lock_guard lock(fileMutex());
        status = readDocument(file, doc);
    }
    index(doc.lines);
    return status;
}

PrivateProfile::Status PrivateProfile::parse(std::string_view text)
{
    Document doc;
    const Status status = splitDocument(text, doc);
    index(doc.lines);
    return status;
}

void PrivateProfile::index(const std::vector<std::string>& lines)
{
    values.clear();
    std::string_view section;
    bool inSection = false;     // lines before any header belong to no section
    for (const std::string& line : lines) {
        std::string_view name, k, v;
        if (sectionName(line, name)) {
            section = name;
            inSection = true;
        } else if (inSection && keyValue(line, k, v)) {
            values.emplace(indexOf(section, k), v);
        }
    }
}

int PrivateProfile::getString(const char* section, const char* key, const char* defaultValue, char* out,
                              int outSize) const
{
    if (!out || outSize <= 0)
        return 0;
    std::string_view found = defaultValue ? defaultValue : "";
    if (section && key && *key) {
        const auto it = values.find(indexOf(section, key));
        if (it != values.end())
            found = it->second;
    }
    const size_t count = std::min(found.size(), size_t(outSize - 1));
    std::memcpy(out, found.data(), count);
    out[count] = '\0';
    return int(count);
}

int GetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* out, int outSize,
                            const char* file)
{
    PrivateProfile profile;
    profile.load(file);
    return profile.getString(section, key, defaultValue, out, outSize);
}

bool WritePrivateProfileString(const char* section, const char* key, const char* value, const char* file)
{
    if (!validSection(section) || !key || !validKey(key) || !value || !validValue(value) || !file)
        return false;

    std::lock_guard lock(fileMutex());
    Document doc;
    if (!loadForWrite(file, doc))
        return false;

    const std::string entry = std::string(key) + "=" + value;
    bool inSection = false;
    bool replaced = false;
    size_t firstSection = doc.lines.size();   // header of the first section of that name
    size_t lastContent = 0;                   // last non-blank line of that section
    for (size_t i = 0; i < doc.lines.size() && !replaced; ++i) {
        std::string_view name, k, v;
        const std::string& line = doc.lines[i];
        if (sectionName(line, name)) {
            if (inSection)
                break;   // the key goes into the first section of that name
            inSection = name == section;
            if (inSection) {
                firstSection = i;
                lastContent = i;
            }
        } else if (inSection) {
            if (keyValue(line, k, v) && k == key) {
                // Keep the line's own ending.
                const bool cr = !line.empty() && line.back() == '\r';
                doc.lines[i] = entry + (cr ? "\r" : "");
                replaced = true;
            } else if (!isBlank(line)) {
                lastContent = i;
            }
        }
    }

    if (!replaced) {
        if (firstSection < doc.lines.size()) {
            // After the section's last line, before the blank lines that
            // separate it from the next one.
            doc.lines.insert(doc.lines.begin() + std::ptrdiff_t(lastContent + 1), doc.newLine(entry));
        } else {
            if (!doc.lines.empty() && !isBlank(doc.lines.back()))
                doc.lines.push_back(doc.newLine(""));
            doc.lines.push_back(doc.newLine(headerLine(section)));
            doc.lines.push_back(doc.newLine(entry));
        }
    }
    return writeDocument(file, doc);
}

bool WritePrivateProfileSection(const char* section, const char* entries, const char* file)
{
    if (!validSection(section) || !file)
        return false;

    std::vector<std::string> wanted;
    for (const char* e = entries; e && *e; e += std::strlen(e) + 1) {
        if (!validEntry(e))
            return false;
        wanted.emplace_back(e);
    }

    std::lock_guard lock(fileMutex());
    Document doc;
    if (!loadForWrite(file, doc))
        return false;

    // Drop every line of every section of that name (blank lines stay as
    // separators), then put the new entries under the first header.
    std::vector<std::string> kept;
    kept.reserve(doc.lines.size() + wanted.size() + 2);
    bool inSection = false;
    size_t header = std::string::npos;
    for (std::string& line : doc.lines) {
        std::string_view name;
        if (sectionName(line, name)) {
            inSection = name == section;
            if (inSection && header == std::string::npos)
                header = kept.size();
        } else if (inSection && !isBlank(line)) {
            continue;
        }
        kept.push_back(std::move(line));
    }
    if (header == std::string::npos) {
        if (!kept.empty() && !isBlank(kept.back()))
            kept.push_back(doc.newLine(""));
        header = kept.size();
        kept.push_back(doc.newLine(headerLine(section)));
    }
    std::vector<std::string> lines;
    for (const std::string& e : wanted)
        lines.push_back(doc.newLine(e));
    kept.insert(kept.begin() + std::ptrdiff_t(header + 1), lines.begin(), lines.end());

    doc.lines = std::move(kept);
    return writeDocument(file, doc);
}

bool CreatePrivateProfile(const char* file)
{
    if (!file || !*file)
        return false;
    // O_EXCL with O_CREAT fails on any link, dangling or not.
    const int fd = ::open(file, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    return ::close(fd) == 0;
}
