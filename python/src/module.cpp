// The extension module qvdraw._qvdraw: the C library's calls for the
// Python package, the drawing on a thread of its own with the GIL
// released, Ctrl-C turned into the run's cancel flag.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "qvdraw.h"

namespace py = pybind11;

namespace {

struct Free {
    void operator()(qvdraw_result* r) const { qvdraw_result_free(r); }
};

// One run's result; the pixel array handed out refers to it.
class Result {
public:
    explicit Result(qvdraw_result* r) : r_(r) {}
    int status() const { return qvdraw_result_status(r_.get()); }
    int width() const { return qvdraw_result_width(r_.get()); }
    int height() const { return qvdraw_result_height(r_.get()); }
    int channels() const { return qvdraw_result_channels(r_.get()); }
    int format() const { return qvdraw_result_format(r_.get()); }
    int quality() const { return qvdraw_result_quality(r_.get()); }
    py::str messages() const {
        const char* m = qvdraw_result_messages(r_.get());
        return py::reinterpret_steal<py::str>(PyUnicode_DecodeLatin1(m, static_cast<Py_ssize_t>(std::strlen(m)), nullptr));
    }
    py::object labels() const {
        const char* l = qvdraw_result_labels(r_.get());
        if (!l) return py::none();
        return py::reinterpret_steal<py::str>(PyUnicode_DecodeLatin1(l, static_cast<Py_ssize_t>(std::strlen(l)), nullptr));
    }
    py::object encoded() const {
        size_t n = 0;
        const unsigned char* e = qvdraw_result_encoded(r_.get(), &n);
        if (!e) return py::none();
        return py::bytes(reinterpret_cast<const char*>(e), n);
    }
    const unsigned char* pixels() const { return qvdraw_result_pixels(r_.get()); }

private:
    std::unique_ptr<qvdraw_result, Free> r_;
};

// The pixels without a copy, read-only, keeping the result alive.
py::object pixel_array(py::object self) {
    const Result& r = self.cast<const Result&>();
    const unsigned char* p = r.pixels();
    if (!p) return py::none();
    const py::ssize_t h = r.height(), w = r.width(), c = r.channels();
    py::array_t<uint8_t> a({h, w, c}, {w * c, c, py::ssize_t{1}}, p, self);
    py::detail::array_proxy(a.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
    return std::move(a);
}

// Draws on a thread of its own while this one waits with the GIL released,
// taking it back every 50 ms to let Python see a signal; a KeyboardInterrupt
// (or any exception a signal handler raises) sets the cancel flag, and the
// exception is raised once the run has ended.
Result render(py::object scene, py::object path, const std::vector<std::string>& words) {
    // The scene's bytes are read where they are: a bytes object does not
    // change, and this frame holds it until the run has ended.
    const bool from_memory = !scene.is_none();
    char* data = nullptr;
    Py_ssize_t size = 0;
    std::string file;
    if (from_memory) {
        if (!PyBytes_Check(scene.ptr()) || PyBytes_AsStringAndSize(scene.ptr(), &data, &size) != 0)
            throw py::type_error("the scene's text is bytes");
    } else {
        file = path.cast<std::string>();
    }
    std::vector<const char*> w;
    for (const std::string& s : words) w.push_back(s.c_str());

    int cancel = 0;
    qvdraw_result* out = nullptr;
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    bool interrupted = false;
    {
        py::gil_scoped_release released;
        std::thread runner([&] {
            qvdraw_render_cancellable(from_memory ? data : nullptr, static_cast<size_t>(size), file.c_str(), w.data(),
                                      static_cast<int>(w.size()), &cancel, &out);
            std::lock_guard<std::mutex> g(m);
            done = true;
            cv.notify_all();
        });
        std::unique_lock<std::mutex> lk(m);
        while (!cv.wait_for(lk, std::chrono::milliseconds(50), [&] { return done; })) {
            if (interrupted) continue;
            lk.unlock();
            {
                py::gil_scoped_acquire held;
                if (PyErr_CheckSignals() != 0) {
                    interrupted = true;
                    __atomic_store_n(&cancel, 1, __ATOMIC_RELAXED);
                }
            }
            lk.lock();
        }
        lk.unlock();
        runner.join();
    }
    Result r(out);
    if (interrupted) throw py::error_already_set();
    if (!out) throw std::bad_alloc();
    return r;
}

py::bytes encode(py::array_t<uint8_t, py::array::c_style | py::array::forcecast> pixels, bool png, int quality) {
    if (pixels.ndim() != 3 || (pixels.shape(2) != 3 && pixels.shape(2) != 4))
        throw py::value_error("pixels must be an array of shape (height, width, 3) or (height, width, 4)");
    const int h = static_cast<int>(pixels.shape(0)), w = static_cast<int>(pixels.shape(1));
    const int c = static_cast<int>(pixels.shape(2));
    unsigned char* bytes = nullptr;
    size_t n = 0;
    {
        py::gil_scoped_release released;
        bytes = qvdraw_encode(pixels.data(), w, h, c, png ? 1 : 0, quality, &n);
    }
    if (!bytes) throw py::value_error("the pixels cannot be encoded (an empty picture, a side beyond 65500, or a quality outside 1 to 100)");
    py::bytes b(reinterpret_cast<const char*>(bytes), n);
    qvdraw_free(bytes);
    return b;
}

}  // namespace

PYBIND11_MODULE(_qvdraw, m) {
    m.doc() = "The C library's calls; use the qvdraw package.";
    py::class_<Result>(m, "Result")
        .def_property_readonly("status", &Result::status)
        .def_property_readonly("width", &Result::width)
        .def_property_readonly("height", &Result::height)
        .def_property_readonly("channels", &Result::channels)
        .def_property_readonly("format", &Result::format)
        .def_property_readonly("quality", &Result::quality)
        .def_property_readonly("messages", &Result::messages)
        .def_property_readonly("labels", &Result::labels)
        .def_property_readonly("encoded", &Result::encoded)
        .def_property_readonly("pixels", &pixel_array);
    m.def("render", &render, py::arg("scene"), py::arg("path"), py::arg("words"));
    m.def("encode", &encode, py::arg("pixels"), py::arg("png"), py::arg("quality"));
    m.def("version", [] { return std::string(qvdraw_version()); });
    m.def("library_versions", [] { return std::string(qvdraw_library_versions()); });
    m.attr("CANCELLED") = QVDRAW_CANCELLED;
    m.attr("JPEG") = QVDRAW_JPEG;
    m.attr("PNG") = QVDRAW_PNG;
}
