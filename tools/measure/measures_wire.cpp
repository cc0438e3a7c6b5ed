/*
 * Turns a program's measures into bytes and back. Fields are copied in the machine's own layout
 * with no tags between them, so both ends must run on the same kind of machine and appendMeasures
 * and takeMeasures must list the fields in the same order. Records simply follow one another, and
 * a reader calls takeMeasures until it returns false.
 */
#include "measure/measures_wire.h"

#include <cstring>
#include <vector>

namespace measure {

namespace {

template <typename T>
void put(std::string& bytes, const T& value)
{
    bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void putVector(std::string& bytes, const std::vector<double>& values)
{
    put(bytes, uint64_t(values.size()));
    bytes.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(double));
}

class Taker {
public:
    Taker(const std::string& b, size_t at) : bytes(b), pos(at) {}

    template <typename T>
    bool take(T& value)
    {
        if (pos + sizeof value > bytes.size())
            return false;
        std::memcpy(&value, bytes.data() + pos, sizeof value);
        pos += sizeof value;
        return true;
    }

    bool takeVector(std::vector<double>& values)
    {
        uint64_t count = 0;
        // Dividing the remaining bytes, rather than multiplying the count, keeps a huge count from
        // overflowing. With 20 bytes left, 2 values fit and a count of 3 is refused before
        // anything is resized.
        if (!take(count) || count > (bytes.size() - pos) / sizeof(double))
            return false;
        values.resize(count);
        std::memcpy(values.data(), bytes.data() + pos, count * sizeof(double));
        pos += count * sizeof(double);
        return true;
    }

    const std::string& bytes;
    size_t pos;
};

} // namespace

void appendMeasures(std::string& bytes, uint32_t index, const ProgramMeasures& m)
{
    put(bytes, index);
    put(bytes, uint8_t(m.restored));
    put(bytes, int64_t(m.nonFinite));
    for (const double v : {m.phrasePeakDb, m.bigChordPeakDb, m.loudness, m.pitchCents, m.brightnessHz, m.width,
                           m.attackMs, m.releaseSeconds})
        put(bytes, v);
    putVector(bytes, m.print.spectrum);
    putVector(bytes, m.print.envelope);
}

bool takeMeasures(const std::string& bytes, size_t& pos, uint32_t& index, ProgramMeasures& m)
{
    Taker t(bytes, pos);
    uint8_t restored = 0;
    int64_t nonFinite = 0;
    ProgramMeasures read;
    // The && chain reads strictly left to right, which makes it the record's layout, and it stops
    // at the first field that doesn't fit. Everything but the index goes into locals, so a cut
    // record leaves m and pos as they were, though index may already have changed.
    const bool ok = t.take(index) && t.take(restored) && t.take(nonFinite) && t.take(read.phrasePeakDb) &&
                    t.take(read.bigChordPeakDb) && t.take(read.loudness) && t.take(read.pitchCents) &&
                    t.take(read.brightnessHz) && t.take(read.width) && t.take(read.attackMs) &&
                    t.take(read.releaseSeconds) && t.takeVector(read.print.spectrum) &&
                    t.takeVector(read.print.envelope);
    if (!ok)
        return false;
    read.restored = restored != 0;
    read.nonFinite = long(nonFinite);
    m = std::move(read);
    pos = t.pos;
    return true;
}

} // namespace measure
