"""qvdraw.Scene: a scene built from calls, its fixed header written for you."""
import math


def _num(v):
    v = float(v)
    if not math.isfinite(v):
        raise ValueError("a scene holds finite numbers, not %r" % v)
    return "%.7g" % v


def _vec(v, n, what):
    vals = [float(x) for x in v]
    if len(vals) != n:
        raise ValueError("%s needs %d values, got %d" % (what, n, len(vals)))
    return " ".join(_num(x) for x in vals)


def _colour(c, what="colour"):
    vals = [float(x) for x in c]
    if len(vals) != 3 or not all(0.0 <= x <= 1.0 for x in vals):
        raise ValueError("%s is three values from 0 to 1, got %r" % (what, tuple(c)))
    return " ".join(_num(x) for x in vals)


def _text(s, what, limit):
    s = str(s)
    if "\n" in s or "\r" in s:
        raise ValueError("%s is one line" % what)
    if len(s) > limit:
        raise ValueError("%s has at most %d characters" % (what, limit))
    return s


def _tiles(side, limit):
    """Tiles across one side: an even tile size when the side allows, the largest that divides it."""
    for even in (True, False):
        for n in range(limit, 0, -1):
            if side % n == 0 and (n % 2 == 0 or not even):
                return side // n, n
    return side, 1


class _Material:
    def __init__(self, scene):
        self._scene = scene

    def __enter__(self):
        return self._scene

    def __exit__(self, *exc):
        if self._scene._material_open:
            self._scene.end_material()
        return False


