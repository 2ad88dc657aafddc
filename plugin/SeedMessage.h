#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

namespace gorlan
{

// A system-exclusive message that seeds the voices' start phases, so a tool can render the same
// bytes every time through the plug-in binary it hosts, without a parameter or anything in the
// saved state. It travels with the notes through every format's MIDI input:
//   F0 7D 'G' 'o' 'r' 'l' 'a' 'n' 01 <seed, nine 7-bit groups, most significant first> F7
// 7D is the manufacturer number set aside for non-commercial use. Seeds are 0 … 2^63 − 1.
// Voice i then draws from a generator seeded with seed + i, as SeedVoices does.
class SeedMessage
{
public:
    static constexpr int SeedGroups = 9;
    static constexpr int Size = 9 + SeedGroups + 1;
    static constexpr std::int64_t LargestSeed = INT64_MAX;

    using Bytes = std::array<std::uint8_t, Size>;

    static Bytes Encode (std::int64_t seed) noexcept
    {
        Bytes bytes {};
        std::copy (Header.begin(), Header.end(), bytes.begin());
        const auto value = static_cast<std::uint64_t> (seed < 0 ? 0 : seed);

        for (int i = 0; i < SeedGroups; ++i)
            bytes[(size_t) (Header.size() + i)] = static_cast<std::uint8_t> ((value >> (7 * (SeedGroups - 1 - i))) & 0x7f);

        bytes.back() = 0xf7;
        return bytes;
    }

    // The seed, when these bytes are exactly such a message.
    static std::optional<std::int64_t> Decode (const std::uint8_t* data, int size) noexcept
    {
        if (size != Size || ! std::equal (Header.begin(), Header.end(), data) || data[Size - 1] != 0xf7)
            return std::nullopt;

        std::uint64_t value = 0;

        for (int i = 0; i < SeedGroups; ++i)
        {
            const auto group = data[Header.size() + (size_t) i];

            if (group > 0x7f)
                return std::nullopt;

            value = (value << 7) | group;
        }

        return static_cast<std::int64_t> (value);
    }

private:
    static constexpr std::array<std::uint8_t, 9> Header { 0xf0, 0x7d, 'G', 'o', 'r', 'l', 'a', 'n', 0x01 };
};

} // namespace gorlan
