/*
 * Reads a bank into memory and cuts it into 64 records, each a length-prefixed name, one flag byte
 * and a program chunk. Reader walks the bytes with a single cursor, and readBankPrograms uses its
 * position before and after a chunk to copy that chunk whole, without interpreting the values
 * inside. The first record that doesn't fit ends the reading with an error and an empty list, so a
 * caller never gets part of a bank.
 */
#include "measure/bank_programs.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>

namespace measure {

namespace {

constexpr size_t kRecordsAt = 160;  // the bank file's header
constexpr size_t kVersionHeader = 8; // "tffp" and the framework's version
constexpr size_t kMagicSize = 12;    // "Morvax_1.0.0"
constexpr int kValues = 51;
constexpr int kPrograms = 64;

class Reader {
public:
    explicit Reader(const std::vector<uint8_t>& bytes) : data(bytes) {}

    size_t pos = 0;

    // Little-endian, whatever the machine: 05 00 00 00 gives 5, and FF FF FF FF gives -1, which is
    // why callers test for a negative length. At the end of the data the cursor stays put.
    std::optional<int32_t> i32()
    {
        if (pos + 4 > data.size())
            return std::nullopt;
        const uint8_t* p = data.data() + pos;
        pos += 4;
        return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
    }

    bool skip(size_t n)
    {
        if (pos + n > data.size())
            return false;
        pos += n;
        return true;
    }

    // A length that is read and then skipped over, for count items of `size` bytes.
    bool skipCounted(size_t size)
    {
        const auto count = i32();
        return count && *count >= 0 && skip(size_t(*count) * size);
    }

private:
    const std::vector<uint8_t>& data;
};

} // namespace

std::vector<BankProgram> readBankPrograms(const std::string& path, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The size test must come first: it keeps the comparisons here and the one at kRecordsAt
    // inside the buffer. A file that can't be opened reads as empty and fails here too.
    if (bytes.size() < kRecordsAt + kVersionHeader || std::memcmp(bytes.data() + 8, "FBCh", 4) != 0 ||
        std::memcmp(bytes.data() + 16, "mvx4", 4) != 0) {
        error = "not a Morvax bank file";
        return {};
    }
    std::vector<BankProgram> programs;
    Reader r(bytes);
    r.pos = kRecordsAt + (std::memcmp(bytes.data() + kRecordsAt, "tffp", 4) == 0 ? kVersionHeader : 0);
    for (int i = 0; i < kPrograms; ++i) {
        const auto nameLength = r.i32();
        if (!nameLength || *nameLength < 0 || !r.skip(size_t(*nameLength)) || !r.skip(1)) {
            error = "record " + std::to_string(i) + " is cut short";
            return {};
        }
        BankProgram p;
        // The cursor is already past the name and the flag byte. With a record at 168 and a 5-byte
        // name it stands at 178, so the name starts at 178 - 1 - 5 = 172.
        p.name.assign(reinterpret_cast<const char*>(bytes.data() + r.pos - 1 - size_t(*nameLength)),
                      size_t(*nameLength));
        p.name = p.name.c_str(); // the bytes before the first zero byte
        if (bytes[r.pos - 1] == 0) {
            error = "record " + std::to_string(i) + " holds no program";
            return {};
        }
        const size_t chunkStart = r.pos;
        if (!r.skip(kMagicSize + 4) || !r.skipCounted(1) || !r.skip(kValues * 8) || !r.skipCounted(4)) {
            error = "the program of record " + std::to_string(i) + " is cut short";
            return {};
        }
        p.hostState.assign(bytes.begin() + long(chunkStart), bytes.begin() + long(r.pos));
        p.hostState.insert(p.hostState.end(), 4, 0); // not bypassed
        programs.push_back(std::move(p));
    }
    return programs;
}

} // namespace measure
