#pragma once

#include "core/properties.h"

#include <string>

// One row of the program browser's file list: a program or bank file on
// disk, or one of the factory banks in the bundle.
struct FileItem {
    // The complete path of a file; for a factory bank only its file name.
    std::string path;
    // The text the row shows: a file's name without its folder, or a
    // factory bank's title.
    std::string name;
    bool isFile = true;
    // Used when the row is no file; 0 for files.
    Properties::FactoryBank bank = Properties::Kavor9Bank;
};
