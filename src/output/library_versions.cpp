// The image libraries' versions for the version answer: libjpeg's from
// the headers it was built with (the library has no way to tell it at run
// time), libpng's from the headers and from the library in use.
#include "output/library_versions.h"

#include <cstdio>  // jpeglib.h needs FILE

extern "C" {
#include <jpeglib.h>
}
#include <png.h>

namespace qv {

namespace {

#define QV_TEXT(x) #x
#define QV_EXPANDED_TEXT(x) QV_TEXT(x)

std::string jpeg_version() {
    std::string v;
#ifdef LIBJPEG_TURBO_VERSION
    v = "libjpeg-turbo " QV_EXPANDED_TEXT(LIBJPEG_TURBO_VERSION) " (libjpeg version ";
#else
    v = "libjpeg (version ";
#endif
    return v + std::to_string(JPEG_LIB_VERSION) + ")";
}

}  // namespace

std::string library_versions() {
    const char* running = png_get_libpng_ver(nullptr);
    return "built with " + jpeg_version() + " and libpng " PNG_LIBPNG_VER_STRING ", running with libpng " +
           std::string(running ? running : "(unknown)");
}

}  // namespace qv
