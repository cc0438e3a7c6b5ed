#pragma once

#include "support/scratch_folder.h"

#include <string>
#include <vector>

// A stand-in for a desktop helper (xdg-open, zenity): a shell script of the
// given name in a scratch folder put first on PATH while the object lives.
// It records its arguments, NUL-separated, before it runs `body`.
class FakeProgram {
public:
    FakeProgram(const std::string& name, const std::string& body);
    ~FakeProgram();
    FakeProgram(const FakeProgram&) = delete;
    FakeProgram& operator=(const FakeProgram&) = delete;

    const std::string& folder() const { return scratch.path(); }
    bool ran() const;
    // The argument vector of the last run, without the program's name.
    std::vector<std::string> arguments() const;

private:
    ScratchFolder scratch{"morvax-fake"};
    const std::string& dir = scratch.path();
    std::string oldPath;
};
