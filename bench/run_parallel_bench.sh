#!/bin/sh
# The whole calibration against the time one core takes to read its photographs: N grid
# photographs (64 of 6000 x 4000 by default, rendered once into DIR by parallel_bench and
# reused), `calib3-bench load` of them on one core, then `calib3-bench calibrate` (both
# stages and the re-measurement rounds) with --threads 1 and with all cores. For each run
# its wall and CPU time and peak memory, for the calibrations the stages' times and
# whether the two cameras agree to the last bit. Release build:
#
#   cmake -S . -B build/rel -G Ninja -DCMAKE_BUILD_TYPE=Release
#   cmake --build build/rel --target calib3-bench parallel_bench
#   bench/run_parallel_bench.sh [BUILD] [DIR] [PHOTOS]
set -e
BUILD=${1:-build/rel}
DIR=${2:-/tmp/calib3-parallel}
PHOTOS=${3:-64}
"$BUILD/bench/parallel_bench" --dir "$DIR" --photos "$PHOTOS"
exec python3 - "$BUILD/Calib/calib3-bench" "$DIR" "$PHOTOS" <<'PY'
import json, os, subprocess, sys, time
bench, folder, photos = sys.argv[1], sys.argv[2], int(sys.argv[3])
files = [os.path.join(folder, "photo%d.jpg" % k) for k in range(photos)]

def run(argv):
    t0 = time.perf_counter()
    p = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(p.pid, 0)
    wall = time.perf_counter() - t0
    err = p.stderr.read().decode()
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("%s failed:\n%s" % (" ".join(argv[:3]), err))
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024.0

print("%d photographs in %s, %d cores" % (photos, folder, os.cpu_count()))
print("%-34s %8s %8s %9s" % ("run", "wall s", "CPU s", "peak MB"))
wall, cpu, rss = run(["taskset", "-c", "0", bench, "load"] + files)
read = wall
print("%-34s %8.2f %8.2f %9.0f" % ("load, one core", wall, cpu, rss))
cameras = {}
for threads in ("1", str(os.cpu_count())):
    out = os.path.join(folder, "result-%s.json" % threads)
    wall, cpu, rss = run([bench, "calibrate", "--photos", folder, "--controls", os.path.join(folder, "controls.txt"),
                          "--scale", "1", "--format", "23.5", "15.667", "--focal", "25", "--out", out,
                          "--threads", threads])
    r = json.load(open(out))
    cameras[threads] = r["camera"]
    print("%-34s %8.2f %8.2f %9.0f   stage 1 %.2f s, stage 2 %.2f s, %d rounds %.2f s, %.2f x load" %
          ("calibrate --threads " + threads, wall, cpu, rss, r["stage1_seconds"], r["stage2_seconds"],
           r["remeasure_rounds"], r["remeasure_seconds"], wall / read))
same = len(set(json.dumps(c, sort_keys=True) for c in cameras.values())) == 1
print("cameras with 1 and all threads: %s" % ("the same to the last bit" if same else "DIFFERENT"))
PY
