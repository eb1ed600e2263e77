#!/usr/bin/env python3
"""Derives the constant tables of the H3 grid from the `h3` package.

The H3 cell of a point is computed by zelnora's own code; what it cannot
compute from first principles are the grid's published constants: where the
20 icosahedron faces are centred, the azimuth of each face's i axis, which
of the 122 base cells sits at each resolution-0 position of each face and how
many 60-degree turns separate that face's axes from the base cell's own, and
on which faces a pentagon's missing sub-sequence is skipped clockwise.

Every constant is obtained by asking the reference implementation (the `h3`
package) about points this script places itself with the inverse gnomonic
projection, so nothing is copied from an H3 library. Each derivation checks
itself (consistent answers from several probes) and stops on any doubt.

Usage: python tools/generate_h3_grid_tables.py > core/domain/transforms/h3_grid_tables.inc
"""
from fractions import Fraction
import math
import sys

import h3

DEGREES_PER_RADIAN = 57.29577951308232  # the double nearest 180/pi
RADIANS_PER_DEGREE = 0.017453292519943295  # the double nearest pi/180
SQRT7 = math.sqrt(7.0)
# Length of a resolution-0 unit on the gnomonic plane: 1/phi^2 = (3 - sqrt 5)/2.
RES0_UNIT_GNOMONIC = (3.0 - math.sqrt(5.0)) / 2.0
# Angle between the axes of a Class II resolution and its Class III children.
AP7_ROTATION = math.asin(math.sqrt(3.0 / 28.0))
TWO_PI = 2.0 * math.pi
K_DIGIT = 1


def fail(message):
    sys.exit(f"generate_h3_grid_tables: {message}")


def unit_vector(lat, lng):
    return (math.cos(lat) * math.cos(lng), math.cos(lat) * math.sin(lng), math.sin(lat))


def latlng_radians(cell):
    lat, lng = h3.cell_to_latlng(cell)
    return math.radians(lat), math.radians(lng)


def azimuth(origin, target):
    (lat1, lng1), (lat2, lng2) = origin, target
    return math.atan2(math.cos(lat2) * math.sin(lng2 - lng1),
                      math.cos(lat1) * math.sin(lat2) - math.sin(lat1) * math.cos(lat2) * math.cos(lng2 - lng1))


def positive_angle(angle):
    angle = math.fmod(angle, TWO_PI)
    return angle + TWO_PI if angle < 0 else angle


def exact_radians(degrees):
    """The double r with r * (180/pi) == degrees that lies nearest to it.

    The package reports a face centre in degrees, converted from the grid's
    radian constant by one multiplication; the constant is the double whose
    product rounds to that value. When two doubles qualify, the one whose
    exact product is nearer the reported value is taken."""
    start = degrees * RADIANS_PER_DEGREE
    candidates = []
    value = start
    for _ in range(6):
        value = math.nextafter(value, -math.inf)
    for _ in range(13):
        if value * DEGREES_PER_RADIAN == degrees:
            candidates.append(value)
        value = math.nextafter(value, math.inf)
    if not candidates:
        fail(f"no radian value reproduces {degrees!r}")
    return min(candidates, key=lambda r: abs(Fraction(r) * Fraction(DEGREES_PER_RADIAN) - Fraction(degrees)))


# --- faces ------------------------------------------------------------------

