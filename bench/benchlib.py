"""What the bench/ scripts share: building the Release tree, running a
command while measuring its wall time and peak memory, and tables."""
import os
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build", "bench")
DATA = os.path.join(BUILD, "data")


def build(*targets):
    """Configures build/bench (Release) once and builds the targets."""
    log = os.path.join(BUILD, "build.log")
    os.makedirs(BUILD, exist_ok=True)
    with open(log, "w") as out:
        steps = [["cmake", "-S", ROOT, "-B", BUILD, "-DCMAKE_BUILD_TYPE=Release", "-DORPHANEX_BUILD_BENCH=ON"],
                 ["cmake", "--build", BUILD, "--target", *targets, "-j2"]]
        for step in steps:
            if subprocess.call(step, stdout=out, stderr=subprocess.STDOUT) != 0:
                sys.stdout.write(open(log).read())
                sys.exit(1)


def measure(command, stdout=subprocess.DEVNULL):
    """Runs `command`; answers (seconds, peak resident MB, its stdout or None).
    The peak is taken by GNU time (Debian's `time`), which forks the command
    from its own small process: a child forked from this Python process would
    inherit Python's resident size as the floor of its high-water mark."""
    with tempfile.NamedTemporaryFile(mode="r") as report:
        start = time.monotonic()
        child = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", report.name, "--", *command],
                                 stdout=stdout, stderr=subprocess.PIPE)
        out = child.stdout.read().decode() if child.stdout else None
        err = child.stderr.read().decode()
        code = child.wait()
        seconds = time.monotonic() - start
        if code != 0:
            sys.exit(f"{' '.join(command)}: exit {code}\n{err}")
        peak_kb = int(report.read().split()[-1])
    return seconds, peak_kb / 1024.0, out


def spread(values):
    """'median (min-max)' of a list of numbers."""
    return statistics.median(values), min(values), max(values)


def machine():
    """One line on the machine and its load, for the tables."""
    cpu = "?"
    with open("/proc/cpuinfo") as info:
        for line in info:
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    load = open("/proc/loadavg").read().split()[:3]
    return f"{os.cpu_count()} cores, {cpu}, load average {' '.join(load)}"
