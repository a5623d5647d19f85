/*
 * Converts between a preset held in memory and the bytes of a .vstpreset file, and builds the XML
 * that describes the preset. Writing runs front to back and fills in the header's list offset
 * afterwards, since it is known only once the chunks are out. Reading goes from the header to the
 * chunk list and then to the chunks, and the first failed check ends it with a reason in whyNot.
 * The helpers that read integers and copy chunks do no range checks of their own, so the checks
 * have to stay ahead of them.
 */
#include "VstPresetFile.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>

namespace
{
constexpr char headerId[] = "VST3";
constexpr char componentId[] = "Comp";
constexpr char controllerId[] = "Cont";
constexpr char metaInfoId[] = "Info";
constexpr char listId[] = "List";
constexpr size_t listEntrySize = 4 + 8 + 8;

// Hosts give up on lists longer than this; the SDK's own reader stops at 128 entries.
constexpr uint32_t maxListEntries = 128;

// Copies exactly four characters, which keeps the constant's terminating zero out of the file.
void appendId (std::vector<char>& out, const char* id)
{
    out.insert (out.end(), id, id + 4);
}

// Shifts the value out lowest byte first, so the result does not depend on the machine's byte
// order: 48 as a 64-bit integer becomes 0x30 and seven zero bytes.
template <typename Integer>
void appendLittleEndian (std::vector<char>& out, Integer value)
{
    const auto bits = static_cast<uint64_t> (value);

    for (size_t byte = 0; byte < sizeof (Integer); ++byte)
        out.push_back (static_cast<char> ((bits >> (8 * byte)) & 0xff));
}

// The caller must know that sizeof (Integer) bytes exist at the offset; nothing is checked here.
template <typename Integer>
Integer readLittleEndian (const std::vector<char>& bytes, size_t offset)
{
    uint64_t bits = 0;

    // Without the step through unsigned char, a byte of 0x80 or more would be sign-extended where
    // char is signed, and would set all the bits above it.
    for (size_t byte = 0; byte < sizeof (Integer); ++byte)
        bits |= static_cast<uint64_t> (static_cast<unsigned char> (bytes[offset + byte])) << (8 * byte);

    return static_cast<Integer> (bits);
}

bool hasIdAt (const std::vector<char>& bytes, size_t offset, const char* id)
{
    return offset + 4 <= bytes.size() && std::memcmp (bytes.data() + offset, id, 4) == 0;
}

// Works on one input character at a time, so the ampersand of an inserted entity is not escaped
// again. Single quotes stay as they are because makeMetaInfo puts its values in double quotes.
// Bytes of multi-byte UTF-8 characters pass through unchanged.
std::string escapeXml (const std::string& text)
{
    std::string escaped;

    for (const char c : text)
    {
        switch (c)
        {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        default:
            escaped += c;
        }
    }

    return escaped;
}

struct Chunk
{
    // The fifth byte stays zero, so the ID can be used as a C string in the error message.
    char id[5] = {};
    uint64_t offset = 0;
    uint64_t size = 0;
};

// Expects at least headerSize bytes, which fromBytes has checked. The list offset is the header's
// last field, at byte 48 - 8 = 40.
std::optional<std::vector<Chunk>> readChunkList (const std::vector<char>& bytes, std::string& whyNot)
{
    const auto listOffset = readLittleEndian<uint64_t> (bytes, VstPresetFile::headerSize - 8);

    // The order matters: the offset is known to be within the bytes before it is subtracted from
    // their size, which would otherwise wrap around. The eight bytes asked for are the list's ID
    // and its entry count.
    if (listOffset < VstPresetFile::headerSize || listOffset > bytes.size() ||
        bytes.size() - listOffset < 8 || !hasIdAt (bytes, static_cast<size_t> (listOffset), listId))
    {
        whyNot = "its chunk list is missing, so the file is cut short or damaged";
        return std::nullopt;
    }

    const auto listStart = static_cast<size_t> (listOffset);
    const auto count = readLittleEndian<uint32_t> (bytes, listStart + 4);

    // Dividing the space that is left avoids a product that could overflow. Three entries need 60
    // bytes; with 59 left, 59 / 20 gives 2 and the list is refused. This also comes before the
    // vector is sized from the count.
    if (count == 0 || count > maxListEntries || (bytes.size() - listStart - 8) / listEntrySize < count)
    {
        whyNot = "its chunk list is cut short or damaged";
        return std::nullopt;
    }

    std::vector<Chunk> chunks (count);

    for (uint32_t index = 0; index < count; ++index)
    {
        const auto entry = listStart + 8 + index * listEntrySize;
        auto& chunk = chunks[index];
        std::memcpy (chunk.id, bytes.data() + entry, 4);
        chunk.offset = readLittleEndian<uint64_t> (bytes, entry + 4);
        chunk.size = readLittleEndian<uint64_t> (bytes, entry + 12);

        // A chunk has to lie between the header and the list. The size is compared with the room
        // left after the offset, because offset + size could wrap around for huge values. An empty
        // chunk right at the list's start passes.
        if (chunk.offset < VstPresetFile::headerSize || chunk.offset > listOffset ||
            chunk.size > listOffset - chunk.offset)
        {
            whyNot = std::string ("its \"") + chunk.id + "\" chunk lies outside the file";
            return std::nullopt;
        }
    }

    return chunks;
}

// When an ID occurs twice, the first entry wins. The pointer refers into the given vector and is
// valid only as long as that vector is.
const Chunk* findChunk (const std::vector<Chunk>& chunks, const char* id)
{
    const auto found =
        std::find_if (chunks.begin(), chunks.end(),
                      [id] (const Chunk& chunk) { return std::memcmp (chunk.id, id, 4) == 0; });
    return found != chunks.end() ? &*found : nullptr;
}

std::vector<char> chunkBytes (const std::vector<char>& bytes, const Chunk& chunk)
{
    const auto begin = bytes.begin() + static_cast<std::ptrdiff_t> (chunk.offset);
    return std::vector<char> (begin, begin + static_cast<std::ptrdiff_t> (chunk.size));
}
} // namespace