def derive_faces():
    """Face centres (radians, 3-D) and i-axis azimuths, indexed by face."""
    res0 = h3.get_res0_cells()
    pentagons = [c for c in res0 if h3.is_pentagon(c)]
    faces = {}
    for cell in res0:
        touched = h3.get_icosahedron_faces(cell)
        if len(touched) != 1:
            continue
        face = touched[0]
        # The centre of the face is the direction of the sum of its three
        # vertices, which are the pentagon centres lying on the face.
        vertices = [unit_vector(*latlng_radians(p)) for p in pentagons if face in h3.get_icosahedron_faces(p)]
        if len(vertices) != 3:
            fail(f"face {face} has {len(vertices)} vertices")
        total = [sum(v[axis] for v in vertices) for axis in range(3)]
        norm = math.sqrt(sum(x * x for x in total))
        centre = math.asin(total[2] / norm), math.atan2(total[1], total[0])
        cell_at_centre = h3.latlng_to_cell(math.degrees(centre[0]), math.degrees(centre[1]), 0)
        if cell_at_centre != cell:
            continue
        # A cell centred on the face centre is reported exactly at the face
        # centre constant (no projection arithmetic is involved).
        lat_deg, lng_deg = h3.cell_to_latlng(cell)
        lat, lng = exact_radians(lat_deg), exact_radians(lng_deg)
        if math.dist(unit_vector(lat, lng), [x / norm for x in total]) > 1e-12:
            fail(f"face {face}: reported centre is not the vertex centroid")
        faces[face] = {"cell": cell, "centre": (lat, lng)}
    if sorted(faces) != list(range(20)):
        fail(f"found face centres for {sorted(faces)}")
    for face, data in faces.items():
        data["axis"] = derive_i_axis_azimuth(data["cell"], data["centre"])
        data["point"] = unit_vector(*data["centre"])
    return [faces[f] for f in range(20)]


