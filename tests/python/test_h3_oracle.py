"""The H3 cells of `latlng_to_h3` against the reference implementation.

The `h3` package is the oracle: every point is compared at every resolution
0 to 15 and a single differing cell fails. The random sample is kept small
enough for CI; ZELNORA_H3_ORACLE_POINTS raises it (1000000 for the full run).
"""
import math
import os

import numpy as np
import pytest

h3 = pytest.importorskip("h3.api.basic_int")

import zelnora

RESOLUTIONS = range(16)
RANDOM_POINTS = int(os.environ.get("ZELNORA_H3_ORACLE_POINTS", "50000"))


def mismatches(points):
    """(resolution, lat, lng, ours, oracle) for every differing cell."""
    ours_of, oracle_of = zelnora.latlng_to_h3, h3.latlng_to_cell
    found = []
    for resolution in RESOLUTIONS:
        for lat, lng in points:
            ours = ours_of(lat, lng, resolution)
            oracle = oracle_of(lat, lng, resolution)
            if ours != oracle:
                found.append((resolution, lat, lng, hex(ours), hex(oracle)))
    return found


def assert_no_mismatch(points):
    found = mismatches(points)
    assert not found, f"{len(found)} of {len(points) * len(RESOLUTIONS)} cells differ; first: {found[:5]}"


def offsets_around(lat, lng, scales, directions=16):
    """Points around (lat, lng) at each distance scale (degrees), in
    `directions` evenly spread directions."""
    points = []
    for scale in scales:
        for step in range(directions):
            angle = 2 * math.pi * step / directions + 0.1
            points.append((lat + scale * math.sin(angle), lng + scale * math.cos(angle)))
    return points


SCALES = [10.0 ** -e for e in range(0, 11)]


def test_random_points_over_the_globe():
    rng = np.random.default_rng(20260)
    # Uniform over the sphere's area: sine of latitude uniform.
    lats = np.degrees(np.arcsin(rng.uniform(-1.0, 1.0, RANDOM_POINTS)))
    lngs = rng.uniform(-180.0, 180.0, RANDOM_POINTS)
    assert_no_mismatch(list(zip(lats.tolist(), lngs.tolist())))


def test_pentagon_centres_and_their_neighbourhoods():
    points = []
    for resolution in (0, 5, 15):
        for pentagon in h3.get_pentagons(resolution):
            lat, lng = h3.cell_to_latlng(pentagon)
            points.append((lat, lng))
            points.extend(offsets_around(lat, lng, SCALES))
    assert_no_mismatch(points)


def test_face_centres_and_base_cell_centres():
    points = [h3.cell_to_latlng(cell) for cell in h3.get_res0_cells()]
    points.extend(p for lat, lng in points[:] for p in offsets_around(lat, lng, SCALES, directions=6))
    assert_no_mismatch(points)


def test_poles_and_antimeridian():
    points = []
    for lat in (90.0, -90.0, 89.999999999, -89.999999999, 89.9, -89.9):
        points.extend((lat, lng) for lng in np.linspace(-180.0, 180.0, 73).tolist())
    for lng in (180.0, -180.0, 179.9999999999, -179.9999999999, 180.0000000001, -180.0000000001):
        points.extend((lat, lng) for lat in np.linspace(-90.0, 90.0, 181).tolist())
    assert_no_mismatch(points)


def test_icosahedron_face_edges():
    # An edge joins two neighbouring pentagons (icosahedron vertices); points
    # just beside the great circle between them are a hair's breadth from
    # the boundary between two faces. (Within about 1e-15 radians of an edge
    # a point is equidistant from two face centres up to rounding, and which
    # face it falls to depends on the last bits of the arithmetic; such
    # points are not compared.)
    vertices = [h3.cell_to_latlng(p) for p in h3.get_pentagons(0)]
    vectors = [np.array([math.cos(math.radians(a)) * math.cos(math.radians(b)),
                         math.cos(math.radians(a)) * math.sin(math.radians(b)),
                         math.sin(math.radians(a))]) for a, b in vertices]
    edge_angle = min(math.acos(np.clip(u @ v, -1, 1)) for n, u in enumerate(vectors) for v in vectors[n + 1:])
    points = []
    for n, u in enumerate(vectors):
        for v in vectors[n + 1:]:
            if abs(math.acos(np.clip(u @ v, -1, 1)) - edge_angle) > 1e-6:
                continue
            normal = np.cross(u, v)
            normal /= np.linalg.norm(normal)
            for t in np.linspace(0.0, 1.0, 41)[1:-1]:
                on_edge = (1 - t) * u + t * v
                for offset in (1e-12, -1e-12, 1e-9, -1e-9, 1e-6, -1e-6):
                    p = on_edge / np.linalg.norm(on_edge) + offset * normal
                    points.append((math.degrees(math.asin(p[2] / np.linalg.norm(p))),
                                   math.degrees(math.atan2(p[1], p[0]))))
    assert len(points) == 30 * 39 * 6  # all 30 edges found
    assert_no_mismatch(points)


def test_coordinates_beyond_the_usual_ranges_go_to_the_grid_unchecked():
    rng = np.random.default_rng(7)
    lats = rng.uniform(-1000.0, 1000.0, 2000).tolist()
    lngs = rng.uniform(-1000.0, 1000.0, 2000).tolist()
    points = list(zip(lats, lngs))
    points += [(90.5, 10.0), (-270.0, 0.0), (0.0, 540.0), (-1e6, 3.0), (3.0, -1e12), (12345678.9, -98765432.1),
               (1e100, 5.0), (5.0, 1e100), (1e300, -1e300)]
    assert_no_mismatch(points)
