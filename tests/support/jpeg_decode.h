// Decodes a JPEG held in memory with libjpeg, keeping its comment markers.
#pragma once

#include <csetjmp>
#include <cstdio>
#include <string>
#include <vector>

extern "C" {
#include <jpeglib.h>
}

namespace qvtest {

// Turns the bytes of a JPEG into tightly packed pixel rows, with the size, component count,
// progressive flag and comment texts beside them. Any libjpeg error after the setjmp in
// decode_jpeg jumps back there through on_error and ends the call with ok false. A caller
// therefore checks ok before it relies on the other fields.
struct Decoded {
    bool ok = false;
    int width = 0, height = 0, components = 0;
    bool progressive = false;
    std::vector<std::string> comments;
    std::vector<unsigned char> pixels;  // packed rows
};

namespace detail {
// pub must stay the first member: libjpeg hands on_error a pointer to pub alone, and the cast back
// to Err reaches jump only while both share one address.
struct Err {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};
inline void on_error(j_common_ptr c) { std::longjmp(reinterpret_cast<Err*>(c->err)->jump, 1); }
}  // namespace detail

inline Decoded decode_jpeg(const std::string& data) {
    Decoded d;
    jpeg_decompress_struct cinfo;
    detail::Err err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = detail::on_error;
    jpeg_create_decompress(&cinfo);
    // A nonzero return means on_error jumped here; libjpeg's default error_exit would end the
    // whole test process instead.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        d.ok = false;
        return d;
    }
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(data.data()), static_cast<unsigned long>(data.size()));
    // Has to come before jpeg_read_header, since libjpeg skips comment markers unless told to save
    // them.
    jpeg_save_markers(&cinfo, JPEG_COM, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next)
        if (m->marker == JPEG_COM) d.comments.emplace_back(reinterpret_cast<const char*>(m->data), m->data_length);
    d.progressive = cinfo.progressive_mode;
    jpeg_start_decompress(&cinfo);
    d.width = static_cast<int>(cinfo.output_width);
    d.height = static_cast<int>(cinfo.output_height);
    d.components = cinfo.output_components;
    // The output sizes are set by jpeg_start_decompress, so this cannot move up. A 16 x 8 image of
    // 3 components takes 384 bytes, its rows 48 apart.
    d.pixels.resize(static_cast<size_t>(d.width) * d.height * d.components);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = &d.pixels[static_cast<size_t>(cinfo.output_scanline) * d.width * d.components];
        // libjpeg advances output_scanline itself, which moves row on and ends the loop.
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    d.ok = true;
    return d;
}

}  // namespace qvtest
