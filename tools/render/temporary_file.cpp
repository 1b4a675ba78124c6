/*
 * Gives writers a scratch file beside the target and moves it into place once complete. The
 * constructor creates and opens it, callers write through its descriptor, and commit() flushes,
 * closes and renames. Until committed_ is set the destructor deletes the scratch file, so an
 * exception in between leaves an existing target untouched.
 */
#include "tools/render/temporary_file.h"

#include "tools/render/render_error.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace veyra::render {

TemporaryFile::TemporaryFile(const std::string& finalPath) : finalPath_(finalPath) {
    const std::filesystem::path target(finalPath);
    if (target.filename().empty()) {
        throw RenderError("not a file name: " + finalPath);
    }
    // Same folder as the target, so the final rename cannot cross file systems.
    const auto folder = target.parent_path();
    // For out/mix.wav the pattern is out/.mix.wav.partial-XXXXXX; mkstemp overwrites the six X's
    // in place, hence the writable, null-terminated copy.
    std::string hidden(".");
    hidden += target.filename().string();
    hidden += ".partial-XXXXXX";
    const auto pattern = (folder / hidden).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd_ = ::mkstemp(name.data());
    if (fd_ < 0) {
        throw RenderError("cannot write " + finalPath + ": " + std::strerror(errno));
    }
    temporaryPath_ = name.data();
    // mkstemp makes the file private; give it the permissions a new file gets.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd_, 0666 & ~mask);
}

TemporaryFile::~TemporaryFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    if (!committed_) {
        ::unlink(temporaryPath_.c_str());
    }
}

void TemporaryFile::commit() {
    // Flushing precedes the rename so that the final name does not point at data still unwritten
    // after a crash.
    if (::fsync(fd_) != 0 || ::close(fd_) != 0) {
        fd_ = -1;
        throw RenderError("cannot write " + finalPath_ + ": " + std::strerror(errno));
    }
    fd_ = -1;
    if (std::rename(temporaryPath_.c_str(), finalPath_.c_str()) != 0) {
        throw RenderError("cannot write " + finalPath_ + ": " + std::strerror(errno));
    }
    committed_ = true;
}

}  // namespace veyra::render
