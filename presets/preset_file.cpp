/*
 * Converts between preset contents in memory and the bytes of a VST 3 preset file. For writing,
 * the SDK's PresetFile lays out header, chunks and chunk list in a memory stream, which is then
 * copied out. For reading, size, signature and class-id digits are checked before the SDK parses a
 * copy of the bytes; the chunk count and each chunk's range are checked before any chunk is
 * copied. The meta-info XML is built and scanned by hand, with escaping on the way out and
 * unescaping on the way in. Reading from disk adds a size limit while loading and the path in
 * front of errors.
 */
#include "presets/preset_file.h"

#include <public.sdk/source/common/memorystream.h>
#include <public.sdk/source/vst/vstpresetfile.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace veyra::presets {

namespace {

using namespace Steinberg;
using Steinberg::Vst::PresetFile;

// 'VST3', version, 32 class-id characters, offset of the chunk list.
constexpr std::size_t kHeaderSize = 4 + 4 + 32 + 8;
// The class id text follows the 4-byte signature and the 4-byte version: 4 + 4 = 8.
constexpr std::size_t kClassIdOffset = 8;

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Does no range check of its own: decodePreset must have checked the entry against the same bytes,
// or the iterators would leave the span.
std::vector<std::uint8_t> chunkBytes(std::span<const std::uint8_t> bytes, const PresetFile::Entry& entry) {
    const auto begin = bytes.begin() + static_cast<std::ptrdiff_t>(entry.offset);
    return {begin, begin + static_cast<std::ptrdiff_t>(entry.size)};
}

// Escapes both kinds of quote, so the result fits an attribute value in either. '&' must be
// escaped too, or a name that contains "&lt;" would come back as "<".
void appendEscaped(std::string& out, std::string_view text) {
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c;
        }
    }
}

