#!/usr/bin/env python3
"""Runs qvdraw binaries on the same generated scenes and reports every
difference in exit status, picture, label file and standard error.

For changes that must not alter behaviour (restructuring, speed-ups):

    scripts/compare_builds.py OLD/qvdraw NEW/qvdraw [--count 300] [--seed 1]

For one binary on several thread counts (every run against the first):

    scripts/compare_builds.py qvdraw --threads 1,2,5,15 [--large] [--count 100]

Scenes cover every record kind, scheme, input mode and switch, with a share
of faulty ones so that the error paths are compared too; the demo scene
and the whole-program fuzz seeds are run as well.  With --large the scenes
are of several MiB (--mib), past many blocks of the reader, with
inclusions of every kind at random places and at the blocks' ends, read
from a file or from a pipe in turn (scripts/scene_gen.py).  Nothing is
written outside a scratch directory, which is removed unless --keep is
given.  With --clean the scenes hold no mistake (no warning, no stop) and
the fuzz seeds are left out: for changes that must only alter what a
mistake says.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # nothing written into the source tree
from scene_gen import Gen, Large, small_files, without_threads  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def run(binary, scene, words, wd, files, stdin_path=None):
    os.makedirs(wd)
    for name, data in files.items():
        with open(os.path.join(wd, name), "wb") as fh:
            fh.write(data)
    stdin = open(stdin_path, "rb") if stdin_path else None
    try:
        p = subprocess.run([binary] + words, input=None if stdin else scene, stdin=stdin, cwd=wd,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           env={"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TMPDIR": wd}, timeout=300)
    finally:
        if stdin:
            stdin.close()
    labels = {}
    for name in sorted(os.listdir(wd)):
        if name not in files and not name.startswith("QVN"):
            with open(os.path.join(wd, name), "rb") as fh:
                labels[name] = fh.read()
    # Temporary names of decompressed inclusions differ from run to run.
    err = re.sub(rb"QVN%%\w{6}", b"QVN%%XXXXXX", p.stderr.replace(wd.encode(), b"DIR"))
    return p.returncode, p.stdout, err, labels


def compare(runs, case, scene, words, tmp, files, report, from_file=False):
    """Each (binary, threads) of runs on the scene, against the first; threads None: the words' own."""
    os.makedirs(os.path.join(tmp, case))
    path = os.path.join(tmp, case, "scene.qvn")
    with open(path, "wb") as fh:
        fh.write(scene)
    results = []
    for k, (binary, threads) in enumerate(runs):
        w = words if threads is None else without_threads(words) + ["-threads", str(threads)]
        results.append(run(binary, scene, w, os.path.join(tmp, case, str(k)), files, path if from_file else None))
        what = [n for n, x, y in zip(("status", "picture", "stderr", "files"), results[0], results[-1]) if x != y]
        if what:
            report.append((case, w, runs[0][1], runs[k], what, results[0][0], results[-1][0]))
    return results[0][0]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("binaries", nargs="+", metavar="qvdraw", help="OLD NEW, or one binary with --threads")
    ap.add_argument("--count", type=int, default=300)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--threads", help="thread counts to run every binary on, as 1,2,5,15")
    ap.add_argument("--large", action="store_true", help="scenes of several MiB with inclusions everywhere")
    ap.add_argument("--mib", type=float, default=4.0, help="mean size of a large scene")
    ap.add_argument("--generated-only", action="store_true", help="without the demo scene and the fuzz seeds")
    ap.add_argument("--keep", action="store_true")
    ap.add_argument("--clean", action="store_true", help="generated scenes without mistakes: no warning, no stop")
    args = ap.parse_args()
    binaries = [os.path.abspath(b) for b in args.binaries]
    threads = [int(t) for t in args.threads.split(",")] if args.threads else [None]
    if len(binaries) > 2 or len(binaries) * len(threads) < 2:
        ap.error("give OLD and NEW, or one binary and at least two thread counts")
    runs = [(b, t) for b in binaries for t in threads]
    tmp = tempfile.mkdtemp(prefix="qvcompare-")
    report, statuses = [], {}
    try:
        demo = open(os.path.join(ROOT, "examples", "demo.qvn"), "rb").read()
        for k, words in enumerate(([], ["-label"], ["-png"], ["-aa", "-threads", "3"])):
            if not args.generated_only:
                compare(runs, "demo%d" % k, demo, words, tmp, {}, report)
        corpus = os.path.join(ROOT, "tests", "fuzz", "corpus", "fuzz_run")
        for name in sorted(os.listdir(corpus)) if os.path.isdir(corpus) and not (args.generated_only or args.clean) else []:
            data = open(os.path.join(corpus, name), "rb").read()
            first, _, rest = data.partition(b"\n")
            words = [w for w in first.decode("latin-1").split() if "/" not in w]
            compare(runs, "seed-" + name, rest, words, tmp, {}, report)
        g = Gen(args.seed, args.clean)
        large = Large(g, args.mib)
        for i in range(args.count):
            if args.large:
                scene, words, files = large.scene()
            else:
                text, words = g.scene()
                scene, files = text.encode(), small_files()
            st = compare(runs, "scene%d" % i, scene, words, tmp, files, report, args.large and i % 2 == 1)
            statuses[st] = statuses.get(st, 0) + 1
    finally:
        if not args.keep:
            shutil.rmtree(tmp, ignore_errors=True)
    print("generated scenes by exit status:", dict(sorted(statuses.items())))
    for case, words, t0, (binary, t), what, sa, sb in report:
        against = "" if t is None else " (%s threads vs %s)" % (t, t0)
        print("DIFFERENT %s %s%s: %s (status %d vs %d)" % (case, " ".join(words), against, ", ".join(what), sa, sb))
    print("%d difference(s)" % len(report))
    if args.keep:
        print("runs kept in", tmp)
    return 1 if report else 0


if __name__ == "__main__":
    sys.exit(main())