class Scene:
    """A scene: the picture's size and look as keywords, objects by calls.

    size: the picture's (width, height) in pixels; background: its colour;
    light: the direction towards the principal light, in the picture's axes
    (x right, y up, z towards the viewer); view: a 3 x 3 rotation (rows:
    where the scene's x, y and z axes go) or a whole 4 x 4 view matrix;
    translation and scale: moved, then divided by scale (with a 3 x 3 view);
    the picture's shorter side spans one unit of the view.  eye: the eye
    distance for perspective (0: none); antialias: drawn 1.5 times larger
    and reduced; alpha: an alpha channel (0 over the background), no
    anti-aliasing; shadows, phong (highlight power), straight (share of the
    light from the viewer), ambient and specular shares as in the header.

    str(scene) is the scene text, for the command or a file;
    scene.render(*switches, **keywords) draws it (see qvdraw.render).
    """

    def __init__(self, size=(400, 300), background=(0.0, 0.0, 0.0), light=(1.0, 1.0, 1.0), view=None,
                 translation=(0.0, 0.0, 0.0), scale=1.0, eye=0.0, antialias=True, alpha=False, shadows=True,
                 phong=25, straight=0.25, ambient=0.25, specular=0.25, title="a scene built with qvdraw.Scene"):
        width, height = (int(x) for x in size)
        if not (1 <= width <= 65500 and 1 <= height <= 65500):
            raise ValueError("the picture's sides are 1 to 65500 pixels, not %r" % (size,))
        self.size = (width, height)
        self.scheme = 0 if alpha else 4 if antialias else 1
        # Drawn tiles hold at most 32 pixels a side, 1.5 times the header's with scheme 4.
        limit = 21 if self.scheme == 4 else 32
        self._tiles = _tiles(width, limit), _tiles(height, limit)
        if not 0 <= ambient <= 1 or not 0 <= specular <= 1 or ambient + specular > 1:
            raise ValueError("ambient and specular are 0 to 1, and together at most 1")
        if not 0 <= straight <= 1:
            raise ValueError("straight is 0 to 1")
        if phong < 0 or eye < 0:
            raise ValueError("phong and eye are 0 or more")
        if scale <= 0:
            raise ValueError("scale is above 0")
        light = [float(x) for x in light]
        if len(light) != 3 or not any(light):
            raise ValueError("light is a direction of three values, not all 0")
        if view is None:
            view = [[1, 0, 0], [0, 1, 0], [0, 0, 1]]
        rows = [list(r) for r in view]
        if len(rows) == 3 and all(len(r) == 3 for r in rows):
            rows = [r + [0] for r in rows] + [list(translation) + [scale]]
        elif not (len(rows) == 4 and all(len(r) == 4 for r in rows)):
            raise ValueError("view is a 3 x 3 rotation or a 4 x 4 view matrix")
        self._header = [
            _text(title, "the title", 80),
            "%d %d" % (self._tiles[0][0], self._tiles[1][0]),
            "%d %d" % (self._tiles[0][1], self._tiles[1][1]),
            str(self.scheme),
            _colour(background, "background"),
            "T" if shadows else "F",
            str(int(phong)),
            _num(straight),
            _num(ambient),
            _num(specular),
            _num(eye),
            _vec(light, 3, "light"),
        ] + [_vec(r, 4, "a row of the view") for r in rows] + ["3", "*", "*", "*"]
        self._records = []
        self._material_open = False

    def _add(self, *lines):
        self._records.extend(lines)
        return self

    def sphere(self, centre, radius, colour):
        if radius <= 0:
            raise ValueError("a sphere's radius is above 0")
        return self._add("2", "%s %s %s" % (_vec(centre, 3, "centre"), _num(radius), _colour(colour)))

    def cylinder(self, end1, end2, radius, colour, flat=False):
        """A cylinder with rounded ends, or flat ones with flat=True."""
        if radius <= 0:
            raise ValueError("a cylinder's radius is above 0")
        return self._add("5" if flat else "3", "%s %s %s %s %s" % (_vec(end1, 3, "end1"), _num(radius),
                                                                 _vec(end2, 3, "end2"), _num(radius),
                                                                 _colour(colour)))

    def triangle(self, p1, p2, p3, colour):
        return self._add("1", "%s %s %s %s" % (_vec(p1, 3, "p1"), _vec(p2, 3, "p2"), _vec(p3, 3, "p3"),
                                               _colour(colour)))

    def label(self, position, text, colour=(1.0, 1.0, 1.0)):
        """A text at a point; drawn into the label file (render with label=True)."""
        return self._add("11", "%s %s" % (_vec(position, 3, "position"), _colour(colour)),
                         _text(text, "a label", 128))

    def font(self, name="Times-Bold", size=10, alignment="Left"):
        """The font of the labels after it: a PostScript font, its size, Left, Centre, Right or Offset."""
        if alignment not in ("Left", "Centre", "Center", "Right", "Offset"):
            raise ValueError("alignment is Left, Centre, Right or Offset")
        name = _text(name, "a font name", 40)
        if not name or any(c.isspace() for c in name):
            raise ValueError("a font name is one word")
        return self._add("10", "%s %s %s" % (name, _num(size), alignment))

    def material(self, clarity=0.0, power=-1, strength=-1, highlight=(-1.0, -1.0, -1.0), option=0, solid=None,
                 backface=None, frontclip=None, backclip=None):
        """Opens a material block for the solids after it, to end_material() or the end of a with block.

        clarity: 0 opaque to 1 clear; power, strength, highlight: the
        highlights (below 0: the header's, or the surface's colour); option 1
        or 2 as in the format; solid: one colour for every solid;
        backface: (r, g, b, power, strength) of surfaces seen from inside;
        frontclip, backclip: depths where the solids are cut.
        """
        if not 0 <= clarity <= 1:
            raise ValueError("clarity is 0 to 1")
        if any(float(h) > 1 for h in highlight):
            raise ValueError("highlight components are at most 1")
        options = []
        if solid is not None:
            options.append("SOLID " + _colour(solid, "solid"))
        if backface is not None:
            r, g, b, p, s = backface
            options.append("BACKFACE %s %s %s" % (_colour((r, g, b), "backface"), _num(p), _num(s)))
        if frontclip is not None:
            options.append("FRONTCLIP " + _num(frontclip))
        if backclip is not None:
            options.append("BACKCLIP " + _num(backclip))
        self._add("8", "%s %s %s %s %d 0 0 %d" % (_num(power), _num(strength), _vec(highlight, 3, "highlight"),
                                                 _num(clarity), int(option), len(options)), *options)
        self._material_open = True  # a second record replaces the first; one end closes the block
        return _Material(self)

    def end_material(self):
        if not self._material_open:
            raise ValueError("no material block is open")
        self._material_open = False
        return self._add("9")

    def __str__(self):
        return "\n".join(self._header + self._records) + "\n"

    def render(self, *switches, **keywords):
        """Draws the scene; the same words and keywords as qvdraw.render."""
        from . import render

        return render(str(self), *switches, **keywords)