std::string unescaped(std::string_view text) {
    static constexpr std::pair<std::string_view, char> kEntities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    // Goes through the text once and never looks at its own output again, so "&amp;lt;" becomes
    // "&lt;" and not "<". An '&' that starts none of the five entities is copied as it stands.
    for (std::size_t i = 0; i < text.size();) {
        bool replaced = false;
        if (text[i] == '&') {
            for (const auto& [entity, c] : kEntities) {
                if (text.substr(i, entity.size()) == entity) {
                    out += c;
                    i += entity.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) {
            out += text[i++];
        }
    }
    return out;
}

// The unescaped value of `name="..."` (or '...') inside one tag's text.
bool tagAttribute(std::string_view tag, std::string_view name, std::string& value) {
    // The name can also turn up inside another word, as "id" does in "grid", so each hit must
    // follow a blank and lead to '=' and a quote. Otherwise the search goes on behind it.
    for (std::size_t at = 0; (at = tag.find(name, at)) != std::string_view::npos; at += name.size()) {
        const bool startsWord = at > 0 && (tag[at - 1] == ' ' || tag[at - 1] == '\t' || tag[at - 1] == '\n' ||
                                           tag[at - 1] == '\r');
        std::size_t p = at + name.size();
        while (p < tag.size() && (tag[p] == ' ' || tag[p] == '\t')) ++p;
        if (!startsWord || p >= tag.size() || tag[p] != '=') continue;
        ++p;
        while (p < tag.size() && (tag[p] == ' ' || tag[p] == '\t')) ++p;
        if (p >= tag.size() || (tag[p] != '"' && tag[p] != '\'')) continue;
        const char quote = tag[p];
        // The value ends at the same kind of quote that opened it, so '...' may hold a plain '"'.
        // Without a closing quote the tag is given up and value stays untouched.
        const auto end = tag.find(quote, p + 1);
        if (end == std::string_view::npos) return false;
        value = unescaped(tag.substr(p + 1, end - p - 1));
        return true;
    }
    return false;
}

void appendAttribute(std::string& xml, std::string_view id, std::string_view value, bool writeProtected) {
    // An absent attribute reads back as an empty string, so leaving out empty values loses nothing
    // in a round trip.
    if (value.empty()) return;
    xml += "\t<Attribute id=\"";
    appendEscaped(xml, id);
    xml += "\" value=\"";
    appendEscaped(xml, value);
    xml += "\" type=\"string\" flags=\"";
    xml += writeProtected ? "writeProtected" : "";
    xml += "\"/>\n";
}

}  // namespace

std::vector<std::uint8_t> encodePreset(const PresetContents& contents) {
    MemoryStream out;
    // Stack streams: the SDK's addRef/release pairs never bring them to zero.
    PresetFile file(&out);
    file.setClassID(FUID::fromTUID(reinterpret_cast<const char*>(contents.classId.data())));
    // MemoryStream takes a non-const pointer and works on the memory it is given without owning
    // it. The copies keep the const contents untouched and must outlive the streams.
    std::vector<std::uint8_t> component = contents.componentState;
    MemoryStream componentStream(component.data(), static_cast<TSize>(component.size()));
    std::vector<std::uint8_t> controller = contents.controllerState;
    MemoryStream controllerStream(controller.data(), static_cast<TSize>(controller.size()));
    const std::string xml = metaInfoXml(contents.meta);
    // The order matters: the header comes first, and the chunk list comes last because it records
    // where the chunks before it were placed. The && chain stops at the first step that fails.
    if (!file.writeHeader() || !file.storeComponentState(&componentStream) ||
        (contents.hasControllerState && !file.storeControllerState(&controllerStream)) ||
        !file.writeMetaInfo(xml.c_str(), static_cast<int32>(xml.size())) || !file.writeChunkList()) {
        throw PresetError("the preset could not be written");
    }
    // The data belongs to the local stream, so it is copied into the returned vector before the
    // stream goes away.
    const auto* data = reinterpret_cast<const std::uint8_t*>(out.getData());
    return {data, data + out.getSize()};
}

PresetContents decodePreset(std::span<const std::uint8_t> bytes) {
    // The size test comes first: it keeps memcmp and the header reads further down inside the
    // span. The header takes 4 + 4 + 32 + 8 = 48 bytes.
    if (bytes.size() < kHeaderSize || std::memcmp(bytes.data(), "VST3", 4) != 0) {
        throw PresetError("not a VST 3 preset file");
    }
    if (bytes.size() > kPresetFileLimit) {
        throw PresetError("too large for a preset file");
    }
    // The 33rd byte stays zero and ends the string for fromString.
    char classText[33] = {};
    std::memcpy(classText, bytes.data() + kClassIdOffset, 32);
    // A zero byte among the 32 is refused as well, so the text that reaches fromString has its
    // full length.
    for (int i = 0; i < 32; ++i) {
        if (!isHexDigit(classText[i])) {
            throw PresetError("the preset's header holds no valid class id");
        }
    }

    // The SDK reads through a stream; it gets a copy it may not write past.
    std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
    MemoryStream stream(copy.data(), static_cast<TSize>(copy.size()));
    PresetFile file(&stream);
    if (!file.readChunkList()) {
        throw PresetError("damaged preset file: its chunk list cannot be read");
    }
    // The SDK keeps whatever entries it could read; a list cut short means a
    // cut file, whose missing chunks would otherwise pass unnoticed.
    std::int64_t listOffset = 0;
    // The list offset fills the last 8 header bytes, from 48 - 8 = 40. It is used only after
    // readChunkList has succeeded, which itself had to follow this offset to the list. The count
    // sits 4 bytes into the list, behind the list's id.
    std::memcpy(&listOffset, bytes.data() + kHeaderSize - 8, 8);
    std::int32_t declared = 0;
    std::memcpy(&declared, bytes.data() + listOffset + 4, 4);
    if (declared != file.getEntryCount()) {
        throw PresetError("damaged preset file: its chunk list is incomplete");
    }
    const auto size = static_cast<TSize>(bytes.size());
    for (int32 i = 0; i < file.getEntryCount(); ++i) {
        const auto& entry = file.at(i);
        // Compares with size - offset, because offset + size could overflow for huge values; the
        // tests before it keep that difference from going negative. In a file of 1000 bytes,
        // offset 900 with size 100 passes, while size 101 fails since 1000 - 900 = 100. An offset
        // below 48 would point into the header.
        if (entry.offset < static_cast<TSize>(kHeaderSize) || entry.size < 0 || entry.offset > size ||
            entry.size > size - entry.offset) {
            throw PresetError("damaged preset file: a chunk lies outside the file");
        }
    }

    PresetContents contents;
    FUID cid;
    if (!cid.fromString(classText)) {
        throw PresetError("the preset's header holds no valid class id");
    }
    cid.toTUID(reinterpret_cast<char*>(contents.classId.data()));

    const auto* component = file.getEntry(Vst::kComponentState);
    // Only the component state is required. Controller state and meta-info may be absent and then
    // keep their defaults.
    if (component == nullptr) {
        throw PresetError("the preset holds no plug-in state");
    }
    contents.componentState = chunkBytes(bytes, *component);
    if (const auto* controller = file.getEntry(Vst::kControllerState)) {
        contents.hasControllerState = true;
        contents.controllerState = chunkBytes(bytes, *controller);
    }
    if (const auto* meta = file.getEntry(Vst::kMetaInfo)) {
        const auto xml = chunkBytes(bytes, *meta);
        // The view passed here points into xml, which lives until the call is done; the parsed
        // fields are strings of their own.
        contents.meta = parseMetaInfoXml({reinterpret_cast<const char*>(xml.data()), xml.size()});
    }
    return contents;
}

PresetContents readPresetFile(const std::string& path) {
    // The deleter closes the file on each way out, including the throws below.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) {
        throw PresetError(path + ": cannot read (" + std::strerror(errno) + ")");
    }
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[65536];
    for (;;) {
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, file.get());
        bytes.insert(bytes.end(), buffer, buffer + n);
        // Checked after each block, so a huge file is given up at most one 64 KiB buffer past the
        // limit instead of being loaded whole.
        if (bytes.size() > kPresetFileLimit) {
            throw PresetError(path + ": too large for a preset file");
        }
        // A short read means end of file or an error, and ferror tells which. A file of exactly
        // 65536 bytes takes a second read that returns 0.
        if (n < sizeof buffer) {
            if (std::ferror(file.get())) {
                throw PresetError(path + ": cannot read (" + std::strerror(errno) + ")");
            }
            break;
        }
    }
    try {
        return decodePreset(bytes);
    } catch (const PresetError& error) {
        throw PresetError(path + ": " + error.what());
    }
}

