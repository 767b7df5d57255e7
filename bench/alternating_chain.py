#!/usr/bin/env python3
"""Removing objects whose children move up, at growing depths: a chain that
alternates an object of the plug-in and an object of the user's, each inside
the one before, so that every removed object hands its child up to its
parent. Timed through `standin run` (load, remove, undo, redo) and through
`standin clean -n` (load, remove, name every node from the undo step, check
what moved). Both must stay linear: the same microseconds per level at every
depth. Before the host's move stopped walking to the top of the hierarchy,
50,000 levels took 6.4 s to remove and `clean -n` of 200,000 levels 239 s.

Each run's processor time (user + system, of the command and what it
started) is given beside its wall time: on a shared machine the wall time
also holds the waits for a core.

    bench/alternating_chain.py [ROUNDS]     (default 3 rounds; about 5 minutes on 2 cores)
"""
import os
import resource
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import benchlib  # noqa: E402

PLUGIN = 1033333
USER = 5159
DEPTHS = (25_000, 50_000, 100_000, 200_000)
SCRIPT = """open
set 5006 2
set 5008 2
set 5009 0
set 1005 {id}
press 1002
show list
expect Object plugin {id} not found.
undo
redo
"""


def write_chain(path, depth):
    """Compact JSON, one object per level, the plug-in's at even levels."""
    with open(path + ".part", "w") as out:
        out.write('{"objects":[')
        for i in range(depth):
            out.write(f'{{"name":"O{i}","type":{PLUGIN if i % 2 == 0 else USER},"children":[')
        out.write("]}" * depth + "]}")
    os.replace(path + ".part", path)


def timed(command):
    """benchlib.measure, and the processor seconds the command used."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    seconds, peak, _ = benchlib.measure(command)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return seconds, cpu, peak


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    benchlib.build("standin", "orphanex")
    os.makedirs(benchlib.DATA, exist_ok=True)
    standin = os.path.join(benchlib.BUILD, "standin")
    script = os.path.join(benchlib.DATA, "alternating_remove.script")
    with open(script, "w") as out:
        out.write(SCRIPT.format(id=PLUGIN))
    print(benchlib.machine())
    print()
    print(f"µs per level: median (min-max) of {rounds} rounds; cpu: user + system")
    print()
    print("| depth | `run` s | `run` µs per level, wall | cpu | peak MB "
          "| `clean -n` s | `clean -n` µs per level, wall | cpu | peak MB |")
    print("|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    for depth in DEPTHS:
        scene = os.path.join(benchlib.DATA, f"alternating_{depth}.json")
        if not os.path.exists(scene):
            write_chain(scene, depth)
        row = [f"{depth:,}"]
        for command in ([standin, "run", scene, script, "-q"],
                        [standin, "clean", scene, "--id", str(PLUGIN), "-n", "-q"]):
            walls, cpus, peak = [], [], 0.0
            for _ in range(rounds):
                seconds, cpu, used = timed(command)
                walls.append(seconds)
                cpus.append(cpu)
                peak = max(peak, used)
            per = [f"{x * 1e6 / depth:.1f}" for x in (*benchlib.spread(walls), *benchlib.spread(cpus))]
            row += [f"{benchlib.spread(walls)[0]:.2f}", f"{per[0]} ({per[1]}-{per[2]})",
                    f"{per[3]} ({per[4]}-{per[5]})", f"{peak:.0f}"]
        print("| " + " | ".join(row) + " |")


if __name__ == "__main__":
    main()
