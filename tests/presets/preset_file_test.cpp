// .vstpreset writing and the strict reading of files from anywhere.
#include "presets/preset_file.h"
#include "shell/entry/plugin_ids.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {

using namespace veyra::presets;
using Bytes = std::vector<std::uint8_t>;

// Fills every field with something that would show a loss. The class id bytes differ from one
// another (3, 20, 37 and so on; the last, 15 * 17 + 3 = 258, wraps to 2), so a swapped order is
// seen. The name holds the five characters XML must escape.
PresetContents sample() {
    PresetContents contents;
    for (std::size_t i = 0; i < contents.classId.size(); ++i) contents.classId[i] = static_cast<std::uint8_t>(i * 17 + 3);
    for (int i = 0; i < 240; ++i) contents.componentState.push_back(static_cast<std::uint8_t>(i));
    contents.hasControllerState = true;
    contents.controllerState = {9, 8, 7};
    contents.meta = {"Odd & <Name> \"quoted\" 'x'", "Veyra Lumetta(e)", "Fx|Dynamics", "Vocal|Lead Vocal", "Smooth"};
    return contents;
}

// Copies with memcpy because a field may start at an offset that is not a multiple of 8. No bounds
// check: eight bytes must exist from that offset.
std::int64_t int64At(const Bytes& bytes, std::size_t at) {
    std::int64_t value = 0;
    std::memcpy(&value, bytes.data() + at, 8);
    return value;
}

void putInt64(Bytes& bytes, std::size_t at, std::int64_t value) { std::memcpy(bytes.data() + at, &value, 8); }

// Chunk list: 'List', count, then per entry id (4), offset (8), size (8).
std::size_t entryAt(const Bytes& bytes, std::size_t index) {
    // Byte 40 of the header holds the list's offset. The 8 skips the list's id and count, so entry
    // 1 starts 28 bytes into the list. Within an entry the offset field is at +4 and the size at
    // +12.
    return static_cast<std::size_t>(int64At(bytes, 40)) + 8 + index * 20;
}

TEST(PresetFile, KeepsEveryChunkAndAttributeThroughARoundTrip) {
    const auto original = sample();
    const auto decoded = decodePreset(encodePreset(original));
    EXPECT_EQ(decoded.classId, original.classId);
    EXPECT_EQ(decoded.componentState, original.componentState);
    EXPECT_TRUE(decoded.hasControllerState);
    EXPECT_EQ(decoded.controllerState, original.controllerState);
    EXPECT_EQ(decoded.meta.name, original.meta.name);
    EXPECT_EQ(decoded.meta.plugInName, original.meta.plugInName);
    EXPECT_EQ(decoded.meta.plugInCategory, original.meta.plugInCategory);
    EXPECT_EQ(decoded.meta.instrument, original.meta.instrument);
    EXPECT_EQ(decoded.meta.character, original.meta.character);

    // Without controller state the flag must come back false; an empty controller chunk would not
    // count as absent.
    auto bare = original;
    bare.hasControllerState = false;
    bare.controllerState.clear();
    EXPECT_FALSE(decodePreset(encodePreset(bare)).hasControllerState);
}

// Hosts find the plug-in by the header's text: the processor's four
// 32-bit words in hexadecimal, as the factory registers them.
TEST(PresetFile, HeaderNamesTheProcessorClassInHexadecimal) {
    auto contents = sample();
    veyra::kest::kProcessorUID.toTUID(reinterpret_cast<char*>(contents.classId.data()));
    const auto bytes = encodePreset(contents);
    // Stops here if the header is short, since the lines below index up to byte 40. 48 is 4 for
    // the magic, 4 for the version, 32 for the class id text and 8 for the list offset.
    ASSERT_GE(bytes.size(), 48u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "VST3");
    EXPECT_EQ(bytes[4], 1);
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 40), "9343F6EF6D3603A7FB8BA33F22572BA5");
    EXPECT_EQ(formatClassId(contents.classId), "9343F6EF6D3603A7FB8BA33F22572BA5");
}

// One way to spoil a good file: apply edits the bytes in place, and reason is a fragment the error
// text must contain.
struct Damage {
    const char* name;
    std::function<void(Bytes&)> apply;
    const char* reason;
};

