// The readers of program and bank files. They turn a file into program
// records without touching the instrument.
#include "core/morvax.h"
#include "platform/iplug/fx_files.h"

#include <cstring>

namespace fx = iplug::fx;

bool Morvax::getChunkFromFXP(const char* path, iplug::IByteChunk& out)
{
    iplug::IByteChunk data;
    if (fx::readProgramFile(path, data) != files::ReadResult::Read)
        return false;
    // The name field may lack its terminator: it is cut at the field's end.
    char name[fx::kNameField + 1] = {};
    if (data.Size() >= fx::kNameOffset + fx::kNameField)
        std::memcpy(name, data.GetData() + fx::kNameOffset, fx::kNameField);
    const int length = int(std::strlen(name));
    out.Put(&length);
    out.PutBytes(name, length);
    const uint8_t initialised = 1;
    out.Put(&initialised);

    const int start = fx::programPayloadStart(data, uniqueID());
    if (start < 0)
        return false;
    out.PutBytes(data.GetData() + start, data.Size() - start);
    return true;
}

int Morvax::getStartPositionOfPresets(iplug::IByteChunk& data) const
{
    return fx::bankRecordsStart(data, uniqueID());
}

bool Morvax::getChunkFromFXB(const char* path, iplug::IByteChunk& out)
{
    iplug::IByteChunk data;
    if (fx::readBankFile(path, data) != files::ReadResult::Read)
        return false;
    const int start = getStartPositionOfPresets(data);
    if (start <= 0)
        return false;
    out.PutBytes(data.GetData() + start, data.Size() - start);
    return true;
}
