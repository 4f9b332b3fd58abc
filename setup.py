"""Builds the extension qvdraw._qvdraw: CMake builds the static libqvdraw
with the program's own flags (no contraction into fused multiply-adds),
and the extension links it.  The version is the CMake project's."""
import os
import re
import subprocess

import pybind11
from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = os.path.dirname(os.path.abspath(__file__))


def version():
    with open(os.path.join(ROOT, "CMakeLists.txt")) as f:
        return re.search(r"project\(qvdraw VERSION ([0-9.]+)", f.read()).group(1)


class BuildWithLibrary(build_ext):
    def run(self):
        lib_build = os.path.join(os.path.abspath(self.build_temp), "libqvdraw")
        subprocess.check_call(["cmake", "-S", ROOT, "-B", lib_build, "-DCMAKE_BUILD_TYPE=Release", "-DQV_TESTS=OFF",
                               "-DQV_BENCH=OFF", "-DQV_PYTHON=OFF"])
        subprocess.check_call(["cmake", "--build", lib_build, "--target", "qvdraw_static", "-j",
                               str(os.cpu_count() or 2)])
        for ext in self.extensions:
            ext.extra_objects = [os.path.join(lib_build, "libqvdraw.a")]
        super().run()


setup(
    version=version(),
    ext_modules=[
        Extension(
            "qvdraw._qvdraw",
            ["python/src/module.cpp"],
            include_dirs=[os.path.join(ROOT, "include"), pybind11.get_include()],
            libraries=["png", "jpeg", "pthread"],
            extra_compile_args=["-std=c++17", "-fvisibility=hidden", "-ffp-contract=off"],
            language="c++",
        )
    ],
    cmdclass={"build_ext": BuildWithLibrary},
)
