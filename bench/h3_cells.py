"""H3 cells per second: zelnora against the `h3` package, over the same
million points, both called once per point from a Python loop (so both
times include the interpreter's call overhead), at one resolution.

The native loop without Python in between is measured by the C++
executable h3_cell_bench (built with -DZELNORA_BUILD_BENCH=ON); pass its
path with --native to run it as well.

Usage: python bench/h3_cells.py [--points N] [--resolution R] [--native PATH]
"""
import argparse
import subprocess
import time

import h3.api.basic_int as h3
import numpy as np

import zelnora


def cells_per_second(function, lats, lngs, resolution):
    start = time.perf_counter()
    cells = [function(lat, lng, resolution) for lat, lng in zip(lats, lngs)]
    elapsed = time.perf_counter() - start
    return len(cells) / elapsed, elapsed, cells


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--points", type=int, default=1_000_000)
    parser.add_argument("--resolution", type=int, default=9)
    parser.add_argument("--native")
    args = parser.parse_args()

    rng = np.random.default_rng(2026)
    lats = np.degrees(np.arcsin(rng.uniform(-1.0, 1.0, args.points))).tolist()
    lngs = rng.uniform(-180.0, 180.0, args.points).tolist()

    ours, ours_time, ours_cells = cells_per_second(zelnora.latlng_to_h3, lats, lngs, args.resolution)
    theirs, theirs_time, theirs_cells = cells_per_second(h3.latlng_to_cell, lats, lngs, args.resolution)
    assert ours_cells == theirs_cells, "the two implementations disagree"
    print(f"{args.points} points, resolution {args.resolution}, Python loop per point:")
    print(f"  zelnora.latlng_to_h3 : {ours:12.0f} cells/s ({ours_time:.3f} s)")
    print(f"  h3.latlng_to_cell    : {theirs:12.0f} cells/s ({theirs_time:.3f} s)")
    print(f"  ratio zelnora / h3   : {ours / theirs:.2f}")
    if args.native:
        subprocess.run([args.native, str(args.points), str(args.resolution)], check=True)


if __name__ == "__main__":
    main()
