#!/usr/bin/env python3
"""tolm's map commands side by side with the TMX tools on the largest map.

Builds a 255 x 255 map whose three layers are painted in every cell from 1,024
distinct 32 x 32 bitmaps (and the same map as TMX, written by tolm's own
export), then runs each pair of commands in one run, alternating which goes
first, and prints per row the median ratio of wall times (ours / peer's) and
the median peak memory (maximum resident set) of each.

    python3 bench/map_tools_bench.py [--tolm build-rel/tools/tolm/tolm] [--runs 5]
    python3 bench/map_tools_bench.py --tolm NEW/tolm --baseline OLD/tolm

With --baseline, each of tolm's map commands runs side by side with the same
command of another tolm build (before and after a change) instead of the
peer's, and the outputs of the two are compared byte for byte.

Build tolm in Release first. The machine may be shared: the ratios come from
runs made back to back, so both sides see the same load; rerun when they vary.
"""

import argparse
import os
import random
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

SIZE = 255
IMAGES = 1024
TILE = 32


def bitmap(index: int) -> bytes:
    """A 32 x 32 24-bit bitmap that compresses like drawn tile art: a shaded
    base colour, a pattern that depends on the index and a little noise."""
    rng = random.Random(index)
    base = (rng.randrange(40, 216), rng.randrange(40, 216), rng.randrange(40, 216))
    stripe = rng.randrange(2, 9)
    rows = []
    for y in range(TILE):  # bottom row first
        row = bytearray()
        for x in range(TILE):
            shade = (x + y) // 4 + (24 if ((x // stripe + y // stripe) % 2) else 0)
            noise = rng.randrange(-6, 7) if rng.random() < 0.3 else 0
            b, g, r = (max(0, min(255, base[c] - 16 + shade + noise)) for c in (2, 1, 0))
            row += bytes((b, g, r))
        rows.append(bytes(row))
    pixels = b"".join(rows)
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, TILE, TILE, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return header + info + pixels


def build_content(root: str, tolm: str) -> None:
    folder = os.path.join(root, "teif", "bench")
    os.makedirs(folder)
    os.makedirs(os.path.join(root, "temf"))
    for i in range(IMAGES):
        with open(os.path.join(folder, f"tile{i:04}.bmp"), "wb") as f:
            f.write(bitmap(i))
    rng = random.Random(11)
    tiles = "".join(
        f'  <tile id="{i}"><image width="32" height="32" source="teif/bench/tile{i:04}.bmp"/></tile>\n'
        for i in range(IMAGES))
    layers = []
    for layer in range(3):
        rows = []
        for _ in range(SIZE):
            rows.append(",".join(str(rng.randrange(IMAGES) + 1) for _ in range(SIZE)))
        layers.append(f' <layer id="{layer + 1}" name="layer {layer}" width="{SIZE}" height="{SIZE}">\n'
                      f'  <data encoding="csv">\n' + ",\n".join(rows) + "\n  </data>\n </layer>\n")
    source = os.path.join(root, "source.tmx")
    with open(source, "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n'
                f'<map version="1.8" orientation="orthogonal" renderorder="right-down" width="{SIZE}" '
                f'height="{SIZE}" tilewidth="32" tileheight="32" infinite="0" nextlayerid="4" nextobjectid="1">\n'
                f' <tileset firstgid="1" name="bench" tilewidth="32" tileheight="32" tilecount="{IMAGES}" columns="0">\n'
                f'  <grid orientation="orthogonal" width="1" height="1"/>\n{tiles} </tileset>\n'
                + "".join(layers) + "</map>\n")
    run_checked([tolm, "--root", root, "map", "import-tmx", source, "bench.temf"])
    run_checked([tolm, "--root", root, "map", "export-tmx", "bench.temf", os.path.join(root, "peer", "bench.tmx")])


def run_checked(command):
    result = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if result.returncode != 0:
        sys.exit(f"failed ({result.returncode}): {' '.join(command)}\n{result.stderr}")


def measure(command, environment, scratch):
    """Wall seconds and peak resident memory (MiB) of one run. GNU time reports
    the peak: a child forked from this Python process would otherwise inherit
    the interpreter's peak as its own."""
    report = os.path.join(scratch, "time.txt")
    start = time.perf_counter()
    result = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report] + command,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=environment)
    wall = time.perf_counter() - start
    if result.returncode != 0:
        sys.exit(f"failed ({result.returncode}): {' '.join(command)}\n"
                 f"{result.stderr.decode(errors='replace')}")
    with open(report) as f:
        return wall, int(f.read().split()[-1]) / 1024.0


