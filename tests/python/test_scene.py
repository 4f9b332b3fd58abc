"""qvdraw.Scene: the header it writes, what its records draw where the
view puts them, its text drawn by the command, and what it refuses."""
import numpy as np
import pytest

import qvdraw
from conftest import run_command

RED, GREEN, BLUE = (1, 0, 0), (0, 1, 0), (0, 0, 1)
BACK = (0.25, 0.0625, 0.5625)
BACK_PIXEL = [128, 64, 192]  # 256 times the square roots (a gamma of 2)


def test_the_header_with_the_usual_defaults():
    lines = str(qvdraw.Scene(size=(800, 600))).split("\n")
    assert lines[:21] == [
        "a scene built with qvdraw.Scene",
        "40 30",  # tiles of 20 pixels: the largest even size within 21, which scheme 4 draws as 30
        "20 20",
        "4",
        "0 0 0",
        "T",
        "25",
        "0.25",
        "0.25",
        "0.25",
        "0",
        "1 1 1",
        "1 0 0 0",
        "0 1 0 0",
        "0 0 1 0",
        "0 0 0 1",
        "3",
        "*",
        "*",
        "*",
        "",
    ]
    plain = str(qvdraw.Scene(size=(800, 600), antialias=False, shadows=False, eye=4, background=BACK,
                             translation=(0.1, 0, -0.2), scale=2)).split("\n")
    assert plain[1:6] == ["25 20", "32 30", "1", "0.25 0.0625 0.5625", "F"]
    assert plain[10] == "4"
    assert plain[15] == "0.1 0 -0.2 2"


@pytest.mark.parametrize("size", [(800, 600), (301, 201), (97, 89), (1, 1), (640, 2)])
@pytest.mark.parametrize("antialias", [True, False])
def test_the_picture_has_the_size_asked_for(size, antialias):
    p = qvdraw.Scene(size=size, antialias=antialias).sphere((0, 0, 0), 0.3, RED).render()
    assert p.pixels.shape == (size[1], size[0], 3)


def flat(**keywords):
    # No highlights and no straight-on light: a surface's pixels hold only its own colour's hue.
    return qvdraw.Scene(size=(100, 100), background=BACK, antialias=False, shadows=False, specular=0, **keywords)


def inside(p, column, row):
    return list(p.pixels[row, column]) != BACK_PIXEL


def test_a_sphere_where_the_view_puts_it():
    # The shorter side spans one unit: a radius of 0.25 is 25 pixels from the centre (50, 50).
    p = flat().sphere((0, 0, 0), 0.25, RED).render()
    assert list(p.pixels[0, 0]) == BACK_PIXEL
    r, g, b = p.pixels[50, 50]
    assert r > 0 and g == 0 and b == 0
    assert inside(p, 70, 50) and not inside(p, 80, 50) and inside(p, 50, 30) and not inside(p, 50, 20)
    # Divided by the scale, moved by the translation (in view units).
    half = flat(scale=2).sphere((0, 0, 0), 0.25, RED).render()
    assert inside(half, 60, 50) and not inside(half, 66, 50)
    moved = flat(translation=(0.25, 0, 0)).sphere((0, 0, 0), 0.25, RED).render()
    assert inside(moved, 95, 50) and not inside(moved, 45, 50)
    # A rotation: the scene's x axis turned to the picture's y.
    turned = flat(view=[[0, 1, 0], [-1, 0, 0], [0, 0, 1]]).sphere((0.3, 0, 0), 0.1, RED).render()
    assert inside(turned, 50, 20) and not inside(turned, 80, 50)


