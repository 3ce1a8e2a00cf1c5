#!/usr/bin/python3
"""Stage 2 (stage2_bench --serve) and OpenCV's calibrateCamera on the same marks, interleaved
run by run in one process run; prints medians and their ratios.

Timed, each from marks in memory: calibrateCamera from its start camera to the solved camera
(and its rms); our solve: SolveCamera on the problem Calibrate gathers, to the camera with its
precisions (covariance included); our whole stage 2: Calibrate::Run, from the project to the
solved project (gathering the marks, the solve, the project's copy, coverage and residuals).

usage: stage2_vs_opencv.py STAGE2_BENCH [OTHER_STAGE2_BENCH...] [REPEATS] [--values FILE]
Several builds of stage2_bench (before and after a change) take turns with calibrateCamera.
It also says whether the first build's solve with all cores gives the same as with 1 thread to
the last bit; --values writes the solved values with 1 thread to FILE."""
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

    def listing(proc, command):
        proc.stdin.write(command + "\n")
        proc.stdin.flush()
        lines = []
        for line in proc.stdout:
            if line.strip() == "end":
                break
            lines.append(line)
        return lines

    with tempfile.NamedTemporaryFile(suffix=".json", delete=False) as f:
        path = f.name
    try:
        ask(procs[0], "export " + path)
        problem = load_problem(path)
    finally:
        os.unlink(path)
    runs = [[] for _ in procs]
    solves = [[] for _ in procs]
    theirs = []
    for proc in procs:  # warm-up of each
        ask(proc, "run")
        ask(proc, "solve")
    calibrate(problem)
    for _ in range(repeats):
        for r, s, proc in zip(runs, solves, procs):
            for times, command in ((s, "solve"), (r, "run")):
                answer = ask(proc, command)
                if answer[0] != "ok":
                    sys.exit("stage 2 failed")
                times.append(float(answer[1]))
        seconds, rms = calibrate(problem)
        theirs.append(seconds)
    one = listing(procs[0], "solvevalues 1")
    many = listing(procs[0], f"solvevalues {os.cpu_count()}")
    if values:
        with open(values, "w") as out:
            out.writelines(one)
    same = "the same to the last bit" if one == many else "not the same to the last bit"
    print(f"solve with 1 and {os.cpu_count()} threads: {same}")
    for proc in procs:
        proc.stdin.close()
        proc.wait()
    b = statistics.median(theirs)
    print(f"{problem.count} observations in {len(problem.obj)} photographs, {repeats} interleaved runs")
    print(f"opencv calibrateCamera: median {b * 1000:.2f} ms (min {min(theirs) * 1000:.2f}), rms {rms:.4f} px")
    for bench, r, s in zip(benches, runs, solves):
        for name, times in (("solve (marks to camera and precisions)", s), ("whole stage 2 (Calibrate::Run)", r)):
            a = statistics.median(times)
            print(f"{bench} {name}: median {a * 1000:.2f} ms (min {min(times) * 1000:.2f}), "
                  f"ratio to calibrateCamera {a / b:.2f} (of minima {min(times) / min(theirs):.2f})")


if __name__ == "__main__":
    main(sys.argv)
