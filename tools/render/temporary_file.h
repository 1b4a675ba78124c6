#pragma once

#include <string>

namespace veyra::render {

// A file created next to its final path under a hidden temporary name;
// commit() renames it into place, otherwise the destructor removes it.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& finalPath);  // throws RenderError
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int descriptor() const { return fd_; }
    const std::string& path() const { return temporaryPath_; }
    // Closes the descriptor and renames; throws RenderError.
    void commit();

private:
    std::string finalPath_;
    std::string temporaryPath_;
    int fd_ = -1;
    bool committed_ = false;
};

}  // namespace veyra::render
