"""What the bench/ scripts share: building the Release tree, running a
command while measuring its wall time, CPU time and peak memory, the
scenes the scripts generate, medians with their spread, the two-run
agreement rule, and the machine line every script prints first."""
import collections
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build", "bench")
DATA = os.path.join(BUILD, "data")
STANDIN = os.path.join(BUILD, "standin")
PLUGIN = 1033333

# Two runs of a script agree on a figure when they differ by at most this
# fraction of the smaller one; a figure they do not agree on is reported
# with both runs, never as one number.
AGREEMENT = 0.10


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


Run = collections.namedtuple("Run", "wall cpu peak out")


def run(command, stdout=subprocess.DEVNULL, env=None):
    """Runs `command`; answers its wall seconds, CPU seconds (user + system,
    of the command and what it waited for), peak resident MB and stdout
    (None unless `stdout` is subprocess.PIPE). The peak is taken by GNU time
    (Debian's `time`), which forks the command from its own small process: a
    child forked from this Python process would inherit Python's resident
    size as the floor of its high-water mark. Exits on a failed command."""
    with tempfile.NamedTemporaryFile(mode="r") as report:
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        start = time.monotonic()
        child = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", report.name, "--", *command],
                                 stdout=stdout, stderr=subprocess.PIPE, env=env)
        out, err = child.communicate()
        wall = time.monotonic() - start
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        if child.returncode != 0:
            sys.exit(f"{' '.join(command)}: exit {child.returncode}\n{err.decode(errors='replace')}")
        peak_kb = int(report.read().split()[-1])
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return Run(wall, cpu, peak_kb / 1024.0, out.decode() if out is not None else None)


def measure(command, stdout=subprocess.DEVNULL):
    """Runs `command`; answers (wall seconds, peak resident MB, its stdout or None)."""
    result = run(command, stdout)
    return result.wall, result.peak, result.out


def spread(values):
    """(median, lowest, highest) of a list of numbers."""
    return statistics.median(values), min(values), max(values)


def show(values, digits=2, unit=""):
    """'median (lowest-highest)' of a list of numbers, or the one number."""
    m, lo, hi = spread(values)
    if len(values) == 1:
        return f"{m:.{digits}f}{unit}"
    return f"{m:.{digits}f}{unit} ({lo:.{digits}f}-{hi:.{digits}f})"


def agree(a, b):
    """Whether two figures agree within AGREEMENT of the smaller."""
    low, high = sorted((abs(a), abs(b)))
    return high - low <= AGREEMENT * low * (1 + 1e-9) if low > 0 else high == 0


def cpu_info():
    """The first processor's fields of /proc/cpuinfo."""
    fields = {}
    with open("/proc/cpuinfo") as info:
        for line in info:
            if not line.strip():
                break
            key, _, value = line.partition(":")
            fields[key.strip()] = value.strip()
    return fields


def cpu_model():
    """The CPU's model name with its family, model and stepping (a virtual
    machine's model name alone may say no more than "AMD EPYC")."""
    f = cpu_info()
    return (f"{f.get('model name', 'unknown CPU')} (family {f.get('cpu family', '?')}, model {f.get('model', '?')}, "
            f"stepping {f.get('stepping', '?')})")


def machine():
    """One line on the machine and its load, for the tables."""
    load = open("/proc/loadavg").read().split()[:3]
    mhz = cpu_info().get("cpu MHz")
    return (f"{os.cpu_count()} cores, {cpu_model()}{f' at {float(mhz):.0f} MHz' if mhz else ''}, "
            f"load average {' '.join(load)}")


def parse_size(text):
    """'10k', '1m', '100000' -> an int."""
    text = text.strip().lower()
    scale = {"k": 1_000, "m": 1_000_000}.get(text[-1:], 1)
    return int(float(text[:-1] if scale > 1 else text) * scale)


def size_name(n):
    return f"{n // 1_000_000}M" if n % 1_000_000 == 0 else f"{n // 1_000}k" if n % 1_000 == 0 else str(n)


# ---- scenes -----------------------------------------------------------------

CENSUS_OBJECTS = 1_000_000


def census_scene():
    """The 1M-object scene of the census and model scripts (about 122 MB,
    indented as `save` writes): a million top-level objects with a tag of a
    missing plug-in each and a thousand materials. Written once."""
    os.makedirs(DATA, exist_ok=True)
    path = os.path.join(DATA, "census_1m.json")
    if os.path.exists(path):
        return path
    with open(path + ".part", "w") as out:
        out.write('{\n  "plugins": [\n    {"id": 5100, "type": 5, "name": "Cube"}\n  ],\n  "objects": [\n')
        for i in range(CENSUS_OBJECTS):
            out.write(f'    {{"name": "Geometry Object {i:07d}", "type": 5100, "tags": [\n'
                      f'      {{"name": "Wobble {i:07d}", "type": {PLUGIN}}}\n    ]}}'
                      + (",\n" if i + 1 < CENSUS_OBJECTS else "\n"))
        out.write('  ],\n  "materials": [\n')
        out.write(",\n".join(f'    {{"name": "Mat {i}", "type": 5703, "channels": {{"0": '
                             f'{{"name": "Grain", "type": 1060007}}}}}}' for i in range(1000)))
        out.write('\n  ],\n  "renderSettings": {"videoposts": []}\n}\n')
    os.replace(path + ".part", path)
    return path


def tag_scene(objects, shape):
    """`objects` objects with one tag of the plug-in each, compact: all at the
    top level (flat) or each the only child of the one before (chain).
    Written once per size and shape."""
    os.makedirs(DATA, exist_ok=True)
    path = os.path.join(DATA, f"tags_{shape}_{size_name(objects)}.json")
    if os.path.exists(path):
        return path
    tag = f'"tags":[{{"name":"Wobble","type":{PLUGIN}}}]'
    with open(path + ".part", "w") as out:
        out.write('{"objects":[')
        step = 100_000
        for start in range(0, objects, step):
            count = min(step, objects - start)
            if shape == "flat":
                out.write(("," if start else "")
                          + ",".join(f'{{"name":"O{i:08d}","type":5100,{tag}}}' for i in range(start, start + count)))
            else:
                out.write(f'{{"name":"N","type":5140,{tag},"children":[' * count)
        if shape != "flat":
            for start in range(0, objects, step):
                out.write("]}" * min(step, objects - start))
        out.write("]}")
    os.replace(path + ".part", path)
    return path
