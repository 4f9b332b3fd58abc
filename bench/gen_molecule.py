#!/usr/bin/env python3
# Writes the ball-and-stick benchmark molecule for N atoms: a chain folded
# into a ball with cross-links, as a qvdraw scene (standard output or -o)
# and, with --tachyon, the same molecule, view and light as a Tachyon scene.
# For N = 100000 the qvdraw scene is the one bench_draw builds, byte for byte.
"""Usage: gen_molecule.py N [-o scene.qvn] [--tachyon scene.dat]"""

import argparse
import ctypes
import ctypes.util
import math
import random
import sys
from array import array

BASE_N = 100000
BASE_R = 47.5  # ball radius at BASE_N; grows as N^(1/3), so density stays the same
BASE_DIVISOR = 100  # view scale divisor at BASE_N; grows with the ball, so framing stays the same

COLOURS = ((0.5, 0.5, 0.5), (0.2, 0.3, 1.0), (1.0, 0.15, 0.1), (1.0, 0.85, 0.2))
RADII = (0.7, 0.65, 0.6, 0.9)

# The walk is computed in single precision with the C library's logf and the
# C++ library's generators, so that the text matches bench_draw's exactly.
_libm = ctypes.CDLL(ctypes.util.find_library("m") or "libm.so.6")
_logf = _libm.logf
_logf.restype = ctypes.c_float
_logf.argtypes = [ctypes.c_float]


def mt19937(seed):
    """A generator seeded as std::mt19937(seed); getrandbits(32) is its next value."""
    mt = [seed & 0xFFFFFFFF]
    for i in range(1, 624):
        mt.append((1812433253 * (mt[-1] ^ (mt[-1] >> 30)) + i) & 0xFFFFFFFF)
    rng = random.Random()
    rng.setstate((3, tuple(mt + [624]), None))
    return rng


def scale_of(n):
    """How much larger the ball is than at BASE_N (1.0 exactly there)."""
    return (n / BASE_N) ** (1.0 / 3.0)


def molecule(n):
    """The atoms' x, y, z (single precision) and elements, in chain order."""
    f = array("f", [0.0])  # f[0] = v; f[0] rounds v to single precision

    def f32(v):
        f[0] = v
        return f[0]

    bits = mt19937(12345).getrandbits
    two32 = 4294967296.0
    below_one = f32(1.0 - 2.0**-24)

    def length32(v):
        # sqrt(v0 v0 + v1 v1 + v2 v2), each step rounded to single precision
        f[0] = v[0] * v[0]
        s = f[0]
        f[0] = v[1] * v[1]
        f[0] = s + f[0]
        s = f[0]
        f[0] = v[2] * v[2]
        f[0] = s + f[0]
        f[0] = math.sqrt(f[0])
        return f[0]

    def uniform():
        # generate_canonical<float>: one 32-bit draw, rounded to float, over 2^32
        f[0] = bits(32)
        u = f[0] / two32
        return below_one if u >= 1.0 else u

    saved = None

    def normal():
        # Marsaglia's polar method; the second value of a pair is kept
        nonlocal saved
        if saved is not None:
            v, saved = saved, None
            return v
        while True:
            f[0] = 2.0 * uniform() - 1.0
            x = f[0]
            f[0] = 2.0 * uniform() - 1.0
            y = f[0]
            f[0] = x * x
            xx = f[0]
            f[0] = y * y
            f[0] = xx + f[0]
            r2 = f[0]
            if not (r2 > 1.0 or r2 == 0.0):
                break
        f[0] = -2.0 * _logf(r2) / r2
        f[0] = math.sqrt(f[0])
        mult = f[0]
        f[0] = x * mult
        saved = f[0]
        f[0] = y * mult
        return f[0]

    R = f32(BASE_R * scale_of(n))
    step = 1.5
    c09, c01, c15, c06 = f32(0.9), f32(0.1), 1.5, f32(0.6)
    xs, ys, zs = array("f"), array("f"), array("f")
    es = array("b")
    p = [0.0, 0.0, 0.0]
    d = [1.0, 0.0, 0.0]
    for i in range(n):
        es.append(0 if uniform() < c06 else 1 if uniform() < 0.5 else 2 if uniform() < c09 else 3)
        xs.append(p[0])
        ys.append(p[1])
        zs.append(p[2])
        # Persistent direction with noise; inward when outside the ball.
        for k in range(3):
            f[0] = c09 * normal()
            f[0] = d[k] + f[0]
            d[k] = f[0]
        dist = length32(p)
        f[0] = c01 * uniform()
        f[0] = c09 + f[0]
        f[0] = R * f[0]
        if dist > f[0]:
            for k in range(3):
                f[0] = c15 * p[k]
                f[0] = f[0] / dist
                f[0] = d[k] - f[0]
                d[k] = f[0]
        length = length32(d)
        for k in range(3):
            f[0] = d[k] / length
            d[k] = f[0]
            f[0] = step * d[k]
            f[0] = p[k] + f[0]
            p[k] = f[0]
    return xs, ys, zs, es


