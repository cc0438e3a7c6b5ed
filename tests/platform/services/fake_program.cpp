/*
 * Writes the script, puts its folder first on PATH and later reads back the file the script
 * leaves. PATH belongs to the whole process, so nested objects have to end in reverse order.
 */
#include "fake_program.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>

FakeProgram::FakeProgram(const std::string& name, const std::string& body)
{
    if (dir.empty())
        throw std::runtime_error("no scratch folder");
    std::string script = dir + "/" + name;
    // The temporary stream closes at the end of this statement, before anything can run the
    // script.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" << dir << "/args'\n" << body << "\n";
    chmod(script.c_str(), 0755);
    const char* path = std::getenv("PATH");
    oldPath = path ? path : "/usr/bin:/bin";
    setenv("PATH", (dir + ":" + oldPath).c_str(), 1);
}

FakeProgram::~FakeProgram()
{
    setenv("PATH", oldPath.c_str(), 1);
}

bool FakeProgram::ran() const
{
    return std::filesystem::exists(dir + "/args");
}

std::vector<std::string> FakeProgram::arguments() const
{
    std::ifstream in(dir + "/args", std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    std::vector<std::string> args;
    std::string text = all.str();
    // A NUL ends each argument, so empty ones survive.
    for (size_t start = 0, end; (end = text.find('\0', start)) != std::string::npos; start = end + 1)
        args.push_back(text.substr(start, end - start));
    return args;
}