// With 100 bytes of component state, no controller state and 50 bytes of XML, the chunks start at
// 48, 148 and 148 and the list at 198. The list takes 8 + 3 * 20 = 68 bytes, so the file has 266.
// An empty chunk still gets its entry.
std::vector<char> VstPresetFile::toBytes() const
{
    std::vector<char> out;
    appendId (out, headerId);
    appendLittleEndian<int32_t> (out, formatVersion);
    std::string id = classId;
    // Keeps the header at its fixed size whatever the identifier's length: a longer one is cut, a
    // shorter one is filled with zero bytes, which fromBytes does not accept as hexadecimal.
    id.resize (classIdLength, '\0');
    out.insert (out.end(), id.begin(), id.end());
    const auto listOffsetPosition = out.size();
    appendLittleEndian<int64_t> (out, 0);

    struct Written
    {
        const char* id;
        size_t offset;
        size_t size;
    };

    std::vector<Written> written;
    const auto writeChunk = [&] (const char* chunkId, const char* data, size_t size)
    {
        written.push_back ({chunkId, out.size(), size});
        out.insert (out.end(), data, data + size);
    };

    writeChunk (componentId, componentState.data(), componentState.size());
    writeChunk (controllerId, controllerState.data(), controllerState.size());
    writeChunk (metaInfoId, metaInfo.data(), metaInfo.size());

    // Overwrites the eight zero bytes reserved in the header. This must happen before the list is
    // appended, while the size of the output is still the list's offset.
    std::vector<char> listOffset;
    appendLittleEndian<int64_t> (listOffset, out.size());
    std::copy (listOffset.begin(), listOffset.end(),
               out.begin() + static_cast<std::ptrdiff_t> (listOffsetPosition));

    appendId (out, listId);
    appendLittleEndian<int32_t> (out, static_cast<int32_t> (written.size()));

    for (const auto& chunk : written)
    {
        appendId (out, chunk.id);
        appendLittleEndian<int64_t> (out, chunk.offset);
        appendLittleEndian<int64_t> (out, chunk.size);
    }

    return out;
}

std::optional<VstPresetFile> VstPresetFile::fromBytes (const std::vector<char>& bytes, std::string& whyNot)
{
    if (bytes.size() < headerSize || !hasIdAt (bytes, 0, headerId))
    {
        whyNot = "it is not a VST3 preset file";
        return std::nullopt;
    }

    if (readLittleEndian<int32_t> (bytes, 4) != formatVersion)
    {
        whyNot = "it is a VST3 preset of a format version other than " + std::to_string (formatVersion);
        return std::nullopt;
    }

    VstPresetFile file;
    file.classId.assign (bytes.data() + 8, classIdLength);

    // Taking each character as unsigned char matters: isxdigit is undefined for negative values
    // other than EOF.
    if (!std::all_of (file.classId.begin(), file.classId.end(),
                      [] (unsigned char c) { return std::isxdigit (c) != 0; }))
    {
        whyNot = "its class identifier is not 32 hexadecimal characters";
        return std::nullopt;
    }

    const auto chunks = readChunkList (bytes, whyNot);

    if (!chunks.has_value())
        return std::nullopt;

    const auto* component = findChunk (*chunks, componentId);

    if (component == nullptr)
    {
        whyNot = "it holds no component state";
        return std::nullopt;
    }

    file.componentState = chunkBytes (bytes, *component);

    // Unlike the component state, these two chunks are optional; when one is absent its member
    // stays empty and reading still succeeds.
    if (const auto* controller = findChunk (*chunks, controllerId))
        file.controllerState = chunkBytes (bytes, *controller);

    if (const auto* info = findChunk (*chunks, metaInfoId))
    {
        const auto text = chunkBytes (bytes, *info);
        file.metaInfo.assign (text.begin(), text.end());
    }

    return file;
}

// Every value is escaped, while IDs and flags are literals that need no escaping. The preset's
// name is the one attribute without the writeProtected flag.
std::string VstPresetFile::makeMetaInfo (const std::string& presetName, const std::string& pluginName,
                                         const std::string& pluginCategory)
{
    const auto attribute = [] (const char* id, const std::string& value, const char* flags)
    {
        return std::string ("\t<Attribute id=\"") + id + "\" value=\"" + escapeXml (value) +
               "\" type=\"string\" flags=\"" + flags + "\"/>\n";
    };

    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<MetaInfo>\n" +
           attribute ("MediaType", "VstPreset", "writeProtected") +
           attribute ("PlugInCategory", pluginCategory, "writeProtected") +
           attribute ("PlugInName", pluginName, "writeProtected") + attribute ("Name", presetName, "") +
           "</MetaInfo>\n";
}
