"""Scene generators for the comparisons of scripts/compare_builds.py and the
threaded-reading test: small scenes of every record kind, scheme, input mode
and switch (Gen), and scenes of several MiB, past many blocks of the reader,
with inclusions of every kind at random places and at the blocks' ends
(Large).
"""
import gzip
import math
import random


def f(v):
    return "%.4f" % v


class Gen:
    def __init__(self, seed, clean=False):
        self.r = random.Random(seed)
        self.clean = clean

    def pick(self, choices, mistakes):
        """One of choices, where a clean scene leaves out the mistakes."""
        return self.r.choice([c for c in choices if not (self.clean and c in mistakes)])

    def u(self, a=-0.45, b=0.45):
        return self.r.uniform(a, b)

    def pt(self):
        return " ".join(f(self.u()) for _ in range(3))

    def col(self, bad=False):
        c = [self.r.uniform(0.0, 1.0) for _ in range(3)]
        if bad:
            c[self.r.randrange(3)] = self.r.choice([1.2, -0.1])
        return " ".join(f(v) for v in c)

    def header(self):
        r = self.r
        scheme = r.choice([0, 1, 2, 3, 4, 4])
        npx = r.choice([2, 4, 6, 8, 12, 16, 5, 9])
        npy = r.choice([2, 4, 6, 8, 12, 16, 5, 9])
        if scheme == 2 and r.random() < 0.8:
            npx += npx % 2
            npy += npy % 2
        ntx, nty = r.randint(1, 10), r.randint(1, 10)
        amb = r.uniform(0, 0.5)
        specular = r.uniform(0, 1 - amb)
        if r.random() < 0.15:
            specular = 1 - amb
        eye = r.choice(["0", "0", "3", "5", "2.5"])
        # A view: rotation about a random axis, with a scale in tmat(4,4).
        a, b = r.uniform(0, 6.3), r.uniform(0, 6.3)
        ca, sa, cb, sb = math.cos(a), math.sin(a), math.cos(b), math.sin(b)
        rows = [[ca, sa * sb, -sa * cb, 0], [0, cb, sb, 0], [sa, -ca * sb, ca * cb, 0],
                [r.uniform(-0.1, 0.1), r.uniform(-0.1, 0.1), r.uniform(-0.1, 0.1), r.choice([1, 1, 0.8, 1.5])]]
        inmode = r.choice([3, 3, 3, 3, 1, 2])
        lines = ["generated scene %d" % r.randrange(10 ** 6), "%d %d" % (ntx, nty), "%d %d" % (npx, npy), str(scheme),
                 "%s %s %s" % (f(r.uniform(0, 1)), f(r.uniform(0, 1)), f(r.uniform(0, 1))),
                 r.choice(["T", "F", "T"]), str(r.choice([0, 10, 25, 50])), f(r.uniform(0, 1)), f(amb), f(specular), eye,
                 "%s %s %s" % (f(r.uniform(-1, 1)), f(r.uniform(-1, 1)), f(r.uniform(0.2, 1)))]
        lines += [" ".join(f(v) for v in row) for row in rows]
        lines.append(str(inmode))
        if inmode in (1, 2):
            lines.append(r.choice(["*", "(7F8.4)" if inmode == 2 else "(12F8.4)"]))
        else:
            lines += [r.choice(["*", "*", "(12F8.4)"]), "*", r.choice(["*", "(11F8.4)"])]
        return lines, inmode

    def line(self, fmt, text):
        """A record's values in free format, or in the 8-column fixed fields of its format."""
        if fmt == "*":
            return text
        return "".join("%8.4f" % float(v) for v in text.split())

    def records(self, inmode, fmts, bad):
        r = self.r
        out = []
        if inmode in (1, 2):
            for _ in range(r.randint(1, 40)):
                if inmode == 2:
                    vals = [self.u(), self.u(), self.u(), r.uniform(0.01, 0.1)] + [r.uniform(0, 1) for _ in range(3)]
                else:
                    vals = [self.u() for _ in range(9)] + [r.uniform(0, 1) for _ in range(3)]
                out.append(self.line(fmts[0], " ".join(f(v) for v in vals)))
            return out
        tri, sph, cyl = (lambda t: self.line(fmts[0], t)), (lambda t: self.line(fmts[1], t)), (lambda t: self.line(fmts[2], t))
        kinds = ["sphere"] * 6 + ["cyl"] * 4 + ["tri"] * 4 + ["strip", "plane", "mat", "glow", "quad", "gprop",
                                                              "label", "font", "comment", "iso", "junk", "vsphere",
                                                              "include"]
        for _ in range(r.randint(3, 60)):
            k = r.choice(kinds)
            if k == "sphere":
                out += ["2", sph("%s %s %s" % (self.pt(), f(r.uniform(0.01, 0.12)), self.col(bad and r.random() < 0.05)))]
            elif k == "vsphere":
                out += ["2", sph("%s %s %s" % (self.pt(), f(r.uniform(0.01, 0.12)), self.col()))]
                if r.random() < 0.5:
                    out += ["17", tri(" ".join(self.col() for _ in range(3)))]
                else:
                    out += ["18", tri("%s %s %s" % (f(r.random()), f(r.random()), f(r.random())))]
            elif k == "cyl":
                a = self.pt()
                b = a if r.random() < 0.05 else self.pt()
                out += [r.choice(["3", "5"]), cyl("%s %s %s 0 %s" % (a, f(r.uniform(0.005, 0.06)), b, self.col()))]
                if r.random() < 0.2:
                    out += ["17", tri(" ".join(self.col() for _ in range(3)))]
            elif k in ("tri", "strip"):
                count = 1 if k == "tri" else r.randint(3, 8)
                p = [[self.u() for _ in range(3)] for _ in range(2)]
                c = self.col()
                for _ in range(count):
                    p.append([self.u() for _ in range(3)])
                    out += ["1", tri(" ".join(f(v) for v in p[-3] + p[-2] + p[-1]) + " " + c)]
                    if k == "tri" or r.random() < 0.3:
                        if r.random() < 0.4:
                            sign = r.choice([1, 1, -1])
                            out += ["7", tri(" ".join(f(sign * v) for v in [0, 0, 1, 0.2, 0, 1, 0, 0.3, 1]))]
                        if r.random() < 0.3:
                            out += ["17", tri(" ".join(self.col() for _ in range(3)))]
                        if r.random() < 0.2:
                            out += ["18", tri("%s %s %s" % (f(r.random()), f(r.random()), f(r.random())))]
            elif k == "plane":
                out += ["6", tri("%s %s %s %s" % (self.pt(), self.pt(), self.pt(), self.col()))]
            elif k == "mat":
                opts = []
                for _ in range(r.randint(0, 3)):
                    opts.append(r.choice(["SOLID %s" % self.col(),
                                          "BACKFACE %s %d %s" % (self.col(), r.randint(-1, 30), f(r.random())),
                                          "FRONTCLIP %s" % f(self.u()), "BACKCLIP %s" % f(self.u())] +
                                         ([] if self.clean else ["BUMPMAP 1", "WHATEVER 1"])))
                clar = r.choice([0, 0, 0.5, 0.8, 1])
                out += ["8", "%d %s %s %s %d 0 0 %d" % (r.randint(-1, 40), f(r.uniform(-0.2, 1.1)),
                                                         r.choice(["1 1 1", "-1 -1 -1", "0.5 0.2 0.9"]), f(clar),
                                                         r.choice([0, 1, 2]), len(opts))]
                out += opts
                for _ in range(r.randint(1, 6)):
                    t = r.choice(["2", "3", "1"])
                    if t == "2":
                        out += [t, sph("%s %s %s" % (self.pt(), f(r.uniform(0.02, 0.15)), self.col()))]
                    elif t == "3":
                        out += [t, cyl("%s 0.03 %s 0 %s" % (self.pt(), self.pt(), self.col()))]
                    else:
                        out += [t, tri("%s %s %s %s" % (self.pt(), self.pt(), self.pt(), self.col()))]
                if r.random() < 0.8:
                    out.append("9")
            elif k == "glow":
                out += ["13", "%s %s %s %d %d %s" % (self.pt(), f(r.uniform(-0.5, 1)), f(r.uniform(0, 1)),
                                                    r.randint(0, 3), r.randint(0, 20), self.col())]
            elif k == "quad":
                c = [r.uniform(-1, 1) for _ in range(10)]
                if r.random() < 0.5:
                    c = [1, 1, 1, 0, 0, 0, 0, 0, 0, -0.01]
                out += ["14", "%s %s %s %s" % (self.pt(), f(r.uniform(0.05, 0.3)), self.col(),
                                               " ".join(f(v) for v in c))]
            elif k == "gprop":
                out += ["16", self.pick(["FOG %d %s %s %s" % (r.randint(0, 1), f(r.random()), f(r.random()), f(r.random())),
                                        "FRONTCLIP %s" % f(r.uniform(0, 0.5)), "BACKCLIP %s" % f(r.uniform(-0.5, 0)),
                                        "DUMMY", "NONSENSE", "ROTATION", "TRANSLATION"], ["NONSENSE"])]
                if out[-1] == "ROTATION":
                    out.append("1 0 0 0 0.8 0.6 0 -0.6 0.8")
                elif out[-1] == "TRANSLATION":
                    out.append("%s %s %s" % (f(self.u(-0.1, 0.1)), f(self.u(-0.1, 0.1)), f(self.u(-0.1, 0.1))))
            elif k == "label":
                out += ["11", "%s %s" % (self.pt(), self.col()),
                        r.choice(["H_2O x^{10}", "\\alpha-helix", "plain text", "a(b", "a\\", "C\\nN", "x_{ab}^2",
                                  "   CA", " N_2"])]
            elif k == "font":
                out += ["10", "%s %d %s" % (r.choice(["Helvetica", "Times-Bold", "Courier"]), r.randint(6, 30),
                                          r.choice(["Left", "Center", "Right", "Offset"]))]
            elif k == "comment":
                out.append("# a comment line")
            elif k == "include":
                out.append(self.pick(["@part", "@part.qvn", "@part.gz", "@missing", "@missing.gz"],
                                     ["@missing", "@missing.gz"]))
            elif k == "iso":
                out.append(r.choice(["15", "19"]))
                out += ["2", sph("%s 0.05 %s" % (self.pt(), self.col()))]
                out.append("9")
            elif k == "junk" and not self.clean:
                out.append(r.choice(["77", "4", "12", "2\n1 2 x 4 5 6 7"]) if bad else "99")
        return out

    def words(self):
        r = self.r
        w = []
        for opt in r.sample(["-aa", "-aa0", "-aa1", "-draft", "-alpha", "size", "-label", "fontscale", "threads",
                             "-debug", "-invert", "-png", "qual"], r.randint(0, 4)):
            if opt == "size":
                w += ["-size", "%dx%d" % (r.randint(8, 120), r.randint(8, 120))]
            elif opt == "fontscale":
                w += ["-fontscale", f(r.uniform(0.5, 5))]
            elif opt == "threads":
                w += ["-threads", str(r.choice([1, 2, 3]))]
            elif opt == "qual":
                w += ["-qual", str(r.randint(1, 100))]
            else:
                w.append(opt)
        if "-invert" in w and "-png" in w and w.index("-png") < w.index("-invert"):
            w.remove("-png")
            w.append("-png")
        return w

    def scene(self):
        lines, inmode = self.header()
        fmts = lines[-3:] if inmode == 3 else [lines[-1]] * 3
        bad = self.r.random() < 0.15 and not self.clean
        return "\n".join(lines + self.records(inmode, fmts, bad)) + "\n", self.words()