def cross_links(n):
    """Cross-links from every tenth atom to the third after it, up to 1.1 N bonds in all."""
    return min(11 * n // 10 - (n - 1), (n - 4) // 10 + 1)


def bonds(n):
    """The chain's bonds, then the cross-links."""
    yield from ((i - 1, i) for i in range(1, n))
    yield from ((i, i + 3) for i in range(0, 10 * cross_links(n), 10))


def divisor(n):
    """The view's scale divisor as the scene writes it."""
    return "%.6g" % (BASE_DIVISOR * scale_of(n))


def header(n):
    return ("molecule benchmark\n64 64\n16 16\n4\n0 0 0\nT\n25\n0.15\n0.3\n0.3\n0\n1 1 1\n"
            "1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 %s\n3\n*\n*\n*\n" % divisor(n))


def write_lines(out, lines):
    """Writes the lines in blocks, so that no whole scene is held as text."""
    block = []
    for line in lines:
        block.append(line)
        if len(block) == 65536:
            out.write("".join(block))
            block.clear()
    out.write("".join(block))


def write_scene(out, n, mol):
    xs, ys, zs, es = mol
    out.write(header(n))
    write_lines(out, ("2\n%.3f %.3f %.3f %.2f %.2f %.2f %.2f\n" % ((xs[k], ys[k], zs[k], RADII[e]) + COLOURS[e])
                      for k, e in enumerate(es)))
    write_lines(out, ("5\n%.3f %.3f %.3f 0.2 %.3f %.3f %.3f 0.2 0.8 0.8 0.8\n"
                      % (xs[a], ys[a], zs[a], xs[b], ys[b], zs[b]) for a, b in bonds(n)))


def write_tachyon(out, n, mol, size):
    # Tachyon's frame is left-handed: z is mirrored, and the camera looks
    # along +z from the front, so x runs right and y up as in qvdraw's
    # picture.  Orthographic zoom 1 shows one unit across the image.
    xs, ys, zs, es = mol
    width = float(divisor(n))  # scene units across the picture
    out.write("BEGIN_SCENE\nRESOLUTION %d %d\n" % (size, size))
    out.write("CAMERA\n  PROJECTION ORTHOGRAPHIC\n  ZOOM %.9g\n  ASPECTRATIO 1.0\n  ANTIALIASING 0\n"
              "  RAYDEPTH 4\n  CENTER 0 0 %.6g\n  VIEWDIR 0 0 1\n  UPDIR 0 1 0\nEND_CAMERA\n"
              % (1.0 / width, -10.0 * width))
    out.write("BACKGROUND 0 0 0\n")
    # The light shines from (1, 1, 1) in qvdraw's frame, (1, 1, -1) here;
    # Tachyon's direction is the way the light travels.
    out.write("DIRECTIONAL_LIGHT DIRECTION -1 -1 1 COLOR 1 1 1\n")
    for k, c in enumerate(COLOURS + ((0.8, 0.8, 0.8),)):
        out.write("TEXDEF t%d AMBIENT 0.3 DIFFUSE 0.7 SPECULAR 0 OPACITY 1 "
                  "PHONG PLASTIC 0.3 PHONG_SIZE 25 COLOR %.2f %.2f %.2f TEXFUNC 0\n" % ((k,) + c))
    # Positions to three decimals, as the qvdraw scene has them.
    write_lines(out, ("SPHERE CENTER %.3f %.3f %.3f RAD %.2f t%d\n" % (xs[k], ys[k], -zs[k], RADII[e], e)
                      for k, e in enumerate(es)))

    write_lines(out, ("FCYLINDER BASE %.3f %.3f %.3f APEX %.3f %.3f %.3f RAD 0.2 t4\n"
                      % (xs[a], ys[a], -zs[a], xs[b], ys[b], -zs[b]) for a, b in bonds(n)))
    out.write("END_SCENE\n")


def main():
    ap = argparse.ArgumentParser(description="Writes the ball-and-stick benchmark molecule.")
    ap.add_argument("n", type=int, help="number of atoms (at least 4)")
    ap.add_argument("-o", "--out", help="qvdraw scene file (default: standard output)")
    ap.add_argument("--tachyon", metavar="FILE", help="also write the molecule as a Tachyon scene")
    ap.add_argument("--tachyon-size", type=int, default=1024, metavar="PIXELS",
                    help="Tachyon picture width and height (default 1024)")
    a = ap.parse_args()
    if a.n < 4:
        ap.error("N must be at least 4")
    mol = molecule(a.n)
    if a.out:
        with open(a.out, "w") as out:
            write_scene(out, a.n, mol)
    else:
        write_scene(sys.stdout, a.n, mol)
    if a.tachyon:
        with open(a.tachyon, "w") as out:
            write_tachyon(out, a.n, mol, a.tachyon_size)
    nb = a.n - 1 + cross_links(a.n)
    print("%d atoms, %d bonds, %d records" % (a.n, nb, a.n + nb), file=sys.stderr)


if __name__ == "__main__":
    main()
