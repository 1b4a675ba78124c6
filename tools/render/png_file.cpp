/*
 * Encodes a surface as PNG straight into a temporary file's descriptor and commits the file only
 * once Cairo reports success.
 */
#include "tools/render/png_file.h"

#include "tools/render/render_error.h"
#include "tools/render/temporary_file.h"

#include <unistd.h>

namespace veyra::render {

namespace {

cairo_status_t toDescriptor(void* closure, const unsigned char* data, unsigned int length) {
    const int fd = *static_cast<int*>(closure);
    while (length > 0) {
        // A write may take fewer bytes than asked: if 4096 of 8192 go out, the loop sends the
        // remaining 4096.
        const ssize_t written = ::write(fd, data, length);
        if (written <= 0) return CAIRO_STATUS_WRITE_ERROR;
        data += written;
        length -= static_cast<unsigned int>(written);
    }
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

void writePngAtomically(cairo_surface_t* surface, const std::string& path) {
    TemporaryFile file(path);
    int fd = file.descriptor();
    if (cairo_surface_write_to_png_stream(surface, &toDescriptor, &fd) != CAIRO_STATUS_SUCCESS)
        throw RenderError("cannot write " + path);
    // Reached only after a complete write; the throw above leaves without committing.
    file.commit();
}

}  // namespace veyra::render
