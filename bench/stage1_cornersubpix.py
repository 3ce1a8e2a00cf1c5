#!/usr/bin/python3
"""OpenCV's cornerSubPix on the stage-1 benchmark's photographs, for comparison.

Reads the list written by stage1_bench (one line per photograph: the PGM file, its group,
the principal point x y and the radius of the farthest corner, then per target its seed
x y, truth x y and window half-size), runs cornerSubPix from the same seeds and prints,
per group, the RMS and worst error of the targets it kept and, per ring of image radius
(five from the principal point to the farthest corner), the count, RMS error and mean
radial error (positive outwards), as stage1_bench prints them for the chain.

With --corners FILE it writes instead, per photograph, one line of the refined positions
(x y per target, in the listing's order and our pixel convention) for the caller to count.
"""
import math
import sys
import time

import cv2
import numpy as np

RINGS = 5


def main(listing, corners_path=None):
    seconds = 0.0
    corners_out = open(corners_path, "w") if corners_path else None
    groups = {}
    order = []
    with open(listing) as f:
        for line in f:
            parts = line.split()
            if not parts:
                continue
            path, group = parts[0], parts[1]
            cx, cy, outer = (float(v) for v in parts[2:5])
            values = np.array([float(v) for v in parts[5:]]).reshape(-1, 5)
            image = cv2.imread(path, cv2.IMREAD_GRAYSCALE)
            if group not in groups:
                order.append(group)
                groups[group] = {"n": 0, "ss": 0.0, "worst": 0.0, "tried": 0,
                                 "rn": [0] * RINGS, "rss": [0.0] * RINGS, "rrad": [0.0] * RINGS}
            g = groups[group]
            refined = []
            for seed_x, seed_y, true_x, true_y, half in values:
                g["tried"] += 1
                # OpenCV puts pixel centres at integers; ours are at +0.5.
                corners = np.array([[[seed_x - 0.5, seed_y - 0.5]]], dtype=np.float32)
                start = time.perf_counter()
                cv2.cornerSubPix(image, corners, (int(half), int(half)), (-1, -1),
                                 (cv2.TERM_CRITERIA_EPS + cv2.TERM_CRITERIA_COUNT, 100, 0.001))
                seconds += time.perf_counter() - start
                x, y = float(corners[0, 0, 0]) + 0.5, float(corners[0, 0, 1]) + 0.5
                refined.append("%.6f %.6f" % (x, y))
                ex = x - true_x
                ey = y - true_y
                e = float(math.hypot(ex, ey))
                if e > 1.0:  # not converged on the target
                    continue
                r = math.hypot(true_x - cx, true_y - cy)
                ux, uy = ((true_x - cx) / r, (true_y - cy) / r) if r > 0 else (0.0, 0.0)
                ring = min(RINGS - 1, int(RINGS * r / outer))
                g["n"] += 1
                g["ss"] += e * e
                g["worst"] = max(g["worst"], e)
                g["rn"][ring] += 1
                g["rss"][ring] += e * e
                g["rrad"][ring] += ex * ux + ey * uy
            if corners_out:
                corners_out.write(" ".join(refined) + "\n")
    if corners_out:
        corners_out.close()
        return
    for group in order:
        g = groups[group]
        rms = (g["ss"] / g["n"]) ** 0.5 if g["n"] else float("nan")
        print("%-20s cornerSubPix  within 1 px %5d of %5d  rms %.4f  worst %.4f px"
              % (group, g["n"], g["tried"], rms, g["worst"]))
        rings = "".join("  %4d %.4f %+.4f" % (n, (ss / max(1, n)) ** 0.5, rad / max(1, n))
                        for n, ss, rad in zip(g["rn"], g["rss"], g["rrad"]))
        print("%-20s cornerSubPix  rings (n rms radial):%s" % (group, rings))
    print("opencv cornerSubPix seconds %.3f" % seconds)


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[2] == "--corners":
        main(sys.argv[1], sys.argv[3])
    else:
        main(sys.argv[1])
