// Decodes a PNG held in memory with libpng, keeping its text chunks.
#pragma once

#include <png.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace qvtest {

// Reads a PNG into one byte vector per row plus a map of its text entries. decode_png checks the
// signature, then libpng pulls the data through png_read_mem, which moves a position along the
// caller's string. Bad signatures return early and libpng errors jump back to the setjmp; both
// leave ok false.
struct DecodedPng {
    bool ok = false;
    int width = 0, height = 0, channels = 0;
    std::map<std::string, std::string> text;
    std::vector<std::vector<unsigned char>> rows;
};

namespace detail {
struct PngSrc {
    const std::string* data;
    size_t pos;
};
inline void png_read_mem(png_structp png, png_bytep out, size_t n) {
    auto* s = static_cast<PngSrc*>(png_get_io_ptr(png));
    // png_error does not return, so the copy never runs past the string: with 10 bytes held and
    // pos at 8, a request for 4 stops here.
    if (s->pos + n > s->data->size()) png_error(png, "truncated");
    std::memcpy(out, s->data->data() + s->pos, n);
    s->pos += n;
}
}  // namespace detail

inline DecodedPng decode_png(const std::string& data) {
    DecodedPng d;
    if (data.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(data.data()), 0, 8)) return d;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    detail::PngSrc src{&data, 0};
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        d.ok = false;
        return d;
    }
    png_set_read_fn(png, &src, detail::png_read_mem);
    png_read_info(png, info);
    d.width = static_cast<int>(png_get_image_width(png, info));
    d.height = static_cast<int>(png_get_image_height(png, info));
    d.channels = png_get_channels(png, info);
    // No transformations are requested, so rows hold samples as the file stores them: 16-bit
    // samples take two bytes, and depths below 8 stay packed.
    d.rows.assign(static_cast<size_t>(d.height), std::vector<unsigned char>(png_get_rowbytes(png, info)));
    for (auto& r : d.rows) png_read_row(png, r.data(), nullptr);
    // Reading on to the end before png_get_text also picks up text chunks that follow the image
    // data.
    png_read_end(png, info);
    png_textp t;
    int n = 0;
    png_get_text(png, info, &t, &n);
    // A keyword that occurs twice keeps its last text.
    for (int k = 0; k < n; ++k) d.text[t[k].key] = t[k].text;
    png_destroy_read_struct(&png, &info, nullptr);
    d.ok = true;
    return d;
}

}  // namespace qvtest
