#include "platform/wdl/profile.h"

#include <algorithm>
#include <cerrno>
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

// A value or entry must stay on its own line.
std::string_view firstLine(std::string_view text)
{
    return text.substr(0, std::min(text.find('\n'), text.find('\r')));
}

enum class ReadResult { Read, Missing, Failed };

ReadResult readDocument(const char* file, Document& doc)
{
    std::FILE* f = std::fopen(file, "rb");
    if (!f)
        return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
    std::string content;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        content.append(buffer, got);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed)
        return ReadResult::Failed;

    size_t start = 0;
    while (start < content.size()) {
        size_t end = content.find('\n', start);
        if (end == std::string::npos)
            end = content.size();
        doc.lines.emplace_back(content, start, end - start);
        start = end + 1;
    }
    doc.crlf = !doc.lines.empty() && !doc.lines.front().empty() && doc.lines.front().back() == '\r';
    return ReadResult::Read;
}

// Reads the current file for a rewrite. A file that exists but cannot be
// read must not be replaced by one holding only our key.
bool loadForWrite(const char* file, Document& doc)
{
    return readDocument(file, doc) != ReadResult::Failed;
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

bool writeAll(int fd, const std::string& data)
{
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

// Replaces the file with the document: a temporary file in the same folder
// (so that the rename stays on one file system) takes the old file's
// permission bits, then is renamed over it.
bool writeDocument(const char* file, const Document& doc)
{
    std::string target = file;
    struct stat st;
    // Rewrite the file a symbolic link points at, not the link itself.
    if (::lstat(file, &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* resolved = ::realpath(file, nullptr)) {
            target = resolved;
            std::free(resolved);
        }
    }
    const mode_t mode = ::stat(target.c_str(), &st) == 0 ? mode_t(st.st_mode & 07777) : mode_t(0666 & ~processUmask());

    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash);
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
    bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, content) && ::fsync(fd) == 0;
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

bool validKey(const char* key)
{
    return key && *key && !std::strpbrk(key, "=\r\n");
}

} // namespace

int GetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* out, int outSize,
                            const char* file)
{
    if (!out || outSize <= 0)
        return 0;

    std::string_view found = defaultValue ? defaultValue : "";
    Document doc;
    if (section && key && *key && file) {
        std::lock_guard lock(fileMutex());
        if (readDocument(file, doc) == ReadResult::Read) {
            bool inSection = false;
            for (const std::string& line : doc.lines) {
                std::string_view name, k, v;
                if (sectionName(line, name))
                    inSection = name == section;
                else if (inSection && keyValue(line, k, v) && k == key) {
                    found = v;
                    break;
                }
            }
        }
    }

    const size_t count = std::min(found.size(), size_t(outSize - 1));
    std::memcpy(out, found.data(), count);
    out[count] = '\0';
    return int(count);
}

bool WritePrivateProfileString(const char* section, const char* key, const char* value, const char* file)
{
    if (!validSection(section) || !validKey(key) || !value || !file)
        return false;

    std::lock_guard lock(fileMutex());
    Document doc;
    if (!loadForWrite(file, doc))
        return false;

    const std::string entry = std::string(key) + "=" + std::string(firstLine(value));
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
    for (const char* e = entries; e && *e; e += std::strlen(e) + 1)
        wanted.emplace_back(firstLine(e));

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
