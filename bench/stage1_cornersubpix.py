#!/usr/bin/python3
"""OpenCV's cornerSubPix on the stage-1 benchmark's photographs, for comparison.

Reads the list written by stage1_bench (one line per photograph: the PGM file, then
per target its seed x y, truth x y and window half-size), runs cornerSubPix from the
same seeds and prints the RMS and worst error of the targets it kept.
"""
import sys
import time

import cv2
import numpy as np


def main(listing):
    total, n, worst, seconds = 0.0, 0, 0.0, 0.0
    groups = {}
    with open(listing) as f:
        for line in f:
            parts = line.split()
            if not parts:
                continue
            path, group = parts[0], parts[1]
            values = np.array([float(v) for v in parts[2:]]).reshape(-1, 5)
            image = cv2.imread(path, cv2.IMREAD_GRAYSCALE)
            g = groups.setdefault(group, [0.0, 0, 0.0])
            for seed_x, seed_y, true_x, true_y, half in values:
                # OpenCV puts pixel centres at integers; ours are at +0.5.
                corners = np.array([[[seed_x - 0.5, seed_y - 0.5]]], dtype=np.float32)
                start = time.perf_counter()
                cv2.cornerSubPix(image, corners, (int(half), int(half)), (-1, -1),
                                 (cv2.TERM_CRITERIA_EPS + cv2.TERM_CRITERIA_COUNT, 100, 0.001))
                seconds += time.perf_counter() - start
                x, y = corners[0, 0, 0] + 0.5, corners[0, 0, 1] + 0.5
                e = float(np.hypot(x - true_x, y - true_y))
                if e > 1.0:  # not converged on the target
                    continue
                g[0] += e * e
                g[1] += 1
                g[2] = max(g[2], e)
    for group, (ss, count, w) in sorted(groups.items()):
        rms = (ss / count) ** 0.5 if count else float("nan")
        print("opencv cornerSubPix %-6s targets within 1 px %5d  rms %.4f px  worst %.4f px" % (group, count, rms, w))
    print("opencv cornerSubPix seconds %.3f" % seconds)


if __name__ == "__main__":
    main(sys.argv[1])
