#pragma once

#include "support/instrument_fixture.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

// An instrument whose programs folder is an empty folder of its scratch home.
class ProgramFolderTest : public InstrumentTest {
protected:
    void SetUp() override
    {
        InstrumentTest::SetUp();
        folder = scratch.home() + "/programs/";
        std::filesystem::create_directories(folder);
        plug->programPath.Set(folder.c_str());
    }

    // Every program initialised under the name "Own i".
    void initialiseAll()
    {
        for (int i = 0; i < plug->NPresets(); ++i) {
            plug->changePreset(i);
            plug->ModifyCurrentPreset(("Own " + std::to_string(i)).c_str());
        }
    }
    // `count` empty program files in the folder, "f100.fxp" on.
    void writeFiles(int count)
    {
        for (int i = 0; i < count; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "f%d.fxp", 100 + i);
            std::ofstream(folder + name) << "";
        }
    }

    std::string folder; // ends in '/'
};