std::string formatClassId(const ClassId& id) {
    // Room for 32 digits and the terminating zero.
    char text[33] = {};
    FUID::fromTUID(reinterpret_cast<const char*>(id.data())).toString(text);
    return text;
}

std::string metaInfoXml(const PresetMeta& meta) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<MetaInfo>\n";
    // The last argument marks what identifies the plug-in as write-protected; name, instrument and
    // character stay editable.
    appendAttribute(xml, "MediaType", "VstPreset", true);
    appendAttribute(xml, "PlugInName", meta.plugInName, true);
    appendAttribute(xml, "PlugInCategory", meta.plugInCategory, true);
    appendAttribute(xml, "Name", meta.name, false);
    appendAttribute(xml, "MusicalInstrument", meta.instrument, false);
    appendAttribute(xml, "MusicalCharacter", meta.character, false);
    xml += "</MetaInfo>\n";
    return xml;
}

PresetMeta parseMetaInfoXml(std::string_view xml) {
    PresetMeta meta;
    const std::pair<std::string_view, std::string*> fields[] = {
        {"Name", &meta.name},
        {"PlugInName", &meta.plugInName},
        {"PlugInCategory", &meta.plugInCategory},
        {"MusicalInstrument", &meta.instrument},
        {"MusicalCharacter", &meta.character},
    };
    for (std::size_t at = 0; (at = xml.find("<Attribute", at)) != std::string_view::npos;) {
        // The first '>' ends the tag. appendEscaped writes '>' as "&gt;", so a value from
        // metaInfoXml cannot cut its own tag short.
        const auto end = xml.find('>', at);
        if (end == std::string_view::npos) break;
        const auto tag = xml.substr(at, end - at);
        at = end;
        std::string id;
        std::string value;
        // A tag without both attributes is passed over. An unknown id matches no field below, and
        // a repeated id leaves the last value standing.
        if (!tagAttribute(tag, "id", id) || !tagAttribute(tag, "value", value)) continue;
        for (const auto& [key, field] : fields) {
            if (id == key) *field = value;
        }
    }
    return meta;
}

}  // namespace veyra::presets
