"""Picture.png(), .jpeg(quality), .save(path) and _repr_png_: the bytes
hold the pixels; the run's own encoding is handed back when it is the one
asked for."""
import numpy as np
import pytest

import qvdraw
from conftest import read_png

SMALL = ["-size", "96x64"]


@pytest.fixture
def picture(demo):
    return qvdraw.render(demo, *SMALL)


def test_png_holds_the_pixels(picture, demo):
    assert np.array_equal(read_png(picture.png()), picture.pixels)
    assert picture._repr_png_() == picture.png()
    with_png = qvdraw.render(demo, *SMALL, png=True)
    assert with_png.png() == with_png.encoded  # the run's own PNG, title and all
    alpha = qvdraw.render(demo, *SMALL, alpha=True)
    assert np.array_equal(read_png(alpha.png()), alpha.pixels)
    assert alpha.pixels.shape[2] == 4


def test_jpeg_of_the_runs_quality_is_the_runs_own(picture, demo):
    assert picture.jpeg() == picture.encoded  # quality 95, the command's default
    q40 = qvdraw.render(demo, *SMALL, quality=40)
    assert q40.jpeg(40) == q40.encoded
    other = picture.jpeg(40)
    assert other[:3] == b"\xff\xd8\xff"
    assert other != picture.encoded
    assert len(picture.jpeg(10)) < len(picture.jpeg(90))
    for bad in (0, 101, 2.5, True):
        with pytest.raises(ValueError):
            picture.jpeg(bad)


@pytest.mark.parametrize("name, magic", [("p.png", b"\x89PNG"), ("p.JPG", b"\xff\xd8\xff"), ("p.jpeg", b"\xff\xd8\xff")])
def test_save_by_the_suffix(picture, tmp_path, name, magic):
    path = tmp_path / name
    picture.save(path)
    data = path.read_bytes()
    assert data.startswith(magic)
    if magic == b"\x89PNG":
        assert np.array_equal(read_png(data), picture.pixels)


def test_save_refuses_an_unknown_suffix(picture, tmp_path):
    with pytest.raises(ValueError):
        picture.save(tmp_path / "p.gif")
    assert list(tmp_path.iterdir()) == []
