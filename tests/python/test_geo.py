import math

import pytest

import zelnora

PREFIX = "Erro de validação ou esquema: "


def s2_fields(cell):
    return {"face": cell >> 58 & 7, "level": cell >> 52 & 63, "i": cell >> 26 & (2**26 - 1), "j": cell & (2**26 - 1)}


def validation_error(function, *args):
    with pytest.raises(ValueError) as info:
        function(*args)
    assert str(info.value).startswith(PREFIX)
    return str(info.value)[len(PREFIX):]


def test_s2_of_the_origin_uses_level_ten():
    assert zelnora.latlng_to_s2(0.0, 0.0) == 0xA0000800000200
    assert zelnora.latlng_to_s2(0, 0, level=None) == 10 * 2**52 | 512 * 2**26 | 512


@pytest.mark.parametrize(
    "lat, lon, face",
    [(90, 0, 2), (-90, 0, 5), (0, 90, 1), (0, 180, 3), (0, -180, 3), (0, -90, 4), (0, 0, 0), (-23.55, -46.63, 4)],
)
def test_s2_faces_at_poles_and_axes(lat, lon, face):
    assert s2_fields(zelnora.latlng_to_s2(lat, lon))["face"] == face


@pytest.mark.parametrize("lat, lon", [(90, 0), (-90, 0), (0, 90), (0, 180), (0, -90), (45, 45), (-60, 120)])
def test_s2_level_zero_is_one_cell_per_face(lat, lon):
    fields = s2_fields(zelnora.coord_to_s2_cell(lat, lon, 0))
    assert (fields["level"], fields["i"], fields["j"]) == (0, 0, 0)


def test_both_s2_names_compute_the_same_cell():
    for lat, lon, level in [(-23.55, -46.63, 12), (51.5, -0.12, 26), (-89.9, 179.9, 5)]:
        assert zelnora.latlng_to_s2(lat, lon, level) == zelnora.coord_to_s2_cell(lat=lat, lon=lon, level=level)


def test_s2_centres_encode_back_to_their_cells_at_every_exact_level():
    points = [(-23.55, -46.63), (0.0, 0.0), (89.99, 10.0), (-89.99, -170.0), (45.0, 179.999), (10.0, -45.0001)]
    for level in range(27):
        for lat, lon in points:
            cell = zelnora.latlng_to_s2(lat, lon, level)
            assert s2_fields(cell)["level"] == level
            if cell == 0:
                continue  # face 0 at level 0 packs to the null identifier (see below)
            centre = zelnora.s2_cell_to_coord(cell)
            assert isinstance(centre, tuple) and len(centre) == 2
            assert zelnora.latlng_to_s2(*centre, level) == cell, (level, lat, lon)


def test_s2_centres_of_whole_faces():
    assert zelnora.s2_cell_to_coord(2 << 58)[0] == 90.0  # face 2, level 0: the north pole
    assert zelnora.s2_cell_to_coord(4 << 58) == (0.0, -90.0)
    # Face 0 at level 0 has every field zero, which is the null identifier:
    # it is produced but cannot be decoded.
    assert zelnora.latlng_to_s2(0.0, 0.0, 0) == 0
    assert validation_error(zelnora.s2_cell_to_coord, 0) == "CellID S2 nulo inválido"


def test_s2_messages():
    assert validation_error(zelnora.latlng_to_s2, 0.0, 0.0, 31) == (
        "Nível de resolução S2 31 excede o limite máximo permitido (30)")
    assert validation_error(zelnora.latlng_to_s2, 0.0, 0.0, 255) == (
        "Nível de resolução S2 255 excede o limite máximo permitido (30)")
    assert validation_error(zelnora.latlng_to_s2, 90.0000001, 0.0) == (
        "Coordenadas geográficas fora do domínio esférico: lat=90.0000001, lon=0")
    assert validation_error(zelnora.coord_to_s2_cell, 0.0, -180.5) == (
        "Coordenadas geográficas fora do domínio esférico: lat=0, lon=-180.5")
    assert validation_error(zelnora.latlng_to_s2, math.nan, 0.0) == (
        "Coordenadas geográficas fora do domínio esférico: lat=nan, lon=0")
    assert validation_error(zelnora.s2_cell_to_coord, 0) == "CellID S2 nulo inválido"
    assert validation_error(zelnora.s2_cell_to_coord, 6 << 58 | 1) == "Face do cubo S2 inválida: 6"
    assert validation_error(zelnora.s2_cell_to_coord, 7 << 58 | 1) == "Face do cubo S2 inválida: 7"
    assert validation_error(zelnora.s2_cell_to_coord, 31 << 52 | 1) == "Nível S2 inválido"
    # The top three bits are not part of the identifier.
    assert zelnora.s2_cell_to_coord(7 << 61 | 0xA0000800000200) == zelnora.s2_cell_to_coord(0xA0000800000200)


