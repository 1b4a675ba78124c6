// The renderer's state-file reading with arbitrary file contents, handed on
// as the renderer hands it: to the processor's setState and the
// controller's setComponentState. Either both take the file's 240 bytes
// exactly, or neither changes.
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "fuzz/fuzz_support.h"
#include "params/state_block.h"
#include "tools/render/render_error.h"
#include "tools/render/wav_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace veyra::fuzz;
    static const int fd = ::memfd_create("veyra-fuzz-state", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    require(fd >= 0 && ::ftruncate(fd, 0) == 0);
    require(::pwrite(fd, data, size, 0) == static_cast<ssize_t>(size));
    std::vector<std::uint8_t> bytes;
    try {
        // The renderer's limit for a state file.
        bytes = veyra::render::readBytes(path, 1 << 20);
    } catch (const veyra::render::RenderError&) {
        return 0;
    }
    require(bytes.size() == size);
    const auto processorBefore = processorState();
    const auto controllerBefore = controllerState();
    MemoryStream toProcessor(bytes);
    MemoryStream toController(bytes);
    const bool processorTook = processor().setState(&toProcessor) == Steinberg::kResultOk;
    const bool controllerTook = controller().setComponentState(&toController) == Steinberg::kResultOk;
    require(processorTook == controllerTook);
    require(processorTook == (bytes.size() == veyra::kest::kStateBlockSize && processorState() == bytes));
    if (processorTook) {
        require(controllerState() == bytes);
    } else {
        require(processorState() == processorBefore && controllerState() == controllerBefore);
    }
    return 0;
}
