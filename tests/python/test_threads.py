"""The drawing releases the GIL, runs from several threads at once with
the bytes of one after another, and Ctrl-C ends it with KeyboardInterrupt."""
import os
import signal
import subprocess
import threading
import time

import numpy as np

import qvdraw
from conftest import demo_text

HEADER = "a title\n4 4\n16 16\n1\n0 0 0\nF\n25\n0.25\n0.25\n0.25\n0\n1 1 1\n1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n3\n*\n*\n*\n"


def test_four_threads_at_once_give_the_bytes_of_one_after_another():
    demo = demo_text()
    words = [["-size", "200x150"], ["-size", "90x70", "-png", "-aa"], ["-label", "-size", "120x80"]]
    alone = [qvdraw.render(demo, *w) for w in words]
    results = {}

    def work(t):
        results[t] = [qvdraw.render(demo, *words[(t + k) % 3], threads=2) for k in range(3)]

    threads = [threading.Thread(target=work, args=(t,)) for t in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for t in range(4):
        for k, p in enumerate(results[t]):
            a = alone[(t + k) % 3]
            assert p.encoded == a.encoded and p.labels == a.labels and np.array_equal(p.pixels, a.pixels)


def test_other_python_threads_run_while_a_scene_is_read(tmp_path):
    # The scene arrives through a pipe with a pause: a run that held the GIL
    # while it waits would stop this thread's counting.
    fifo = tmp_path / "scene"
    os.mkfifo(fifo)
    scene = tmp_path / "scene.qvn"
    scene.write_text(HEADER + "2\n0 0 0 0.25 1 0.5 0\n")
    writer = subprocess.Popen(["sh", "-c", 'exec > "$2"; head -n 10 "$1"; sleep 1; tail -n +11 "$1"', "sh",
                               str(scene), str(fifo)])
    done = []
    t = threading.Thread(target=lambda: done.append(qvdraw.render(fifo)))
    t.start()
    counted = 0
    while t.is_alive():
        counted += 1
        time.sleep(0.001)
    t.join()
    writer.wait()
    assert done and done[0].pixels.shape == (64, 64, 3)
    assert counted >= 100  # about a thousand in the pause


def test_ctrl_c_ends_a_run_with_keyboard_interrupt_soon(tmp_path):
    # A scene that never ends: the header, then comment lines for ever.
    fifo = tmp_path / "scene"
    os.mkfifo(fifo)
    writer = subprocess.Popen(["sh", "-c", 'exec > "$2"; printf "%s" "$1"; exec yes "# a comment line"', "sh",
                               HEADER, str(fifo)])
    sent = []
    timer = threading.Timer(0.5, lambda: (sent.append(time.monotonic()), os.kill(os.getpid(), signal.SIGINT)))
    timer.start()
    try:
        qvdraw.render(fifo)
        raise AssertionError("the run ended without an interrupt")
    except KeyboardInterrupt:
        ended = time.monotonic()
    finally:
        timer.join()
        writer.kill()
        writer.wait()
    assert ended - sent[0] < 1.0
    # And the next run draws.
    assert qvdraw.render(HEADER + "2\n0 0 0 0.25 1 0.5 0\n").pixels.shape == (64, 64, 3)
