#!/usr/bin/python3
"""Times OpenCV's calibrateCamera on observations exported by camera_solver_bench."""
import json
import sys
import time
from typing import NamedTuple

import cv2
import numpy as np

# calibrateCamera's model nearest the program's: K1, K2, P1, P2, square pixels.
FLAGS = cv2.CALIB_USE_INTRINSIC_GUESS | cv2.CALIB_FIX_K3 | cv2.CALIB_FIX_ASPECT_RATIO


class Problem(NamedTuple):
    obj: list
    img: list
    size: tuple
    k0: np.ndarray
    count: int


def load_problem(path):
    """The exported observations as calibrateCamera takes them: object and image points per
    view, the image size, the start camera matrix, and the number of observations."""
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
    return Problem(obj, img, size, k0, len(data["observations"]))


def calibrate(problem):
    """One calibrateCamera run on a loaded problem from its start camera: (seconds, rms)."""
    start = time.perf_counter()
    rms = cv2.calibrateCamera(problem.obj, problem.img, problem.size, problem.k0.copy(), np.zeros(5), flags=FLAGS)[0]
    return time.perf_counter() - start, rms


def main(path, repeats=10):
    problem = load_problem(path)
    best = None
    for _ in range(repeats):
        elapsed, rms = calibrate(problem)
        best = elapsed if best is None else min(best, elapsed)
    print(f"opencv calibrateCamera: {best * 1000:.1f} ms (best of {repeats}), rms {rms:.4f} px, "
          f"{problem.count} observations in {len(problem.obj)} views")


if __name__ == "__main__":
    main(sys.argv[1])
