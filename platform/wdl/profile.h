#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

// INI files read and written key by key: sections in square brackets, one
// "key=value" line per key. Every write rewrites the whole file through a
// temporary file in the same folder that is renamed into place, so a reader
// never sees a half-written file; the file keeps its permission bits.
//
// Files are read through the bounded read: a file that is no regular file,
// larger than a settings file can be, or not text (it holds a zero byte) is
// never read from and never rewritten, so nothing the user wrote is lost. A
// write goes to the file itself or, when the path is a link, to the file it
// points at in the same folder; a link pointing anywhere else, or nowhere, is
// never written through.

// The file read once, whole, for any number of lookups.
class PrivateProfile {
public:
    enum class Status {
        Read,
        Missing,
        Refused,      // no regular file, or too large
        NotText,      // holds a zero byte
    };
    Status load(const char* file);
    // The same from a file's text held in memory.
    Status parse(std::string_view text);
    // As GetPrivateProfileString below, from what load read (the default
    // when it read nothing).
    int getString(const char* section, const char* key, const char* defaultValue, char* out, int outSize) const;

private:
    void index(const std::vector<std::string>& lines);

    // The first value of each key in each section, in file order; a section
    // name ends at the first zero byte of the index, the key follows it.
    std::map<std::string, std::string, std::less<>> values;
};

// Copies the value of `key` in `section` (or `defaultValue` when the file,
// section or key is absent) into `out`, cut to outSize - 1 characters and
// terminated; returns the number of characters copied.
int GetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* out, int outSize,
                            const char* file);

// Sets `key` in `section` to `value`, creating the section (and the file)
// when missing. Only what the reader reads back is written: a key that is
// empty, holds '=' or a line break, or begins (after blanks) with '[', and a
// value holding a line break, are refused. False when nothing was written.
bool WritePrivateProfileString(const char* section, const char* key, const char* value, const char* file);

// Replaces the keys of `section` with `entries`: "key=value" strings, each
// terminated by a zero byte, the list ended by an empty one. An empty list
// leaves the section without keys. An entry that WritePrivateProfileString
// would refuse refuses the whole list. False when nothing was written.
bool WritePrivateProfileSection(const char* section, const char* entries, const char* file);

// Creates an empty file at `file` with the usual mode under the process's
// file-creation mask; nothing when anything is there already, a link
// included (never creating a link's target). True when it created the file.
bool CreatePrivateProfile(const char* file);
