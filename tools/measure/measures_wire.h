#pragma once
// The measures of a program as bytes, for a worker process to hand them to
// the process that surveys the banks.
#include "measure/program_measures.h"

#include <cstdint>
#include <string>

namespace measure {

void appendMeasures(std::string& bytes, uint32_t index, const ProgramMeasures& m);

// Reads the record at `pos` and moves `pos` past it; false, with `pos`
// unchanged, when the bytes end inside it.
bool takeMeasures(const std::string& bytes, size_t& pos, uint32_t& index, ProgramMeasures& m);

} // namespace measure
