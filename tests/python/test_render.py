"""qvdraw.render: the scene as text, bytes or a path, the command line's
words and the keywords, and a Picture with the command's pixels, bytes,
messages and labels."""
import pathlib

import numpy as np
import pytest

import qvdraw
from conftest import demo_text, read_png, run_command

SMALL = ["-size", "160x120"]


def test_pixels_are_the_commands_png_without_a_copy(demo, tmp_path):
    p = qvdraw.render(demo)
    status, out, _ = run_command(demo, ["-png"], tmp_path)
    assert status == 0
    expected = read_png(out)
    assert p.pixels.shape == expected.shape == (480, 640, 3)
    assert p.pixels.dtype == np.uint8
    assert np.array_equal(p.pixels, expected)
    # The array is a view of the result's own buffer, the same each time.
    assert not p.pixels.flags.owndata
    assert p.pixels.base is not None
    assert p.pixels.__array_interface__["data"][0] == qvdraw.Picture(p._result).pixels.__array_interface__["data"][0]
    with pytest.raises(ValueError):
        p.pixels[0, 0, 0] = 1  # read-only: the encoded bytes stay the picture's


@pytest.mark.parametrize("words", [[], ["-png", "-threads", "2"], ["-label", "-aa"], ["-quality", "30", "-invert"]])
def test_bytes_messages_and_labels_are_the_commands(demo, tmp_path, words):
    p = qvdraw.render(demo, *SMALL, *words)
    status, out, err = run_command(demo, SMALL + words, tmp_path)
    assert status == 0
    assert p.encoded == out
    assert p.messages == err.decode("latin-1")
    label_file = tmp_path / "label3d.ps"
    if "-label" in words and label_file.exists():
        assert p.labels == label_file.read_text("latin-1")
    else:
        assert p.labels is None


def test_labels_come_back_as_text_and_no_file_is_written(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    scene = str(qvdraw.Scene(size=(64, 64)).sphere((0, 0, 0), 0.2, (1, 0, 0)).label((0, 0, 0), "O1", (1, 1, 1)))
    assert qvdraw.render(scene).labels is None
    p = qvdraw.render(scene, "-label", "named.ps")
    assert p.labels.startswith("%!PS-Adobe-3.0 EPSF-3.0\n")
    assert "(O1)" in p.labels
    assert list(tmp_path.iterdir()) == []


def test_text_bytes_and_a_path_draw_the_same(demo, tmp_path):
    path = tmp_path / "demo.qvn"
    path.write_bytes(demo)
    a = qvdraw.render(demo, *SMALL)
    b = qvdraw.render(demo.decode("latin-1"), *SMALL)
    c = qvdraw.render(path, *SMALL)
    d = qvdraw.render(pathlib.PurePosixPath(str(path)), *SMALL)  # any os.PathLike
    for other in (b, c, d):
        assert np.array_equal(a.pixels, other.pixels)
        assert a.encoded == other.encoded


@pytest.mark.parametrize("keywords, words", [
    (dict(size=(200, 90)), ["-size", "200x90"]),
    (dict(threads=3, aa=True), ["-threads", "3", "-aa"]),
    (dict(quality=50, png=False), ["-quality", "50"]),
    (dict(png=True, alpha=True), ["-png", "-alpha"]),
    (dict(label=True, size=(50, 40)), ["-label", "-size", "50x40"]),
])
def test_keywords_are_their_switches(demo, keywords, words):
    a = qvdraw.render(demo, **keywords)
    b = qvdraw.render(demo, *words)
    assert a.encoded == b.encoded
    assert np.array_equal(a.pixels, b.pixels)
    assert a.labels == b.labels


def test_size_and_alpha_shape_the_array(demo):
    p = qvdraw.render(demo, size=(123, 45))
    assert p.pixels.shape == (45, 123, 3)
    assert (p.width, p.height) == (123, 45)
    a = qvdraw.render(demo, size=(30, 20), alpha=True)
    assert a.pixels.shape == (20, 30, 4)


def test_what_is_no_scene_or_no_word_is_refused(demo):
    with pytest.raises(TypeError):
        qvdraw.render(12)
    with pytest.raises(TypeError):
        qvdraw.render(demo, "-size", 100)
    with pytest.raises(UnicodeEncodeError):
        qvdraw.render("title \u2603\n")  # a scene's text is Latin-1


def test_versions():
    assert qvdraw.__version__.count(".") == 2
    assert "libjpeg" in qvdraw.library_versions()