TEST(PresetFile, RefusesDamagedFilesWithTheReason) {
    // Each case breaks one thing, so the reason shows which check refused it. Negative offsets
    // matter because they turn huge when read as unsigned. Cutting ten bytes leaves the last
    // 20-byte entry half there. The last case changes the second letter of the first entry's id,
    // which relies on the component chunk being listed first.
    const Damage cases[] = {
        {"empty", [](Bytes& b) { b.clear(); }, "not a VST 3 preset"},
        {"header cut", [](Bytes& b) { b.resize(20); }, "not a VST 3 preset"},
        {"another magic", [](Bytes& b) { b[0] = 'X'; }, "not a VST 3 preset"},
        {"class id not hexadecimal", [](Bytes& b) { b[20] = 'G'; }, "no valid class id"},
        {"list offset past the end", [](Bytes& b) { putInt64(b, 40, static_cast<std::int64_t>(b.size()) + 100); },
         "chunk list cannot be read"},
        {"negative list offset", [](Bytes& b) { putInt64(b, 40, -8); }, "chunk list cannot be read"},
        {"chunk past the end", [](Bytes& b) { putInt64(b, entryAt(b, 0) + 12, 1 << 20); }, "outside the file"},
        {"chunk before the data",
         [](Bytes& b) { putInt64(b, entryAt(b, 0) + 4, -16); }, "outside the file"},
        {"chunk list cut short", [](Bytes& b) { b.resize(b.size() - 10); }, "incomplete"},
        {"no component chunk", [](Bytes& b) { b[entryAt(b, 0) + 1] = 'x'; }, "no plug-in state"},
    };
    const auto good = encodePreset(sample());
    for (const auto& damage : cases) {
        SCOPED_TRACE(damage.name);
        // A fresh copy for each case, so damage does not pile up.
        auto bytes = good;
        damage.apply(bytes);
        try {
            decodePreset(bytes);
            // Reached when decodePreset returns normally. The failure is not fatal, so the
            // remaining cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const PresetError& error) {
            EXPECT_NE(std::string(error.what()).find(damage.reason), std::string::npos) << error.what();
        }
    }
}

TEST(PresetFile, ReadErrorsNameTheFile) {
    // The process id keeps test runs going on at the same time out of each other's folder.
    const auto folder = std::filesystem::temp_directory_path() / ("veyra-preset-file-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto missing = (folder / "missing.vstpreset").string();
    const auto damaged = (folder / "damaged.vstpreset").string();
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // read. It has the right magic but 21 bytes, less than the 48-byte header.
    std::ofstream(damaged, std::ios::binary) << "VST3 but nothing more";
    for (const auto& path : {missing, damaged}) {
        try {
            readPresetFile(path);
            ADD_FAILURE() << path << " accepted";
        } catch (const PresetError& error) {
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test.
            EXPECT_EQ(std::string(error.what()).rfind(path + ": ", 0), 0u) << error.what();
        }
    }
    std::filesystem::remove_all(folder);
}

// Other writers order, quote and space their attributes differently and
// add their own; a value may even contain text that looks like an id.
TEST(PresetMeta, ReadsOtherWritersMetaInfo) {
    // The first attribute's value unescapes to text that looks like the id Name; a reader that
    // searched for that text would return the wrong value as the preset's name.
    const auto meta = parseMetaInfoXml(
        "<?xml version='1.0'?>\n<MetaInfo>\n"
        "  <Attribute value=\"id=&quot;Name&quot;\" id=\"MusicalStyle\" type=\"string\"/>\n"
        "  <Attribute type='string' value='Rock &amp; Roll' id='Name' flags=''></Attribute>\n"
        "  <Attribute id = \"PlugInName\"   value = \"Some Other Plug-in\"/>\n"
        "  <Attribute id=\"MusicalCharacter\"/>\n"
        "</MetaInfo>\n");
    EXPECT_EQ(meta.name, "Rock & Roll");
    EXPECT_EQ(meta.plugInName, "Some Other Plug-in");
    // An attribute without a value and one that is absent, as for the instrument below, both read
    // as empty text.
    EXPECT_EQ(meta.character, "");
    EXPECT_EQ(meta.instrument, "");
}

}  // namespace
