#pragma once

#include <clap/clap.h>

#include <cstddef>
#include <vector>

/** The streams a host hands to state save and load, over bytes in memory. Each call moves at
    most chunkBytes, as hosts that deliver a state in pieces do; a stream may be told to fail
    (return -1) once failAfterBytes have passed. */
class ClapStreams
{
public:
    struct Output
    {
        explicit Output (std::size_t chunkBytes = 1 << 20);
        const clap_ostream* get() const noexcept { return &stream; }

        std::vector<char> bytes;
        std::size_t chunk;
        std::size_t failAfterBytes = static_cast<std::size_t> (-1);
        clap_ostream stream{};
    };

    struct Input
    {
        explicit Input (std::vector<char> content, std::size_t chunkBytes = 1 << 20);
        const clap_istream* get() const noexcept { return &stream; }

        std::vector<char> bytes;
        std::size_t position = 0;
        std::size_t chunk;
        std::size_t failAfterBytes = static_cast<std::size_t> (-1);
        clap_istream stream{};
    };
};
