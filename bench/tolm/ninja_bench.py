#!/usr/bin/env python3
"""The build.ninja of `tolm ninja` over a content root of many maps: the
first build, a build with nothing to do, and the build after one image that
three maps show was touched. Prints per build the wall time and the number of
commands ninja ran.

    python3 bench/tolm/ninja_bench.py [--tolm build-package/tools/tolm/tolm] [--maps 500] [-j N]

Each map (24 x 18 cells) shows eight images of a shared folder of 200 on its
ground layer; the image teif/rare/0_0.bmp is shown by maps 0, 1 and 2 only.
There is one script. Build tolm in Release first (build.sh package builds
build-package/, build.sh run build-release/).
"""

import argparse
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from map_tools_bench import bitmap  # noqa: E402

COLUMNS, ROWS = 24, 18
POOL = 200
PER_MAP = 8


def run_checked(command, cwd=None):
    result = subprocess.run(command, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                            text=True)
    if result.returncode != 0:
        sys.exit(f"failed ({result.returncode}): {' '.join(command)}\n{result.stderr}")


def tmx(images, rng, rare):
    """A TMX map: layer 0 painted from images, the rare image on layer 1 when given."""
    names = list(images) + ([rare] if rare else [])
    tiles = "".join(f'  <tile id="{i}"><properties><property name="engine image" value="{name}"/>'
                    f'</properties><image width="32" height="32" source="x.png"/></tile>\n'
                    for i, name in enumerate(names))
    ground = ",\n".join(",".join(str(rng.randrange(len(images)) + 1) for _ in range(COLUMNS))
                        for _ in range(ROWS))
    upper = [0] * (COLUMNS * ROWS)
    if rare:
        upper[COLUMNS + 1] = len(names)
    upper_rows = ",\n".join(",".join(str(g) for g in upper[r * COLUMNS:(r + 1) * COLUMNS])
                            for r in range(ROWS))
    layers = "".join(
        f' <layer id="{n + 1}" name="layer {n}" width="{COLUMNS}" height="{ROWS}">\n'
        f'  <data encoding="csv">\n{data}\n  </data>\n </layer>\n'
        for n, data in enumerate([ground, upper_rows]))
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            f'<map version="1.8" orientation="orthogonal" renderorder="right-down" width="{COLUMNS}" '
            f'height="{ROWS}" tilewidth="32" tileheight="32" infinite="0" nextlayerid="3" nextobjectid="1">\n'
            f' <tileset firstgid="1" name="bench" tilewidth="32" tileheight="32" tilecount="{len(names)}" columns="0">\n'
            f'  <grid orientation="orthogonal" width="1" height="1"/>\n{tiles} </tileset>\n'
            + layers + "</map>\n")


def build_content(root, tolm, maps, demo):
    for folder in ("teif/pool", "teif/rare", "temf", "tesf", "tmx"):
        os.makedirs(os.path.join(root, folder))
    for i in range(POOL):
        with open(os.path.join(root, "teif", "pool", f"{i % 32}_{i // 32}.bmp"), "wb") as f:
            f.write(bitmap(i))
    with open(os.path.join(root, "teif", "rare", "0_0.bmp"), "wb") as f:
        f.write(bitmap(POOL))
    shutil.copy(os.path.join(demo, "tokens.txt"), root)
    shutil.copy(os.path.join(demo, "tesf", "demo.txt"), os.path.join(root, "tesf"))
    rng = random.Random(7)
    for m in range(maps):
        chosen = rng.sample(range(POOL), PER_MAP)
        images = [f"teif\\pool\\{i % 32}_{i // 32}.bmp" for i in chosen]
        source = os.path.join(root, "tmx", f"map{m:03}.tmx")
        with open(source, "w") as f:
            f.write(tmx(images, rng, "teif\\rare\\0_0.bmp" if m < 3 else None))
        run_checked([tolm, "--root", root, "map", "import-tmx", source, f"map{m:03}.temf"])
    shutil.rmtree(os.path.join(root, "tmx"))


def ninja(root, jobs):
    start = time.monotonic()
    result = subprocess.run(["ninja", "-j", str(jobs)], cwd=root, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True)
    seconds = time.monotonic() - start
    if result.returncode != 0:
        sys.exit(f"ninja failed:\n{result.stdout[-4000:]}")
    commands = [line for line in result.stdout.splitlines() if re.match(r"^\[\d+/\d+\] ", line)]
    return seconds, commands


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--tolm", default=os.path.join(here, "..", "..", "build-package", "tools", "tolm", "tolm"))
    parser.add_argument("--maps", type=int, default=500)
    parser.add_argument("-j", "--jobs", type=int, default=os.cpu_count() or 2)
    arguments = parser.parse_args()
    tolm = os.path.abspath(arguments.tolm)
    demo = os.path.join(here, "..", "..", "demo")
    with tempfile.TemporaryDirectory(prefix="tolm-ninja-bench-") as root:
        build_content(root, tolm, arguments.maps, demo)
        run_checked([tolm, "ninja"], cwd=root)
        print(f"{arguments.maps} maps, 1 script, ninja -j {arguments.jobs}")
        print(f"{'build':<34} {'seconds':>8} {'commands':>9}")
        for what in ("first build", "nothing changed", "touched an image 3 maps show"):
            if what.startswith("touched"):
                os.utime(os.path.join(root, "teif", "rare", "0_0.bmp"))
            seconds, commands = ninja(root, arguments.jobs)
            print(f"{what:<34} {seconds:8.2f} {len(commands):9}")
            if what.startswith("touched"):
                for line in commands:
                    print("    " + line)


if __name__ == "__main__":
    main()
