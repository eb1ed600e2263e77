"""Demonstração do zelnora: códigos municipais do IBGE."""

import zelnora

print(f"zelnora {zelnora.__version__}")
for code in ["355030", "330455", "3550308", " 530010 "]:
    digit = zelnora.calculate_ibge_dv(code[:6].strip() if len(code.strip()) == 7 else code)
    print(f"{code!r}: DV {digit}, canônico {zelnora.harmonize_ibge_code(code)}")
try:
    zelnora.harmonize_ibge_code("3550307")
except ValueError as error:
    print(f"3550307 rejeitado: {error}")
