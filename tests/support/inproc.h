// Runs qvdraw in-process on a scene text and captures its standard error,
// its standard output and every output row handed to the image writer.
#pragma once

#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "driver/run.h"
#include "output/image_writer.h"
#include "text_lines.h"

namespace qvtest {

struct Picture : qv::RowTap {
    int width = 0, height = 0, flags = 0;
    std::vector<std::vector<unsigned char>> rgb;  // one packed row per output row
    std::vector<std::vector<int16_t>> alpha;
    void open(int w, int h, int f) override {
        width = w;
        height = h;
        flags = f;
    }
    void row(const unsigned char* p, const int16_t* a, int w) override {
        rgb.emplace_back(p, p + 3 * w);
        alpha.emplace_back(a ? std::vector<int16_t>(a, a + w) : std::vector<int16_t>());
    }
    // Component c (0 red, 1 green, 2 blue) of output pixel (x, y), 0-based.
    int at(int x, int y, int c) const { return rgb.at(static_cast<size_t>(y)).at(static_cast<size_t>(3 * x + c)); }
    int alpha_at(int x, int y) const { return alpha.at(static_cast<size_t>(y)).at(static_cast<size_t>(x)); }
};

struct InProc {
    int status = 0;
    std::string out, err;
    Picture pic;
    std::vector<std::string> lines() const {
        return split(err);
    }
};

inline InProc run_inproc(const std::string& scene, std::vector<std::string> args = {},
                         std::map<std::string, std::string> env = {}) {
    InProc r;
    qv::StringSink out, err;
    qv::RunIO io;
    io.args = std::move(args);
    io.env = [env](const char* name) -> const char* {
        auto it = env.find(name);
        return it == env.end() ? nullptr : it->second.c_str();
    };
    io.stdin_text = &scene;
    io.out = &out;
    io.err = &err;
    io.tap = &r.pic;
    r.status = qv::run(io);
    r.out = out.text;
    r.err = err.text;
    return r;
}

}  // namespace qvtest
