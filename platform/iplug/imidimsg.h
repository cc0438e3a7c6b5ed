#pragma once

#include <cstdint>

namespace iplug {

// One MIDI message with its sample offset inside the current block.
struct IMidiMsg {
    enum EStatusMsg {
        kNone = 0,
        kNoteOff = 8,
        kNoteOn = 9,
        kPolyAftertouch = 10,
        kControlChange = 11,
        kProgramChange = 12,
        kChannelAftertouch = 13,
        kPitchWheel = 14,
    };

    int mOffset = 0;
    uint8_t mStatus = 0;
    uint8_t mData1 = 0;
    uint8_t mData2 = 0;

    IMidiMsg() = default;
    IMidiMsg(int offset, uint8_t status, uint8_t data1, uint8_t data2)
        : mOffset(offset), mStatus(status), mData1(data1), mData2(data2)
    {
    }

    // The message class: the status byte's high four bits for channel
    // messages (0x80..0xEF), kNone for data bytes and system messages.
    EStatusMsg StatusMsg() const
    {
        return mStatus >= 0x80 && mStatus <= 0xEF ? EStatusMsg(mStatus >> 4) : kNone;
    }
    int Channel() const { return mStatus & 0x0F; }
};

} // namespace iplug
