#!/usr/bin/env python3
"""`standin clean -n --report` of one object whose name is 10,000 bytes and
which carries 5,000 tags of the plug-in (a 170 KB scene): what the listing
and the report grow to with name length times removals. The listing names
the object's path once; the report keeps each tag's object path (its schema
is stable). Prints CPU time, peak memory and the sizes of both outputs.

    bench/clean_long_name.py [ROUNDS]
"""
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import benchlib  # noqa: E402


def scene():
    os.makedirs(benchlib.DATA, exist_ok=True)
    path = os.path.join(benchlib.DATA, "long_name_5000_tags.json")
    if not os.path.exists(path):
        tags = ",".join(f'{{"name":"T{i}","type":{benchlib.PLUGIN}}}' for i in range(5000))
        with open(path, "w") as out:
            out.write(f'{{"objects":[{{"name":"{"N" * 10000}","type":5100,"tags":[{tags}]}}]}}')
    return path


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    benchlib.build("standin", "orphanex")
    print(f"clean -n --report of one object named with 10,000 bytes and 5,000 tags, {rounds} rounds; "
          f"{benchlib.machine()}")
    runs = []
    with tempfile.TemporaryDirectory(dir=benchlib.DATA) as work:
        listing, report = os.path.join(work, "listing.txt"), os.path.join(work, "report.json")
        command = [benchlib.STANDIN, "clean", scene(), "--id", str(benchlib.PLUGIN), "-n", "--report", report]
        for _ in range(rounds):
            with open(listing, "w") as out:
                runs.append(benchlib.run(command, stdout=out))
        sizes = os.path.getsize(listing) / 1e6, os.path.getsize(report) / 1e6
    print(f"scene {os.path.getsize(scene()) / 1e3:.0f} KB: CPU {benchlib.show([r.cpu for r in runs])} s, "
          f"peak {benchlib.show([r.peak for r in runs], 1)} MB, listing {sizes[0]:.2f} MB, report {sizes[1]:.1f} MB")


if __name__ == "__main__":
    main()
