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


def bitmap_file(pixels: bytes) -> bytes:
    """A 32 x 32 24-bit bitmap file of pixels (BGR, bottom row first)."""
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, TILE, TILE, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return header + info + pixels


def shaded_bitmap(index: int) -> bytes:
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
    return bitmap_file(b"".join(rows))


def pattern_bitmap(index: int) -> bytes:
    """A 32 x 32 24-bit bitmap in one of five flat patterns (solid, checker,
    stripes, diagonal, gradient) of two colours, with magenta (transparent)
    4 x 4 corners: art that compresses well and lets the layers below show."""
    rng = random.Random(index)
    first = tuple(rng.randrange(256) for _ in range(3))
    second = tuple(rng.randrange(256) for _ in range(3))
    size = rng.randrange(2, 9)
    kind = index % 5
    rows = []
    for y in range(TILE):  # bottom row first
        row = bytearray()
        for x in range(TILE):
            corner = (x < 4 or x >= TILE - 4) and (y < 4 or y >= TILE - 4)
            if corner:
                row += bytes((255, 0, 255))
                continue
            if kind == 0:
                colour = first
            elif kind == 1:
                colour = first if (x // size + y // size) % 2 else second
            elif kind == 2:
                colour = first if (y // size) % 2 else second
            elif kind == 3:
                colour = first if ((x + y) // size) % 2 else second
            else:
                colour = tuple((a * (TILE - 1 - x) + b * x) // (TILE - 1) for a, b in zip(first, second))
            row += bytes((colour[2], colour[1], colour[0]))
        rows.append(bytes(row))
    return bitmap_file(b"".join(rows))


ARTS = {"shaded": shaded_bitmap, "patterns": pattern_bitmap}


def build_content(root: str, tolm: str, art: str = "shaded") -> None:
    bitmap = ARTS[art]
    folder = os.path.join(root, "teif", "bench")
    os.makedirs(folder)
    os.makedirs(os.path.join(root, "temf"), exist_ok=True)  # a content root may have one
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
    """Wall seconds, CPU seconds (user and system, every thread) and peak
    resident memory (MiB) of one run. GNU time reports the peak: a child forked
    from this Python process would otherwise inherit the interpreter's peak as
    its own."""
    report = os.path.join(scratch, "time.txt")
    start = time.perf_counter()
    result = subprocess.run(["/usr/bin/time", "-f", "%U %S %M", "-o", report] + command,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=environment)
    wall = time.perf_counter() - start
    if result.returncode != 0:
        sys.exit(f"failed ({result.returncode}): {' '.join(command)}\n"
                 f"{result.stderr.decode(errors='replace')}")
    with open(report) as f:
        user, system, peak = f.read().split()[-3:]
    return wall, float(user) + float(system), int(peak) / 1024.0


def render_floor(program, png):
    """The render's floor on its own picture: (wall seconds on every core,
    seconds on one core) of deflating its filtered rows, as render_floor
    prints them."""
    result = subprocess.run([program, png], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if result.returncode != 0:
        sys.exit(f"failed ({result.returncode}): {program} {png}\n{result.stderr}")
    figures = dict(line.split(": ") for line in result.stdout.splitlines() if ": " in line)
    return float(figures["wall"]), float(figures["one core"])


def main() -> None:
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--tolm", default=os.path.join(here, "..", "build-release", "tools", "tolm", "tolm"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--baseline", help="another tolm build to compare with instead of the peer's tools")
    parser.add_argument("--keep", action="store_true", help="keep the content root and print its path")
    parser.add_argument("--art", choices=sorted(ARTS), default="shaded",
                        help="the tiles: shaded (noisy shaded art, opaque) or patterns (five flat "
                             "patterns with transparent corners, which compress far better)")
    parser.add_argument("--only", help="run only the rows whose name contains this text")
    parser.add_argument("--floor", help="bench/tolm/render_floor of a Release build: after each "
                                        "render, the same rows deflated with nothing else")
    arguments = parser.parse_args()
    tolm = os.path.abspath(arguments.tolm)
    baseline = os.path.abspath(arguments.baseline) if arguments.baseline else None
    for tool in (tolm, baseline or tolm, shutil.which("tmxrasterizer"), shutil.which("tiled"), "/usr/bin/time"):
        if not tool or not os.access(tool, os.X_OK):
            sys.exit(f"missing: {tool or 'tmxrasterizer / tiled (Debian package tiled)'}")

    root = tempfile.mkdtemp(prefix="tolm-map-bench-")
    try:
        build_content(root, tolm, arguments.art)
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
        if arguments.only:
            rows = [row for row in rows if arguments.only in row[0]]
        print(f"{SIZE} x {SIZE} map, 3 layers, every cell painted from {IMAGES} distinct "
              f"{TILE} x {TILE} bitmaps ({arguments.art}); {arguments.runs} alternating runs "
              f"per row; {os.cpu_count()} cores; load average {os.getloadavg()[0]:.1f}", flush=True)
        keys = ("ratio", "cpu_ratio", "ours", "peer", "ours_cpu", "peer_cpu", "ours_mem", "peer_mem")
        results = {name: {key: [] for key in keys} for name, _, _ in rows}
        floor = {"wall": [], "cpu": []}
        for run in range(arguments.runs):
            for name, ours, peer in rows:
                order = [("ours", ours), ("peer", peer)]
                if run % 2:
                    order.reverse()
                times = {}
                cpu = {}
                for side, command in order:
                    times[side], cpu[side], memory = measure(command, environment, root)
                    results[name][side].append(times[side])
                    results[name][side + "_cpu"].append(cpu[side])
                    results[name][side + "_mem"].append(memory)
                results[name]["ratio"].append(times["ours"] / times["peer"])
                results[name]["cpu_ratio"].append(cpu["ours"] / cpu["peer"])
                if arguments.floor and name.startswith("map render"):
                    wall, cpu_seconds = render_floor(arguments.floor, os.path.join(out, "ours.png"))
                    floor["wall"].append(wall)
                    floor["cpu"].append(cpu_seconds)
        print(f"{'work':44} {'ratio':>6} {'ours s':>7} {'peer s':>7} {'CPU ratio':>9} "
              f"{'ours CPU':>8} {'peer CPU':>8} {'ours MiB':>9} {'peer MiB':>9}")
        for name, _, _ in rows:
            r = {key: statistics.median(values) for key, values in results[name].items()}
            print(f"{name:44} {r['ratio']:6.2f} {r['ours']:7.2f} {r['peer']:7.2f} "
                  f"{r['cpu_ratio']:9.2f} {r['ours_cpu']:8.2f} {r['peer_cpu']:8.2f} "
                  f"{r['ours_mem']:9.1f} {r['peer_mem']:9.1f}")
        if floor["wall"]:
            render = results[rows[0][0]]
            print(f"render's floor (its rows deflated at level 1, nothing else): "
                  f"{statistics.median(floor['wall']):.2f} s wall on every core, "
                  f"{statistics.median(floor['cpu']):.2f} s on one core; render / floor: "
                  f"wall {statistics.median(render['ours']) / statistics.median(floor['wall']):.2f}, "
                  f"CPU {statistics.median(render['ours_cpu']) / statistics.median(floor['cpu']):.2f}")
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
        if not os.path.exists(os.path.join(out, "peer.png")):
            return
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
