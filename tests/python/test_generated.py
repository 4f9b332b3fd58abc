"""The module against the command on generated scenes of every record
kind, scheme and switch, faulty ones among them: the same status,
picture bytes, messages and label text, and the pixels of the command's PNG."""
import gzip
import os
import re
import sys

import numpy as np
import pytest

import qvdraw
from conftest import SOURCE, read_png, run_command

sys.path.insert(0, os.path.join(SOURCE, "scripts"))
from compare_builds import Gen  # noqa: E402

INCLUDED = b"2\n0.1 0.1 0.1 0.1 1 0 0\n2\n-0.1 0 0 0.05 0 1 0\n"
FILES = {"part.qvn": INCLUDED, "part.gz": gzip.compress(INCLUDED, mtime=0)}


def scenes(count, seed):
    g = Gen(seed)
    return [g.scene() for _ in range(count)]


def same_text(text, where):
    # Temporary names of decompressed inclusions differ from run to run.
    return re.sub(r"QVN%%\w{6}", "QVN%%XXXXXX", text.replace(str(where), "DIR"))


@pytest.mark.parametrize("case", range(40))
def test_a_generated_scene_as_the_command_draws_it(case, tmp_path, monkeypatch):
    scene, words = scenes(40, 11)[case]
    scene = scene.encode("latin-1")
    mine, theirs = tmp_path / "library", tmp_path / "command"
    for d in (mine, theirs):
        d.mkdir()
        for name, data in FILES.items():
            (d / name).write_bytes(data)
    status, out, err = run_command(scene, words, theirs)
    monkeypatch.chdir(mine)
    monkeypatch.setenv("TMPDIR", str(mine))
    for name in ("FONTSCALE", "QVN_LIB"):  # the command runs without them
        monkeypatch.delenv(name, raising=False)
    try:
        p = qvdraw.render(scene, *words)
    except qvdraw.SceneError as e:
        assert status != 0
        assert e.status == status
        assert same_text(e.messages, mine) == same_text(err.decode("latin-1"), theirs)
        return
    assert status == 0, err.decode("latin-1")
    assert p.encoded == out
    assert same_text(p.messages, mine) == same_text(err.decode("latin-1"), theirs)
    label_file = theirs / "label3d.ps"
    assert p.labels == (label_file.read_text("latin-1") if label_file.exists() else None)
    # Nothing written beside the inclusions (and no label file).
    assert sorted(f.name for f in mine.iterdir()) == sorted(FILES)
    png_words = words if "-png" in words else words + ["-png"]
    status, out, _ = run_command(scene, png_words, theirs)
    assert status == 0
    assert np.array_equal(p.pixels, read_png(out))
