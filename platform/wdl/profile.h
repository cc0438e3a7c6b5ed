#pragma once

// INI files read and written key by key: sections in square brackets, one
// "key=value" line per key. Every write rewrites the whole file through a
// temporary file in the same folder that is renamed into place, so a reader
// never sees a half-written file; the file keeps its permission bits.

// Copies the value of `key` in `section` (or `defaultValue` when the file,
// section or key is absent) into `out`, cut to outSize - 1 characters and
// terminated; returns the number of characters copied.
int GetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* out, int outSize,
                            const char* file);

// Sets `key` in `section` to `value`, creating the section (and the file)
// when missing. False when the file could not be written.
bool WritePrivateProfileString(const char* section, const char* key, const char* value, const char* file);

// Replaces the keys of `section` with `entries`: "key=value" strings, each
// terminated by a zero byte, the list ended by an empty one. An empty list
// leaves the section without keys. False when the file could not be written.
bool WritePrivateProfileSection(const char* section, const char* entries, const char* file);
