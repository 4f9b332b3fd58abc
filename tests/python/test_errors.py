"""A run that ends without a picture raises SceneError with its status,
message, and the file and line of a reader's fault; nothing is printed,
and the next run draws."""
import pytest

import qvdraw
from conftest import run_command

HEADER = ["a title", "4 4", "16 16", "1", "0 0 0", "F", "25", "0.25", "0.25", "0.25", "0", "1 1 1",
          "1 0 0 0", "0 1 0 0", "0 0 1 0", "0 0 0 1", "3", "*", "*", "*"]
GOOD = "\n".join(HEADER + ["2", "0 0 0 0.25 1 0.5 0"]) + "\n"


def scene(lines):
    return "\n".join(lines) + "\n"


CASES = [
    # (scene lines, words, status, text in the message, line of the fault or None)
    (["a title", "a b"] + HEADER[2:], [], 255, ">>> This doesnt look like a Quorvane input file! <<<", None),
    (HEADER[:3] + ["5"] + HEADER[4:], [], 255, "bad scheme", None),
    (HEADER + ["2", "0 0 0 0.25 1 0.5 0", "2", "0 0 0 x 1 1 1"], [], 2, "Read error in sphere record", 24),
    (HEADER[:2] + ["16 x"] + HEADER[3:], [], 2, "Read error", 3),
    (HEADER, ["-nonsense"], 255, "Unfamiliar switch: -nonsense", None),
]


@pytest.mark.parametrize("lines, words, status, text, line", CASES)
def test_scene_error_carries_status_message_file_and_line(lines, words, status, text, line, capfd, tmp_path):
    with pytest.raises(qvdraw.SceneError) as info:
        qvdraw.render(scene(lines), *words)
    e = info.value
    assert isinstance(e, ValueError)
    assert e.status == status
    assert text in e.message
    assert str(e) == e.message
    assert e.line == line
    assert e.file == ("(unnamed)" if line else None)
    # All of the run's messages, as the command writes them.
    cmd_status, _, err = run_command(scene(lines).encode(), words, tmp_path)
    assert cmd_status == status
    assert e.messages == err.decode("latin-1")
    out, err = capfd.readouterr()
    assert out == "" and err == ""
    # The caller goes on.
    assert qvdraw.render(GOOD).pixels.shape == (64, 64, 3)


def test_a_scene_file_is_named_in_the_error(tmp_path):
    path = tmp_path / "broken.qvn"
    path.write_text(scene(HEADER + ["2", "0 0 0 x 1 1 1"]))
    with pytest.raises(qvdraw.SceneError) as info:
        qvdraw.render(path)
    assert (info.value.file, info.value.line, info.value.status) == (str(path), 22, 2)
    with pytest.raises(qvdraw.SceneError) as missing:
        qvdraw.render(tmp_path / "absent.qvn")
    assert missing.value.status == 255
    assert "absent.qvn" in missing.value.message


def test_a_scene_error_pickles():
    import pickle

    with pytest.raises(qvdraw.SceneError) as info:
        qvdraw.render(scene(HEADER[:3] + ["5"] + HEADER[4:]))
    back = pickle.loads(pickle.dumps(info.value))
    assert (back.status, back.message, back.messages) == (info.value.status, info.value.message, info.value.messages)