K = 1024
MIB = 1024 * K

# Names an inclusion may give for the small files every generated scene has.
SMALL_NAMES = ["part", "part.qvn", "part.gz", "missing", "missing.gz"]
SMALL_PART = b"2\n0.1 0.1 0.1 0.1 1 0 0\n2\n-0.1 0 0 0.05 0 1 0\n"


def small_files():
    return {"part.qvn": SMALL_PART, "part.gz": gzip.compress(SMALL_PART, mtime=0)}


def without_threads(words):
    """The words without a -threads switch and its number."""
    out = []
    for w in words:
        if out and out[-1] == "-threads":
            out.pop()
        else:
            out.append(w)
    return out


def block_ends(size):
    """Where the reader ends its blocks within the first size bytes of a file: on several threads 256 KiB, then
    512 KiB, then 1 MiB each for the first 32 MiB and 4 MiB after; on one thread every 4 MiB."""
    ends, at, step, asked = set(), 0, 256 * K, 0
    while at < size:
        n = min(step, MIB if asked < 32 * MIB else 4 * MIB)
        step, asked, at = min(4 * MIB, 2 * n), asked + n, at + n
        ends.add(at)
    ends.update(range(4 * MIB, size, 4 * MIB))
    return sorted(e for e in ends if e < size)