def main() -> None:
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--tolm", default=os.path.join(here, "..", "build-release", "tools", "tolm", "tolm"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--baseline", help="another tolm build to compare with instead of the peer's tools")
    parser.add_argument("--keep", action="store_true", help="keep the content root and print its path")
    arguments = parser.parse_args()
    tolm = os.path.abspath(arguments.tolm)
    baseline = os.path.abspath(arguments.baseline) if arguments.baseline else None
    for tool in (tolm, baseline or tolm, shutil.which("tmxrasterizer"), shutil.which("tiled"), "/usr/bin/time"):
        if not tool or not os.access(tool, os.X_OK):
            sys.exit(f"missing: {tool or 'tmxrasterizer / tiled (Debian package tiled)'}")

    root = tempfile.mkdtemp(prefix="tolm-map-bench-")
    try:
        build_content(root, tolm)
        peer_map = os.path.join(root, "peer", "bench.tmx")
        out = os.path.join(root, "out")
        os.makedirs(out)
        environment = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        distinct = sorted(os.path.join(root, "teif", "bench", name)
                          for name in os.listdir(os.path.join(root, "teif", "bench")))
        rows = [
            ("map render (full PNG) vs tmxrasterizer",
             [tolm, "--root", root, "map", "render", "bench.temf", os.path.join(out, "ours.png")],
             ["tmxrasterizer", peer_map, os.path.join(out, "peer.png")]),
            ("map check vs tiled --export-map json",
             [tolm, "--root", root, "map", "check", "bench.temf"],
             ["tiled", "--export-map", "json", peer_map, os.path.join(out, "peer.json")]),
            ("map check vs reading its files once (cat)",
             [tolm, "--root", root, "map", "check", "bench.temf"],
             ["cat", os.path.join(root, "temf", "bench.temf")] + distinct),
            ("map export-tmx vs tiled --export-map tmx",
             [tolm, "--root", root, "map", "export-tmx", "bench.temf", os.path.join(out, "ours.tmx")],
             ["tiled", "--export-map", "tmx", peer_map, os.path.join(out, "peer.tmx")]),
        ]
        if baseline:
            rows = [
                ("map render (full PNG) vs baseline",
                 [tolm, "--root", root, "map", "render", "bench.temf", os.path.join(out, "ours.png")],
                 [baseline, "--root", root, "map", "render", "bench.temf", os.path.join(out, "peer.png")]),
                ("map check vs baseline",
                 [tolm, "--root", root, "map", "check", "bench.temf"],
                 [baseline, "--root", root, "map", "check", "bench.temf"]),
                ("map export-tmx vs baseline",
                 [tolm, "--root", root, "map", "export-tmx", "bench.temf", os.path.join(out, "new", "bench.tmx")],
                 [baseline, "--root", root, "map", "export-tmx", "bench.temf", os.path.join(out, "base", "bench.tmx")]),
            ]
            os.makedirs(os.path.join(out, "new"))
            os.makedirs(os.path.join(out, "base"))
        print(f"{SIZE} x {SIZE} map, 3 layers, every cell painted from {IMAGES} distinct "
              f"{TILE} x {TILE} bitmaps; {arguments.runs} alternating runs per row; "
              f"{os.cpu_count()} cores", flush=True)
        results = {name: {"ratio": [], "ours": [], "peer": [], "ours_mem": [], "peer_mem": []}
                   for name, _, _ in rows}
        for run in range(arguments.runs):
            for name, ours, peer in rows:
                order = [("ours", ours), ("peer", peer)]
                if run % 2:
                    order.reverse()
                times = {}
                for side, command in order:
                    times[side], memory = measure(command, environment, root)
                    results[name][side].append(times[side])
                    results[name][side + "_mem"].append(memory)
                results[name]["ratio"].append(times["ours"] / times["peer"])
        print(f"{'work':44} {'ratio':>6} {'ours s':>7} {'peer s':>7} {'ours MiB':>9} {'peer MiB':>9}")
        for name, _, _ in rows:
            r = results[name]
            print(f"{name:44} {statistics.median(r['ratio']):6.2f} {statistics.median(r['ours']):7.2f} "
                  f"{statistics.median(r['peer']):7.2f} {statistics.median(r['ours_mem']):9.1f} "
                  f"{statistics.median(r['peer_mem']):9.1f}")
        if baseline:
            def contents(path):
                """Every file below path (or path itself) by relative name, with its bytes."""
                if os.path.isfile(path):
                    with open(path, "rb") as f:
                        return {"": f.read()}
                found = {}
                for folder, _, names in os.walk(path):
                    for name in names:
                        with open(os.path.join(folder, name), "rb") as f:
                            found[os.path.relpath(os.path.join(folder, name), path)] = f.read()
                return found
            same_png = contents(os.path.join(out, "ours.png")) == contents(os.path.join(out, "peer.png"))
            same_tmx = contents(os.path.join(out, "new")) == contents(os.path.join(out, "base"))
            print(f"same bytes as the baseline: render PNG {same_png}, TMX map and tile images {same_tmx}")
        ours_png = os.path.getsize(os.path.join(out, "ours.png"))
        peer_png = os.path.getsize(os.path.join(out, "peer.png"))
        print(f"PNG size: ours {ours_png / 2**20:.1f} MiB, peer {peer_png / 2**20:.1f} MiB "
              f"({ours_png / peer_png:.2f}x)")
    finally:
        if arguments.keep:
            print(f"content root: {root}")
        else:
            shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