def derive_i_axis_azimuth(face_cell, centre):
    """Azimuth, at the face centre, of the face's Class II i axis.

    Cells of an even resolution at local (m, 0) from the centre child lie on
    the i axis; their centres are projected from this face, so the azimuth
    towards them is the axis azimuth. Several far cells are averaged out and
    must agree to a few units in the last place."""
    estimates = []
    for resolution, steps in ((4, 49), (4, 70), (6, 400), (8, 7 ** 4 + 400)):
        origin = h3.cell_to_center_child(face_cell, resolution)
        i0, j0 = h3.cell_to_local_ij(origin, origin)
        target = h3.local_ij_to_cell(origin, i0 + steps, j0)
        estimates.append(positive_angle(azimuth(centre, latlng_radians(target))))
    estimates.sort()
    if estimates[-1] - estimates[0] > 1e-14:
        fail(f"axis azimuth estimates disagree: {estimates}")
    return estimates[len(estimates) // 2]


# --- IJK arithmetic (the aperture-7 hierarchy) ---------------------------------

def normalize(ijk):
    low = min(ijk)
    return tuple(c - low for c in ijk)


def add(a, b):
    return normalize(tuple(x + y for x, y in zip(a, b)))


def scale_into(ijk, i_vector, j_vector, k_vector):
    return normalize(tuple(ijk[0] * i_vector[n] + ijk[1] * j_vector[n] + ijk[2] * k_vector[n] for n in range(3)))


def child_centre_class3(ijk):  # centre of the children of a Class II cell
    return scale_into(ijk, (3, 0, 1), (1, 3, 0), (0, 1, 3))


def child_centre_class2(ijk):  # centre of the children of a Class III cell
    return scale_into(ijk, (3, 1, 0), (0, 3, 1), (1, 0, 3))


DIGIT_VECTORS = {d: ((d >> 2) & 1, (d >> 1) & 1, d & 1) for d in range(7)}


def hex2d(ijk):
    i, j, k = ijk
    return (i - k) - 0.5 * (j - k), (j - k) * math.sqrt(3.0) / 2.0


def face_point(face, faces, xy, resolution):
    """The point of the sphere at `xy` on `face`'s plane at `resolution`."""
    x, y = xy
    r = math.hypot(x, y)
    if r == 0.0:
        return faces[face]["centre"]
    theta = math.atan2(y, x)
    r = r / SQRT7 ** resolution * RES0_UNIT_GNOMONIC
    r = math.atan(r)
    if resolution % 2 == 1:
        theta = positive_angle(theta + AP7_ROTATION)
    bearing = positive_angle(faces[face]["axis"] - theta)
    lat1, lng1 = faces[face]["centre"]
    lat2 = math.asin(math.sin(lat1) * math.cos(r) + math.cos(lat1) * math.sin(r) * math.cos(bearing))
    lng2 = lng1 + math.atan2(math.sin(bearing) * math.sin(r) * math.cos(lat1),
                             math.cos(r) - math.sin(lat1) * math.sin(lat2))
    return lat2, math.atan2(math.sin(lng2), math.cos(lng2))


def closest_face(point, faces):
    v = unit_vector(*point)
    distances = [sum((a - b) ** 2 for a, b in zip(v, f["point"])) for f in faces]
    return distances.index(min(distances))


# --- digits and their rotations -------------------------------------------

def rotate_ccw(digit):
    i, j, k = DIGIT_VECTORS[digit]
    # A 60-degree turn counter-clockwise takes i to i+j, j to j+k, k to i+k.
    turned = normalize((i + k, i + j, j + k))
    return 4 * turned[0] + 2 * turned[1] + turned[2]


def rotate_cw(digit):
    for candidate in range(7):
        if rotate_ccw(candidate) == digit:
            return candidate
    raise AssertionError


def rotate_all(digits, turn):
    return [turn(d) for d in digits]


def leading(digits):
    return next((d for d in digits if d != 0), 0)


def rotate_pentagon_ccw(digits):
    digits = rotate_all(digits, rotate_ccw)
    if leading(digits) == K_DIGIT:  # the pentagon has no k sub-sequence
        digits = rotate_all(digits, rotate_ccw)
    return digits


def home_digits(local, pentagon, turns, clockwise_offset):
    digits = list(local)
    if pentagon:
        if leading(digits) == K_DIGIT:
            digits = rotate_all(digits, rotate_cw if clockwise_offset else rotate_ccw)
        for _ in range(turns):
            digits = rotate_pentagon_ccw(digits)
    else:
        for _ in range(turns):
            digits = rotate_all(digits, rotate_ccw)
    return digits


def index_digits(cell, resolution):
    value = h3.str_to_int(cell)
    return [(value >> (3 * (15 - r))) & 7 for r in range(1, resolution + 1)]


PROBE_RESOLUTION = 4


def probes(face, faces, position):
    """Points of the face's own territory in the cell at `position`: the
    centres of its descendants at PROBE_RESOLUTION, with the digits that the
    face's own axes give them."""
    found = []
    frontier = [(position, [])]
    for resolution in range(1, PROBE_RESOLUTION + 1):
        children = child_centre_class3 if resolution % 2 == 1 else child_centre_class2
        frontier = [(add(children(ijk), DIGIT_VECTORS[d]), digits + [d]) for ijk, digits in frontier for d in range(7)]
    for ijk, digits in frontier:
        point = face_point(face, faces, hex2d(ijk), PROBE_RESOLUTION)
        if closest_face(point, faces) == face:
            found.append((point, digits))
    return found


def derive_base_cells(faces):
    table = {}
    clockwise_faces = {}
    unreachable = 0
    for face in range(20):
        for i in range(3):
            for j in range(3):
                for k in range(3):
                    position = (i, j, k)
                    if min(position) != 0:
                        continue  # not a normalised coordinate: never looked up
                    point = face_point(face, faces, hex2d(position), 0)
                    cell = h3.latlng_to_cell(math.degrees(point[0]), math.degrees(point[1]), 0)
                    base_cell = h3.get_base_cell_number(cell)
                    pentagon = h3.is_pentagon(cell)
                    samples = []
                    for probe, local in probes(face, faces, position):
                        fine = h3.latlng_to_cell(math.degrees(probe[0]), math.degrees(probe[1]), PROBE_RESOLUTION)
                        if h3.get_base_cell_number(fine) != base_cell:
                            fail(f"face {face} {position}: probe left base cell {base_cell}")
                        samples.append((local, index_digits(fine, PROBE_RESOLUTION)))
                    if not samples:
                        # The cell never meets this face's territory; the
                        # entry is kept for completeness with no turn.
                        unreachable += 1
                        table[(face, position)] = (base_cell, 0)
                        continue
                    fits = [(turns, cw) for turns in range(6) for cw in (False, True)
                            if all(home_digits(loc, pentagon, turns, cw) == home for loc, home in samples)]
                    turn_options = sorted({t for t, _ in fits})
                    if not turn_options:
                        fail(f"face {face} {position}: no rotation explains the probes")
                    turns = turn_options[0]
                    if not pentagon and len(turn_options) != 1:
                        fail(f"face {face} {position}: ambiguous rotation {turn_options}")
                    if pentagon:
                        # Five pentagon turns are the identity; any other
                        # ambiguity would mean too few probes.
                        if turn_options not in ([turns], [turns, turns + 5]):
                            fail(f"face {face} {position}: ambiguous pentagon rotation {turn_options}")
                        cw_options = {cw for t, cw in fits if t == turns}
                        k_leading = any(leading(loc) == K_DIGIT for loc, _ in samples)
                        if k_leading:
                            if len(cw_options) != 1:
                                fail(f"face {face} {position}: clockwise offset undetermined")
                            if cw_options == {True}:
                                clockwise_faces.setdefault(base_cell, set()).add(face)
                    table[(face, position)] = (base_cell, turns)
    return table, clockwise_faces, unreachable


def main():
    faces = derive_faces()
    table, clockwise_faces, unreachable = derive_base_cells(faces)
    out = sys.stdout
    out.write("// Generated by tools/generate_h3_grid_tables.py from the `h3` package\n")
    out.write(f"// (version {h3.__version__}); do not edit by hand.\n")
    out.write(f"// {unreachable} positions never meet their face's territory.\n\n")
    out.write("// Face centres: latitude, longitude (radians); unit vector x, y, z; i-axis azimuth (radians).\n")
    out.write("inline constexpr FaceGeometry kFaces[20] = {\n")
    for f, data in enumerate(faces):
        lat, lng = data["centre"]
        x, y, z = data["point"]
        out.write(f"    {{{lat!r}, {lng!r}, {x!r}, {y!r}, {z!r}, {data['axis']!r}}},  // face {f}\n")
    out.write("};\n\n")
    out.write("// Base cell and counter-clockwise 60-degree turns at each resolution-0\n")
    out.write("// position [face][i][j][k]; positions with no zero coordinate never occur.\n")
    out.write("inline constexpr BaseCellPlacement kBaseCellAt[20][3][3][3] = {\n")
    for f in range(20):
        out.write(f"    {{  // face {f}\n")
        for i in range(3):
            rows = []
            for j in range(3):
                cells = []
                for k in range(3):
                    bc, turns = table.get((f, (i, j, k)), (0, 0))
                    cells.append(f"{{{bc}, {turns}}}")
                rows.append("{" + ", ".join(cells) + "}")
            out.write("        {" + ", ".join(rows) + "},\n")
        out.write("    },\n")
    out.write("};\n\n")
    out.write("// Pentagon base cells and the faces on which their missing k sub-sequence\n")
    out.write("// is left clockwise (-1: none).\n")
    out.write("inline constexpr PentagonBaseCell kPentagons[12] = {\n")
    for cell in sorted(h3.get_pentagons(0), key=h3.get_base_cell_number):
        bc = h3.get_base_cell_number(cell)
        cw = sorted(clockwise_faces.get(bc, set()))
        if len(cw) > 2:
            fail(f"pentagon {bc} is clockwise on {cw}")
        cw += [-1] * (2 - len(cw))
        out.write(f"    {{{bc}, {{{cw[0]}, {cw[1]}}}}},\n")
    out.write("};\n")


if __name__ == "__main__":
    main()
