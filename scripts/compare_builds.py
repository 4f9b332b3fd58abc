#!/usr/bin/env python3
"""Runs two qvdraw binaries on the same generated scenes and reports every
difference in exit status, picture, label file and standard error.

For changes that must not alter behaviour (restructuring, speed-ups):

    scripts/compare_builds.py OLD/qvdraw NEW/qvdraw [--count 300] [--seed 1]

Scenes cover every record kind, scheme, input mode and switch, with a share
of faulty ones so that the error paths are compared too; the demo scene
and the whole-program fuzz seeds are run as well.  Nothing is written
outside a scratch directory, which is removed unless --keep is given.
With --clean the scenes hold no mistake (no warning, no stop) and the fuzz
seeds are left out: for changes that must only alter what a mistake says.
"""
import argparse
import gzip
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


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
        import math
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


def run(binary, scene, words, wd, files):
    os.makedirs(wd)
    for name, data in files.items():
        with open(os.path.join(wd, name), "wb") as fh:
            fh.write(data)
    p = subprocess.run([binary] + words, input=scene, cwd=wd, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       env={"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TMPDIR": wd}, timeout=300)
    labels = {}
    for name in sorted(os.listdir(wd)):
        if name not in files and not name.startswith("QVN"):
            with open(os.path.join(wd, name), "rb") as fh:
                labels[name] = fh.read()
    # Temporary names of decompressed inclusions differ from run to run.
    err = re.sub(rb"QVN%%\w{6}", b"QVN%%XXXXXX", p.stderr.replace(wd.encode(), b"DIR"))
    return p.returncode, p.stdout, err, labels


def compare(a, b, case, scene, words, tmp, files, report):
    os.makedirs(os.path.join(tmp, case))
    with open(os.path.join(tmp, case, "scene.qvn"), "wb") as fh:
        fh.write(scene)
    ra = run(a, scene, words, os.path.join(tmp, case, "a"), files)
    rb = run(b, scene, words, os.path.join(tmp, case, "b"), files)
    what = [n for n, x, y in zip(("status", "picture", "stderr", "files"), ra, rb) if x != y]
    if what:
        report.append((case, words, what, ra[0], rb[0]))
    return ra[0]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("old")
    ap.add_argument("new")
    ap.add_argument("--count", type=int, default=300)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--keep", action="store_true")
    ap.add_argument("--clean", action="store_true", help="generated scenes without mistakes: no warning, no stop")
    args = ap.parse_args()
    args.old, args.new = os.path.abspath(args.old), os.path.abspath(args.new)
    tmp = tempfile.mkdtemp(prefix="qvcompare-")
    report, statuses = [], {}
    try:
        demo = open(os.path.join(ROOT, "examples", "demo.qvn"), "rb").read()
        for k, words in enumerate(([], ["-label"], ["-png"], ["-aa", "-threads", "3"])):
            compare(args.old, args.new, "demo%d" % k, demo, words, tmp, {}, report)
        corpus = os.path.join(ROOT, "tests", "fuzz", "corpus", "fuzz_run")
        for name in sorted(os.listdir(corpus)) if os.path.isdir(corpus) and not args.clean else []:
            data = open(os.path.join(corpus, name), "rb").read()
            first, _, rest = data.partition(b"\n")
            words = [w for w in first.decode("latin-1").split() if "/" not in w]
            compare(args.old, args.new, "seed-" + name, rest, words, tmp, {}, report)
        g = Gen(args.seed, args.clean)
        inc = b"2\n0.1 0.1 0.1 0.1 1 0 0\n2\n-0.1 0 0 0.05 0 1 0\n"
        files = {"part.qvn": inc, "part.gz": gzip.compress(inc, mtime=0)}
        for i in range(args.count):
            scene, words = g.scene()
            st = compare(args.old, args.new, "scene%d" % i, scene.encode(), words, tmp, files, report)
            statuses[st] = statuses.get(st, 0) + 1
    finally:
        if not args.keep:
            shutil.rmtree(tmp, ignore_errors=True)
    print("generated scenes by exit status:", dict(sorted(statuses.items())))
    for case, words, what, sa, sb in report:
        print("DIFFERENT %s %s: %s (status %d vs %d)" % (case, " ".join(words), ", ".join(what), sa, sb))
    print("%d difference(s)" % len(report))
    if args.keep:
        print("runs kept in", tmp)
    return 1 if report else 0


if __name__ == "__main__":
    sys.exit(main())
