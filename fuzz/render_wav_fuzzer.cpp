// The renderer's audio-file reading with arbitrary file contents: a file is
// read into equal-length channels with a sample rate, or refused with a
// RenderError; nothing else may happen, and its header's claims cost no
// more memory than its contents.
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "fuzz/fuzz_support.h"
#include "tools/render/render_error.h"
#include "tools/render/wav_file.h"

namespace {

// One in-memory file for the whole run, reached through its /proc path.
const std::string& scratchPath(int& fd) {
    static int descriptor = ::memfd_create("veyra-fuzz-wav", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(descriptor);
    fd = descriptor;
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using veyra::fuzz::require;
    int fd = -1;
    const std::string& path = scratchPath(fd);
    require(fd >= 0 && ::ftruncate(fd, 0) == 0);
    require(::pwrite(fd, data, size, 0) == static_cast<ssize_t>(size));
    try {
        const auto audio = veyra::render::readAudioFile(path);
        require(audio.sampleRate >= 1 && audio.channelCount() >= 1);
        for (const auto& channel : audio.channels) require(channel.size() == audio.frames());
    } catch (const veyra::render::RenderError&) {
    }
    return 0;
}