def test_cylinders_triangles_and_a_material_block():
    tri = flat().triangle((-0.4, -0.4, 0), (0.4, -0.4, 0), (0, 0.4, 0), GREEN).render()
    r, g, b = tri.pixels[55, 50]
    assert g > 0 and r == 0 and b == 0
    assert not inside(tri, 10, 10)
    round_ends = flat().cylinder((-0.3, 0, 0), (0.3, 0, 0), 0.1, RED).render()
    flat_ends = flat().cylinder((-0.3, 0, 0), (0.3, 0, 0), 0.1, RED, flat=True).render()
    # A rounded end reaches a radius past the end point; a flat one stops there.
    assert inside(round_ends, 85, 50) and not inside(flat_ends, 85, 50)
    assert inside(flat_ends, 75, 50)
    s = flat()
    with s.material(solid=BLUE):
        s.sphere((0, 0, 0), 0.25, RED)
    s.sphere((0.4, 0.4, 0), 0.05, RED)
    p = s.render()
    r, g, b = p.pixels[50, 50]
    assert b > 0 and r == 0 and g == 0
    r, g, b = p.pixels[10, 90]  # after the block: its own colour again
    assert r > 0 and b == 0
    text = str(s).split("\n")
    assert text[20:23] == ["8", "-1 -1 -1 -1 -1 0 0 0 0 1", "SOLID 0 0 1"]
    assert text[25] == "9"


def test_alpha_and_labels():
    s = qvdraw.Scene(size=(60, 40), alpha=True).sphere((0, 0, 0), 0.3, RED)
    s.font("Helvetica", 12, "Centre").label((0, 0, 0.3), "O1", (1, 1, 1))
    p = s.render(label=True)
    assert p.pixels.shape == (40, 60, 4)
    assert p.pixels[0, 0, 3] == 0 and p.pixels[20, 30, 3] == 255
    assert "(O1)" in p.labels and "Helvetica" in p.labels
    assert s.render().labels is None


def test_the_text_draws_the_same_with_the_command(tmp_path):
    s = qvdraw.Scene(size=(120, 80), background=BACK, eye=3)
    s.sphere((0, 0, 0), 0.2, RED).cylinder((0, 0, 0), (0.3, 0.2, 0.1), 0.05, GREEN)
    with s.material(clarity=0.6, power=40, strength=0.3, highlight=(1, 1, 1), backface=(0, 0, 1, 10, 0.2),
                    frontclip=0.1, backclip=-0.5):
        s.sphere((-0.25, 0, 0.1), 0.15, (1, 1, 0))
    s.triangle((-0.4, -0.35, -0.2), (0.4, -0.35, -0.2), (0, -0.1, -0.3), BLUE)
    p = s.render()
    status, out, err = run_command(str(s).encode("latin-1"), [], tmp_path)
    assert status == 0, err
    assert out == p.encoded
    assert "Unrecognized" not in p.messages


@pytest.mark.parametrize("build", [
    lambda s: s.sphere((0, 0, 0), 0, RED),
    lambda s: s.sphere((0, 0, 0), 0.1, (1.2, 0, 0)),
    lambda s: s.sphere((0, 0), 0.1, RED),
    lambda s: s.sphere((0, 0, float("nan")), 0.1, RED),
    lambda s: s.cylinder((0, 0, 0), (1, 0, 0), -1, RED),
    lambda s: s.label((0, 0, 0), "two\nlines"),
    lambda s: s.label((0, 0, 0), "x" * 129),
    lambda s: s.font("Times Roman"),
    lambda s: s.font(alignment="Middle"),
    lambda s: s.material(clarity=2),
    lambda s: s.end_material(),
])
def test_what_the_format_cannot_hold_is_refused(build):
    with pytest.raises(ValueError):
        build(qvdraw.Scene())


@pytest.mark.parametrize("keywords", [
    dict(size=(0, 10)), dict(size=(70000, 10)), dict(ambient=0.8, specular=0.3), dict(light=(0, 0, 0)),
    dict(view=[[1, 0], [0, 1]]), dict(scale=0), dict(title="a\nb"), dict(background=(0, 0, 2)),
])
def test_a_header_the_format_cannot_hold_is_refused(keywords):
    with pytest.raises(ValueError):
        qvdraw.Scene(**keywords)