class Text:
    """Lines with the count of their bytes (every generated line is ASCII)."""

    def __init__(self, head=""):
        self.parts, self.size = [head], len(head)

    def add(self, *lines):
        for line in lines:
            self.parts.append(line + "\n")
            self.size += len(line) + 1

    def pad_to(self, at):
        """A comment line that ends just before byte at (at least two bytes ahead)."""
        self.add("#" + "-" * (at - self.size - 2))

    def data(self):
        return "".join(self.parts).encode()


# The nested files of a large scene, each including the next one; a level
# of nesting each, so that nest5 (at most the fifth level) includes none.
NEST = ["nest1.qvn", "nest2.gz", "nest3.qvn", "nest4.gz", "nest5.qvn"]


class Large:
    """Scenes of several MiB for the threaded reader: the small generator's records of every kind, with long,
    blank-padded, tabbed and split lines, view changes, and inclusions (plain, by the name without ".qvn",
    compressed, missing, of several blocks, nested five deep) after the first records and at every block end
    (starting there, ending there, across it), the odd faulty line deep in one of the files (neither a
    missing file nor a fault in a clean scene)."""

    def __init__(self, gen, mib=4.0):
        self.g, self.r, self.mib = gen, gen.r, mib

    def sphere(self):
        g = self.g
        return ["2", "%s %s %s" % (g.pt(), f(self.r.uniform(0.005, 0.03)), g.col())]

    def extra(self):
        """Lines the small generator does not make."""
        g, r = self.g, self.r
        k = r.randrange(7)
        if k == 0:
            return ["#" + "=" * r.randint(80, 3000)]
        if k == 1:
            return ["2" + " " * r.randint(1, 150)] + self.sphere()[1:]
        if k == 2:
            vals = self.sphere()[1].split()
            return ["2", "".join(r.choice([" " * r.randint(1, 40), "\t", " \t "]) + v for v in vals)]
        if k == 3:
            vals = self.sphere()[1].split()
            cut = r.randint(1, len(vals) - 1)
            return ["2", " ".join(vals[:cut]), " ".join(vals[cut:])]
        if k == 4:
            a = r.uniform(-0.3, 0.3)
            c, s = math.cos(a), math.sin(a)
            return ["16", "ROTATION", " ".join(f(v) for v in [c, s, 0, -s, c, 0, 0, 0, 1])]
        if k == 5:
            return ["16", "TRANSLATION", "%s %s %s" % (f(g.u(-0.05, 0.05)), f(g.u(-0.05, 0.05)), f(g.u(-0.05, 0.05)))]
        return ["11", "%s %s" % (g.pt(), g.col()), r.choice(["deep label", "x_{1}^2", "a\\b"])]

    def at_end(self, t, e, names):
        """One of the lines that matter there, placed against the block end e."""
        r = self.r
        how = r.choice(["starts", "ends", "across", "across", "record", "type", "long"])
        if how == "record":
            t.pad_to(e - r.randint(4, 30))
            t.add(*self.sphere())
        elif how == "type":
            t.pad_to(e - 1)
            t.add(*self.sphere())
        elif how == "long":
            t.pad_to(e - r.randint(1, 2000))
            t.add("#" + "~" * 4000)
        else:
            line = self.inclusion(names, True)
            t.pad_to({"starts": e, "ends": e - len(line) - 1}.get(how, e - r.randint(1, len(line))))
            t.add(line)

    def inclusion(self, names, big):
        r = self.r
        small = [n for n in names if n in SMALL_NAMES]
        pool = names if big and (r.random() < 0.3 or len(small) == len(names)) else small
        if big and len(small) < len(names) and pool is small:
            pool = [n for n in names if n not in SMALL_NAMES]
        if self.g.clean:
            pool = [n for n in pool if not n.startswith("missing")]
        if not pool:
            return "# no inclusion here"
        name = r.choice(pool)
        return r.choice(["@" + name, "@" + name, "@ " + name, "@" + name + "  # included", "@" + name + " !"])

    def body(self, t, fmts, size, names, fault=False, glows=False):
        """Records into t up to size bytes, inclusions of names; an inclusion (small ones only) among the
        records keeps its place one time in ten."""
        g, r = self.g, self.r
        fault_at = r.randint(t.size + (size - t.size) // 2, size) if fault else None
        ends = [e for e in block_ends(size) if e > t.size + 4 * K]
        first = True
        for end in ends + [size]:
            while True:
                chunk, lines = [], g.records(3, fmts, False)
                for k, line in enumerate(lines):
                    if line.startswith("@"):
                        if r.random() < 0.1:
                            chunk.append(self.inclusion(names, False))
                    elif line == "13" or (k and lines[k - 1] == "13"):
                        # Glow lights (ten at most) only in the scene's own text, a few.
                        if glows and self.glows < 4:
                            chunk.append(line)
                            self.glows += line != "13"
                    else:
                        chunk.append(line)
                if r.random() < 0.3:
                    chunk += self.extra()
                if first:
                    chunk.append(self.inclusion(names, True))
                    first = False
                if fault_at is not None and t.size >= fault_at:
                    chunk += ["2", "1 2 x 4 5 6 7"]
                    fault_at = None
                if t.size + sum(len(x) + 1 for x in chunk) > end - 300:
                    break
                t.add(*chunk)
            while t.size + 100 < end - 100:
                t.add(*self.sphere())
            if end < size:
                self.at_end(t, end, names)

    def scene(self):
        g, r = self.g, self.r
        lines, inmode = g.header()
        while inmode != 3 and r.random() < 0.75:
            lines, inmode = g.header()
        fmts = lines[-3:] if inmode == 3 else [lines[-1]] * 3
        self.glows = 0
        size = int(self.mib * MIB * r.uniform(0.6, 1.4))
        files = small_files()
        words = without_threads(g.words())
        if "-label" not in words and r.random() < 0.5:
            words.append("-label")
        if inmode != 3:
            # No type lines, so no inclusions: records alone past the blocks.
            t = Text("\n".join(lines) + "\n")
            while t.size < size:
                t.add(*g.records(inmode, fmts, False))
            return t.data(), words, files
        faulty = r.choice([None] * 6 + ["outer", "big.qvn", NEST[2]])
        if g.clean:
            faulty = None
        for level in range(len(NEST), 0, -1):
            t = Text()
            names = ([NEST[level]] if level < len(NEST) else []) + (SMALL_NAMES if level < len(NEST) else ["missing"])
            self.body(t, fmts, int(MIB * r.uniform(0.3, 0.7)), names, faulty == NEST[level - 1])
            files[NEST[level - 1]] = t.data()
        for name, nest in (("big.qvn", NEST[2]), ("big.gz", NEST[3])):
            t = Text()
            self.body(t, fmts, int(min(size / 3, 1.5 * MIB)), SMALL_NAMES + [nest], faulty == name)
            files[name] = t.data()
        for name in list(files):
            if name.endswith(".gz") and name != "part.gz":
                files[name] = gzip.compress(files[name], mtime=0)
        t = Text("\n".join(lines) + "\n")
        self.body(t, fmts, size, SMALL_NAMES + ["big.qvn", "big", "big.gz", NEST[0]], faulty == "outer", True)
        return t.data(), words, files
