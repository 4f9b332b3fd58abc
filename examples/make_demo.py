#!/usr/bin/env python3
"""Writes demo.qvn: a small molecule with shadows floating over a wavy,
smoothly shaded sheet with vertex colours, a glass sphere holding a ruby,
and linear fog.  Run from this directory: python3 make_demo.py > demo.qvn"""
import math

out = []
w = out.append

# Header: 40 x 30 tiles of 16 pixels, drawn at 1.5 times (scheme 4) and
# reduced to 640 x 480; shadows on; light from the upper right, in front.
tilt = math.radians(28)  # look down on the sheet
c, s = math.cos(tilt), math.sin(tilt)
w("qvdraw demo: molecule over a wavy sheet, glass, fog")
w("40 30")
w("16 16")
w("4")
w("0.72 0.78 0.88")
w("T")
w("40")
w("0.15")
w("0.35")
w("0.3")
w("6")
w("1 1.5 1.2")
# Rotation about x (rows are the images of the x, y, z axes), scaled down by 9.
w("1 0 0 0")
w(f"0 {c:.6f} {s:.6f} 0")
w(f"0 {-s:.6f} {c:.6f} 0")
w("0 0.1 0.3 9")
w("3")
w("*")
w("*")
w("*")

w("# fog that thickens with depth, in the background's colour")
w("16")
w("FOG 0 0 0 0.25")

# The sheet: z = f(x, y) over a grid, written as a height field in the
# scene's x-z plane (y up), with vertex normals and vertex colours.
def height(x, z):
    return -2.2 + 0.35 * math.sin(0.9 * x) * math.cos(0.7 * z)

def normal(x, z):
    dx = 0.35 * 0.9 * math.cos(0.9 * x) * math.cos(0.7 * z)
    dz = -0.35 * 0.7 * math.sin(0.9 * x) * math.sin(0.7 * z)
    n = (-dx, 1.0, -dz)
    l = math.sqrt(sum(v * v for v in n))
    return tuple(v / l for v in n)

def colour(x, z):
    t = (x + 6) / 12
    return (0.25 + 0.5 * t, 0.55, 0.85 - 0.5 * t)

def vertex(x, z):
    return (x, height(x, z), z)

w("# the sheet: smooth triangles with their normals and vertex colours")
N = 14
xs = [-6 + 12 * i / N for i in range(N + 1)]
zs = [-7 + 10 * j / N for j in range(N + 1)]
for j in range(N):
    for i in range(N):
        quad = [(xs[i], zs[j]), (xs[i + 1], zs[j]), (xs[i + 1], zs[j + 1]), (xs[i], zs[j + 1])]
        for tri in ((quad[0], quad[1], quad[2]), (quad[0], quad[2], quad[3])):
            w("1")
            w(" ".join(f"{v:.4f}" for p in tri for v in vertex(*p)) + " 0.5 0.5 0.5")
            w("7")
            w(" ".join(f"{v:.4f}" for p in tri for v in normal(*p)))
            w("17")
            w(" ".join(f"{v:.3f}" for p in tri for v in colour(*p)))

# A small molecule: a six-ring with side atoms, spheres and rounded bonds.
w("# a six-ring molecule floating over the sheet")
ring = []
cx, cy, cz = -1.4, 0.4, -1.0
for k in range(6):
    a = math.radians(60 * k + 15)
    ring.append((cx + 1.4 * math.cos(a), cy + 0.35 * math.sin(2 * a), cz + 1.4 * math.sin(a)))
side = []
for k in (0, 2, 4):
    x, y, z = ring[k]
    side.append((cx + (x - cx) * 1.75, y + 0.5, cz + (z - cz) * 1.75))
atoms = [(p, 0.45, (0.45, 0.45, 0.48)) for p in ring] + [(p, 0.4, (0.9, 0.15, 0.1)) for p in side]
for (x, y, z), r, col in atoms:
    w("2")
    w(f"{x:.4f} {y:.4f} {z:.4f} {r} {col[0]} {col[1]} {col[2]}")
bonds = [(ring[k], ring[(k + 1) % 6]) for k in range(6)] + [(ring[k], side[k // 2]) for k in (0, 2, 4)]
for p, q in bonds:
    w("3")
    w(" ".join(f"{v:.4f}" for v in p) + " 0.16 " + " ".join(f"{v:.4f}" for v in q) + " 0.16 0.85 0.85 0.8")

# Flat-ended rods standing on the sheet.
w("# flat-ended rods")
for k, (x, z) in enumerate(((2.6, -3.5), (3.6, -2.0), (4.4, -4.6))):
    y0 = height(x, z)
    w("5")
    w(f"{x} {y0:.4f} {z} 0.22 {x} {y0 + 1.4 + 0.5 * k:.4f} {z} 0.22 0.95 0.75 0.2")

# A glass sphere (clear, with its inner surface) holding a ruby.
w("# a glass sphere holding a ruby")
w("8")
w("60 0.6 1 1 1 0.75 2 0 0 0")
w("2")
w("2.2 0.2 0.6 1.25 0.8 0.9 1")
w("9")
w("2")
w("2.2 0.2 0.6 0.45 0.85 0.05 0.15")

# A warm glow light near the molecule.
w("# a glow light under the molecule")
w("13")
w("-1.4 -1.5 -1.0 1.5 0.5 1 20 1 0.55 0.2")
print("\n".join(out))
