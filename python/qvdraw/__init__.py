"""Draws scenes of the Quorvane format in-process.

    import qvdraw
    picture = qvdraw.render(open("scene.qvn").read(), "-aa", size=(800, 600))
    picture.pixels          # NumPy array (height, width, 3 or 4), uint8, no copy
    picture.save("scene.png")

qvdraw.render takes the scene text (str or bytes) or a path (os.PathLike)
and the command line's words; qvdraw.Scene builds a scene from spheres,
cylinders, triangles and labels without the fixed header.  A scene the run
refuses raises SceneError; nothing is printed.
"""
import os
import re

from . import _qvdraw
from ._scene import Scene

__all__ = ["render", "Picture", "SceneError", "Scene", "__version__", "library_versions", "CANCELLED"]

__version__ = _qvdraw.version()
CANCELLED = _qvdraw.CANCELLED


def library_versions():
    """The JPEG and PNG libraries, as the command's -version names them."""
    return _qvdraw.library_versions()


class SceneError(ValueError):
    """A run that ended without a picture.

    status: the command's exit status (255 for a fatal stop, 2 for a number
    that cannot be read, ...); message: the run's last paragraph of
    messages; messages: all of them; file and line: where the reader
    stopped, for its faults (else None).
    """

    def __init__(self, status, messages):
        self.status = status
        self.messages = messages
        paragraphs = [p.strip() for p in re.split(r"\n\s*\n", messages) if p.strip()]
        self.message = paragraphs[-1] if paragraphs else "the run ended with status %d" % status
        self.file = self.line = None
        where = re.findall(r"^ *Input: (.*), line (\d+)", messages, re.M)
        if where:
            self.file, line = where[-1]
            self.line = int(line)
        super().__init__(self.message)

    def __reduce__(self):
        return (SceneError, (self.status, self.messages))


_SUFFIXES = {".png": "png", ".jpg": "jpeg", ".jpeg": "jpeg"}


class Picture:
    """The result of a run: pixels, the encoded picture, messages, labels."""

    def __init__(self, result):
        self._result = result
        self.pixels = result.pixels
        self.messages = result.messages
        self.labels = result.labels

    @property
    def width(self):
        return self._result.width

    @property
    def height(self):
        return self._result.height

    @property
    def encoded(self):
        """The bytes the command would write: JPEG or PNG (None with -o)."""
        return self._result.encoded

    def png(self):
        """The picture as PNG bytes (RGBA when it has alpha)."""
        if self._result.format == _qvdraw.PNG:
            return self._result.encoded
        return _qvdraw.encode(self.pixels, True, 0)

    def jpeg(self, quality=95):
        """The picture as progressive JPEG bytes of the given quality (1 to 100)."""
        if not isinstance(quality, int) or isinstance(quality, bool) or not 1 <= quality <= 100:
            raise ValueError("quality must be an integer from 1 to 100")
        if self._result.format == _qvdraw.JPEG and self._result.quality == quality:
            return self._result.encoded
        return _qvdraw.encode(self.pixels, False, quality)

    def save(self, path):
        """Writes the picture as PNG or JPEG, as the name's suffix says."""
        kind = _SUFFIXES.get(os.path.splitext(os.fspath(path))[1].lower())
        if kind is None:
            raise ValueError("a picture is saved as .png, .jpg or .jpeg, not %r" % os.fspath(path))
        data = self.png() if kind == "png" else self.jpeg()
        with open(path, "wb") as f:
            f.write(data)

    def _repr_png_(self):
        return self.png()

    def __repr__(self):
        return "<qvdraw.Picture %d x %d, %d channels>" % (self.width, self.height, self.pixels.shape[2])


def _words(switches, size, threads, aa, quality, png, alpha, label):
    words = []
    for s in switches:
        if not isinstance(s, str):
            raise TypeError("switches are words of the command line (str), not %r" % (s,))
        words.append(s)
    if size is not None:
        w, h = size
        words += ["-size", "%dx%d" % (int(w), int(h))]
    if threads is not None:
        words += ["-threads", str(int(threads))]
    if quality is not None:
        words += ["-quality", str(int(quality))]
    if aa:
        words.append("-aa")
    if png:
        words.append("-png")
    if alpha:
        words.append("-alpha")
    if label:
        words.append("-label")
    return words


def render(scene, *switches, size=None, threads=None, aa=False, quality=None, png=False, alpha=False, label=False):
    """Draws a scene and returns its Picture.

    scene is the scene text (str, whose characters must be Latin-1, or
    bytes) or a path (os.PathLike).  The switches are the command line's
    words ("-size", "800x600", "-aa", ...); the keywords add their switches:
    size=(width, height), threads=n, aa=True, quality=q, png=True,
    alpha=True, label=True (the label file's text in .labels).  The drawing
    releases the GIL, and Ctrl-C ends it.  Raises SceneError when the run
    ends without a picture.
    """
    words = _words(switches, size, threads, aa, quality, png, alpha, label)
    if isinstance(scene, str):
        result = _qvdraw.render(scene.encode("latin-1"), None, words)
    elif isinstance(scene, (bytes, bytearray, memoryview)):
        result = _qvdraw.render(bytes(scene), None, words)
    elif isinstance(scene, os.PathLike):
        result = _qvdraw.render(None, os.fsencode(scene), words)
    else:
        raise TypeError("scene must be its text (str or bytes) or a path (os.PathLike), not %s" % type(scene).__name__)
    if result.status != 0 or result.pixels is None:
        raise SceneError(result.status, result.messages)
    return Picture(result)
