#pragma once

#include "engine/properties.h"

#include <ostream>

// The factory banks the bundle ships, each named as its file is.
struct FactoryBankFile {
    Properties::FactoryBank bank;
    const char* label;
};

inline constexpr FactoryBankFile kFactoryBanks[] = {
    {Properties::Kavor9Bank, "factory"},
    {Properties::BrasswickBank, "brasswick"},
    {Properties::SolvaneBank, "solvane"},
};

// Failures name the bank by its file.
inline void PrintTo(const FactoryBankFile& bank, std::ostream* os)
{
    *os << bank.label;
}
