#!/usr/bin/env python3
"""Reads callgrind profiles for bench/compare_callgrind.sh.

    callgrind_summary.py run PROFILE OBJECT
        the total Ir of a profile (all its dumps: PROFILE and PROFILE.N) and
        the Ir spent in OBJECT's own code (self cost of the ELF object)
    callgrind_summary.py passes PROFILE OBJECT SKIP
        the same for a run dumped before and after each editor pass, and per
        pass the medians of the total and of OBJECT's part, for the odd
        passes (the big map) and the even ones (the small map), leaving out
        the first SKIP passes (the driver's first-use work)
    callgrind_summary.py table FIGURES
        the before / after table of a file of "name side value" lines

Self cost is read from the cost lines of each function (the lines after a
calls= line are a call's inclusive cost and are not counted); names may be
compressed ("(id) name" once, "(id)" after), object ids shared by ob= and
cob=.
"""

import glob
import os
import re
import statistics
import sys

_NAME = re.compile(r"c?ob=(?:\((\d+)\))? ?(.*)$")


def summarise(path):
    """(total Ir, {object: self Ir}, trigger) of one dump."""
    names = {}
    objects = {}
    current = None
    after_call = False
    total = 0
    trigger = ""
    with open(path, errors="replace") as f:
        for line in f:
            first = line[:1]
            if first.isdigit() or first in "+-*":
                if after_call:
                    after_call = False
                    continue
                parts = line.split()
                if len(parts) > 1:
                    objects[current] = objects.get(current, 0) + int(parts[1])
            elif line.startswith(("ob=", "cob=")):
                m = _NAME.match(line.rstrip("\n"))
                name = m.group(2)
                if m.group(1) is not None:
                    if name:
                        names[m.group(1)] = name
                    name = names.get(m.group(1), "?")
                if line.startswith("ob="):
                    current = name
            elif line.startswith("calls="):
                after_call = True
            elif line.startswith(("summary:", "totals:")):
                total = max(total, int(line.split()[1]))
            elif line.startswith("desc: Trigger:"):
                trigger = line[len("desc: Trigger:"):].strip()
    return total, objects, trigger


def dumps(profile):
    """PROFILE.1, PROFILE.2, ... in dump order, then PROFILE (the last)."""
    numbered = glob.glob(glob.escape(profile) + ".*")
    numbered = [p for p in numbered if p.rsplit(".", 1)[1].isdigit()]
    numbered.sort(key=lambda p: int(p.rsplit(".", 1)[1]))
    return numbered + ([profile] if os.path.exists(profile) else [])


def own(objects, binary):
    binary = os.path.realpath(binary)
    return sum(v for k, v in objects.items() if k and os.path.realpath(k) == binary)


def run(profile, binary):
    total = ours = 0
    for path in dumps(profile):
        t, objects, _ = summarise(path)
        total += t
        ours += own(objects, binary)
    print(total, ours)


def passes(profile, binary, skip):
    total = ours = 0
    big, small = [], []
    index = 0
    for path in dumps(profile):
        t, objects, trigger = summarise(path)
        total += t
        o = own(objects, binary)
        ours += o
        if trigger.startswith("--dump-after"):
            index += 1
            if index > skip:
                (big if index % 2 else small).append((t, o))
    if not big or not small:
        sys.exit(f"{profile}: no pass after the first {skip}")
    median = lambda values, i: int(statistics.median(v[i] for v in values))
    print(total, ours, index, median(big, 0), median(big, 1), median(small, 0), median(small, 1))


LABELS = [
    ("tolm-render", "tolm map render: process"),
    ("tolm-render-ours", "  tolm's own code"),
    ("tolm-check", "tolm map check: process"),
    ("tolm-check-ours", "  tolm's own code"),
    ("tolm-export-tmx", "tolm map export-tmx: process"),
    ("tolm-export-tmx-ours", "  tolm's own code"),
]
for size in ("640", "1"):
    client = "640 x 480" if size == "640" else "1 x 1"
    LABELS += [
        (f"pass-{size}-big", f"editor pass {client}, 255 x 255 map: pass"),
        (f"pass-{size}-big-ours", "  our code in the pass"),
        (f"pass-{size}-small", f"editor pass {client}, 20 x 15 map: pass"),
        (f"pass-{size}-small-ours", "  our code in the pass"),
        (f"pass-{size}-process", f"  BM_Pass/{size} process (set-up included)"),
        (f"pass-{size}-process-ours", f"  BM_Pass/{size} process, our code"),
        (f"pass-{size}-count", f"  BM_Pass/{size} passes"),
    ]


def table(figures):
    rows = {}
    with open(figures) as f:
        for line in f:
            name, side, value = line.split()
            rows.setdefault(name, {})[side] = int(value)
    print(f"{'Ir (instructions)':46} {'before':>16} {'after':>16} {'after/before':>12}")
    for name, label in LABELS:
        if name not in rows:
            continue
        b, a = rows[name].get("before", 0), rows[name].get("after", 0)
        ratio = f"{a / b:12.3f}" if b and not name.endswith("-count") else ""
        print(f"{label:46} {b:16,} {a:16,} {ratio:>12}")


if __name__ == "__main__":
    command = sys.argv[1] if len(sys.argv) > 1 else ""
    if command == "run" and len(sys.argv) == 4:
        run(sys.argv[2], sys.argv[3])
    elif command == "passes" and len(sys.argv) == 5:
        passes(sys.argv[2], sys.argv[3], int(sys.argv[4]))
    elif command == "table" and len(sys.argv) == 3:
        table(sys.argv[2])
    else:
        sys.exit(__doc__)