@pytest.mark.parametrize("level", [27, 28, 30])
def test_s2_levels_finer_than_the_layout_are_refused(level):
    expected = (f"Nível de resolução S2 {level} não pode ser representado exatamente por este identificador "
                "(nível máximo exato: 26)")
    assert validation_error(zelnora.latlng_to_s2, 10.0, 20.0, level) == expected
    assert validation_error(zelnora.s2_cell_to_coord, level << 52 | 1) == expected


def test_h3_returns_an_int_cell_of_the_requested_resolution():
    cell = zelnora.latlng_to_h3(-23.55, -46.63, 9)
    assert isinstance(cell, int)
    assert cell >> 52 & 15 == 9 and cell >> 59 & 15 == 1
    assert zelnora.latlng_to_h3(lat=-23.55, lng=-46.63, resolution=9) == cell


def test_h3_messages():
    assert validation_error(zelnora.latlng_to_h3, 0.0, 0.0, 16) == (
        "Resolução H3 inválida (16): invalid resolution (got 16): out of range 0 to 15")
    assert validation_error(zelnora.latlng_to_h3, math.inf, 0.0, 5) == (
        "Coordenadas inválidas (lat: inf, lng: 0): invalid latitude/longitude (got inf): infinite latitude")
    assert validation_error(zelnora.latlng_to_h3, 1.5, -math.inf, 5) == (
        "Coordenadas inválidas (lat: 1.5, lng: -inf): invalid latitude/longitude (got -inf): infinite longitude")
    assert validation_error(zelnora.latlng_to_h3, math.nan, math.inf, 5).endswith("(got nan): infinite latitude")


def test_h3_hands_out_of_range_finite_coordinates_to_the_grid():
    assert zelnora.latlng_to_h3(95.0, 200.0, 4) >> 52 & 15 == 4


@pytest.mark.parametrize(
    "call, exception",
    [
        (lambda: zelnora.latlng_to_h3(0.0, 0.0, 256), OverflowError),
        (lambda: zelnora.latlng_to_h3(0.0, 0.0, -1), OverflowError),
        (lambda: zelnora.latlng_to_h3("0", 0.0, 5), TypeError),
        (lambda: zelnora.latlng_to_s2(0.0, 0.0, 1.5), TypeError),
        (lambda: zelnora.s2_cell_to_coord(-1), OverflowError),
        (lambda: zelnora.s2_cell_to_coord(2**64), OverflowError),
        (lambda: zelnora.latlng_to_s2(0.0), TypeError),
    ],
)
def test_argument_conversion(call, exception):
    with pytest.raises(exception):
        call()


def test_docstrings_and_registration_order():
    assert zelnora.latlng_to_h3.__doc__ == (
        "Converte coordenadas de latitude e longitude em um índice hexagonal Uber H3.")
    assert zelnora.latlng_to_h3.__text_signature__ == "(lat, lng, resolution)"
    assert zelnora.latlng_to_s2.__text_signature__ == "(lat, lon, level=None)"
    assert zelnora.coord_to_s2_cell.__doc__ == zelnora.latlng_to_s2.__doc__ == (
        "Converte coordenadas de latitude e longitude em um identificador S2 CellId de 64 bits.")
    assert zelnora.s2_cell_to_coord.__doc__ == (
        "Converte um identificador S2 CellId de volta para latitude e longitude centrais.")
    names = [name for name in vars(zelnora) if not name.startswith("__")]
    start = names.index("harmonize_ibge_code")
    assert names[start + 1:start + 5] == ["latlng_to_h3", "latlng_to_s2", "coord_to_s2_cell", "s2_cell_to_coord"]
