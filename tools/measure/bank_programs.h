#pragma once
// The programs of a bank file, each as the state a host restores: its program
// state chunk followed by the bypass word.
#include <cstdint>
#include <string>
#include <vector>

namespace measure {

struct BankProgram {
    std::string name;
    std::vector<uint8_t> hostState;
};

// Empty, with a reason in `error`, when the file is no bank of 64 programs.
std::vector<BankProgram> readBankPrograms(const std::string& path, std::string& error);

} // namespace measure
