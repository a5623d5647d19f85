/*
 * Copies state to and from byte vectors through CLAP's C stream callbacks, captureless lambdas
 * that find their object again through ctx, which is why that object must stay at the address
 * where it was built.
 */
#include "ClapStreams.h"

#include <algorithm>
#include <cstring>

ClapStreams::Output::Output (std::size_t chunkBytes) : chunk (chunkBytes)
{
    stream.ctx = this;
    stream.write = [] (const clap_ostream* s, const void* buffer, std::uint64_t size) -> std::int64_t
    {
        auto& self = *static_cast<Output*> (s->ctx);
        // Checked before the copy, so the last chunk may pass the limit: with chunk 8 and a limit
        // of 10, 16 bytes get in before -1.
        if (self.bytes.size() >= self.failAfterBytes)
            return -1;
        const auto count = static_cast<std::size_t> (std::min<std::uint64_t> (size, self.chunk));
        const auto* data = static_cast<const char*> (buffer);
        self.bytes.insert (self.bytes.end(), data, data + count);
        return static_cast<std::int64_t> (count);
    };
}

ClapStreams::Input::Input (std::vector<char> content, std::size_t chunkBytes)
    : bytes (std::move (content)), chunk (chunkBytes)
{
    stream.ctx = this;
    stream.read = [] (const clap_istream* s, void* buffer, std::uint64_t size) -> std::int64_t
    {
        auto& self = *static_cast<Input*> (s->ctx);
        if (self.position >= self.failAfterBytes)
            return -1;
        const auto left = self.bytes.size() - self.position;
        // Once the content is used up left is 0, and the 0 returned is CLAP's end of stream.
        const auto count = static_cast<std::size_t> (std::min<std::uint64_t> ({size, self.chunk, left}));
        if (count > 0)
            std::memcpy (buffer, self.bytes.data() + self.position, count);
        self.position += count;
        return static_cast<std::int64_t> (count);
    };
}
