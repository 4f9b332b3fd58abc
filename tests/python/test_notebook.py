"""The example notebook runs, cell by cell, and draws its molecule."""
import json
import os

import numpy as np

from conftest import SOURCE


def test_the_example_notebook_draws_its_molecule():
    with open(os.path.join(SOURCE, "examples", "molecule.ipynb")) as f:
        nb = json.load(f)
    assert all(c.get("outputs", []) == [] for c in nb["cells"])  # kept without the pictures it makes
    namespace = {}
    for cell in nb["cells"]:
        if cell["cell_type"] == "code":
            exec(compile("".join(cell["source"]), "<notebook>", "exec"), namespace)
    picture = namespace["picture"]
    assert picture.pixels.shape == (480, 640, 3)
    assert picture._repr_png_().startswith(b"\x89PNG")
    # Twelve atoms on a white background: most of the picture stays white.
    white = np.all(picture.pixels == 255, axis=2).mean()
    assert 0.5 < white < 0.98
    assert len(namespace["atoms"]) == 12
    assert sum(1 for _ in namespace["bonds"](namespace["atoms"])) == 12  # six C-C, six C-H
