#!/usr/bin/python3
"""Whole stage 2 (stage2_bench --serve) and OpenCV's calibrateCamera on the same marks,
interleaved run by run; prints medians and their ratio.

usage: stage2_vs_opencv.py STAGE2_BENCH [OTHER_STAGE2_BENCH...] [REPEATS] [--values FILE]
Several builds of stage2_bench (before and after a change) take turns with calibrateCamera.
--values writes the solved values of one run of the first build to FILE (to compare builds)."""
import os
import statistics
import subprocess
import sys
import tempfile

from opencv_calibrate import calibrate, load_problem


def main(argv):
    args = [a for a in argv[1:]]
    values = None
    if "--values" in args:
        at = args.index("--values")
        values = args[at + 1]
        del args[at:at + 2]
    repeats = int(args.pop()) if args and args[-1].isdigit() else 15
    benches = args
    procs = [subprocess.Popen([b, "--serve"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
             for b in benches]

    def ask(proc, command):
        proc.stdin.write(command + "\n")
        proc.stdin.flush()
        return proc.stdout.readline().split()

    with tempfile.NamedTemporaryFile(suffix=".json", delete=False) as f:
        path = f.name
    try:
        ask(procs[0], "export " + path)
        problem = load_problem(path)
    finally:
        os.unlink(path)
    ours = [[] for _ in procs]
    theirs = []
    for proc in procs:  # warm-up of each
        ask(proc, "run")
    calibrate(problem)
    for _ in range(repeats):
        for times, proc in zip(ours, procs):
            answer = ask(proc, "run")
            if answer[0] != "ok":
                sys.exit("stage 2 failed")
            times.append(float(answer[1]))
        seconds, rms = calibrate(problem)
        theirs.append(seconds)
    if values:
        procs[0].stdin.write("values\n")
        procs[0].stdin.flush()
        with open(values, "w") as out:
            for line in procs[0].stdout:
                if line.strip() == "end":
                    break
                out.write(line)
    for proc in procs:
        proc.stdin.close()
        proc.wait()
    b = statistics.median(theirs)
    print(f"{problem.count} observations in {len(problem.obj)} photographs, {repeats} interleaved runs")
    print(f"opencv calibrateCamera: median {b * 1000:.1f} ms (min {min(theirs) * 1000:.1f}), rms {rms:.4f} px")
    for bench, times in zip(benches, ours):
        a = statistics.median(times)
        print(f"stage 2 {bench}: median {a * 1000:.1f} ms (min {min(times) * 1000:.1f}), "
              f"ratio to calibrateCamera {a / b:.2f}")


if __name__ == "__main__":
    main(sys.argv)
