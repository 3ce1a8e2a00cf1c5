#!/usr/bin/python3
"""Whole stage 2 (stage2_bench --serve) and OpenCV's calibrateCamera on the same marks,
interleaved run by run in one process pair; prints medians and their ratio.

usage: stage2_vs_opencv.py STAGE2_BENCH [REPEATS] [--values FILE]
--values writes the solved values of one run to FILE (to compare two builds)."""
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

import cv2
import numpy as np


def opencv_problem(path):
    data = json.load(open(path))
    points = np.array(data["points"], dtype=np.float64)
    views = {}
    for photo, point, u, v in data["observations"]:
        views.setdefault(photo, ([], []))
        views[photo][0].append(points[point])
        views[photo][1].append((u, v))
    # The grid lies in a plane Y = const: OpenCV wants planar targets in Z = 0.
    obj = [np.array([(p[0], p[2], 0.0) for p in o], dtype=np.float32) for o, _ in views.values()]
    img = [np.array(i, dtype=np.float32) for _, i in views.values()]
    size = (data["width"], data["height"])
    f = data["focal_mm"] / data["pixel_mm"]
    k0 = np.array([[f, 0, size[0] / 2], [0, f, size[1] / 2], [0, 0, 1]], dtype=np.float64)
    return obj, img, size, k0, len(data["observations"])


def main(argv):
    bench = argv[1]
    repeats = int(argv[2]) if len(argv) > 2 and not argv[2].startswith("--") else 15
    values = argv[argv.index("--values") + 1] if "--values" in argv else None
    proc = subprocess.Popen([bench, "--serve"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

    def ask(command):
        proc.stdin.write(command + "\n")
        proc.stdin.flush()
        return proc.stdout.readline().split()

    with tempfile.NamedTemporaryFile(suffix=".json", delete=False) as f:
        path = f.name
    try:
        ask("export " + path)
        obj, img, size, k0, count = opencv_problem(path)
    finally:
        os.unlink(path)
    flags = cv2.CALIB_USE_INTRINSIC_GUESS | cv2.CALIB_FIX_K3 | cv2.CALIB_FIX_ASPECT_RATIO
    ours, theirs = [], []
    ask("run")  # warm-up of both
    cv2.calibrateCamera(obj, img, size, k0.copy(), np.zeros(5), flags=flags)
    for _ in range(repeats):
        answer = ask("run")
        if answer[0] != "ok":
            sys.exit("stage 2 failed")
        ours.append(float(answer[1]))
        start = time.perf_counter()
        rms = cv2.calibrateCamera(obj, img, size, k0.copy(), np.zeros(5), flags=flags)[0]
        theirs.append(time.perf_counter() - start)
    if values:
        proc.stdin.write("values\n")
        proc.stdin.flush()
        with open(values, "w") as out:
            for line in proc.stdout:
                if line.strip() == "end":
                    break
                out.write(line)
    proc.stdin.close()
    proc.wait()
    a, b = statistics.median(ours), statistics.median(theirs)
    print(f"{count} observations in {len(obj)} photographs, {repeats} interleaved runs")
    print(f"stage 2 (project to solved camera): median {a * 1000:.1f} ms (min {min(ours) * 1000:.1f})")
    print(f"opencv calibrateCamera:             median {b * 1000:.1f} ms (min {min(theirs) * 1000:.1f}), "
          f"rms {rms:.4f} px")
    print(f"ratio stage 2 / calibrateCamera: {a / b:.2f}")


if __name__ == "__main__":
    main(sys.argv)
