# Type information for the zelnora extension module.

from collections.abc import Sequence
from typing import Any, Literal, Protocol, TypedDict, final, overload

import pandas  # type: ignore[import-untyped]  # pandas-stubs is not required
import polars
import pyarrow  # type: ignore[import-untyped]  # pyarrow ships no type information
from typing_extensions import CapsuleType

__version__: str

def calculate_ibge_dv(code_6_digits: str) -> int: ...
def harmonize_ibge_code(raw_code: str) -> str: ...
def latlng_to_h3(lat: float, lng: float, resolution: int) -> int: ...
def latlng_to_s2(lat: float, lon: float, level: int | None = None) -> int: ...
def coord_to_s2_cell(lat: float, lon: float, level: int | None = None) -> int: ...
def s2_cell_to_coord(cell_id: int) -> tuple[float, float]: ...
def compute_apvp(ages: Sequence[int], cutoff_age: int | None = None) -> int: ...
def compute_apvp_rate(total_apvp: int, population: int) -> float: ...
def classify_cid10(cid: str) -> int | None: ...
def is_csap(cid: str) -> bool: ...
def map_icd9_to_icd10(icd9: str) -> str | None: ...
def map_icd10_to_icd9(icd10: str) -> str | None: ...
def map_icd10_to_icd11(icd10: str) -> str | None: ...
def map_icd10_to_snomed(icd10: str) -> str | None: ...
def is_amputation_procedure(code: str) -> bool: ...
def is_dialysis_procedure(code: str) -> bool: ...
def parse_sigtap_code(code: str) -> tuple[int, int, int, int, int]: ...
def lookup_atc(atc_code: str) -> str | None: ...
def map_atc_to_rxnorm(atc_code: str) -> str | None: ...
def compute_roi(avoidable_cost: float, investment: float, attributable_fraction: float) -> float: ...
def read_file(path: str) -> RecordBatchWrapper: ...

class ZelnoraWarning(UserWarning): ...
class StaleDataWarning(ZelnoraWarning): ...
class CacheWarning(ZelnoraWarning): ...
class MissingFilesWarning(ZelnoraWarning): ...

class ZelnoraError(ValueError): ...
class NotFoundError(ZelnoraError): ...
class IoError(ZelnoraError): ...
class DecompressionError(ZelnoraError): ...
class DecodingError(ZelnoraError): ...
class TransportError(ZelnoraError): ...
class CacheError(ZelnoraError): ...
class ValidationError(ZelnoraError): ...
class SchemaMismatchError(ZelnoraError): ...
class TransformError(ZelnoraError): ...
class SourceUnavailableError(ZelnoraError): ...

class _CsapMetrics(TypedDict):
    total_admissions: int
    csap_admissions: int
    csap_proportion: float
    total_cost: float
    avoidable_cost: float
    avoidable_cost_proportion: float
    avoidable_days: int
    csap_rate_per_10k: float | None

class _DatasetSummary(TypedDict):
    dataset: str
    written: list[str]
    skipped: list[str]
    missing: list[str]

class _ArrowStreamExporter(Protocol):
    def __arrow_c_stream__(self, requested_schema: object | None = None) -> CapsuleType: ...

class _ArrowArrayExporter(Protocol):
    def __arrow_c_array__(self, requested_schema: object | None = None) -> tuple[CapsuleType, CapsuleType]: ...

class _FilterDescription(TypedDict):
    default: str
    meaning: str

class _SourceDescription(TypedDict):
    id: str
    name: str
    publisher: str
    periodicity: str
    spatial_granularity: str
    coverage: str
    years: tuple[int, int]
    monthly: bool
    jurisdictions: list[str]
    default_jurisdiction: str | None
    extra_filters: dict[str, _FilterDescription]
    example_location: str
    schema: pyarrow.Schema | list[dict[str, str | bool]]

@final
class Engine:
    def __new__(cls, cache_dir: str | None = None, progress: bool = False) -> Engine: ...
    @property
    def hospital_morbidity(self) -> HospitalMorbidityAccessor: ...
    @property
    def vital_statistics(self) -> VitalStatisticsAccessor: ...
    @property
    def notifications(self) -> NotificationsAccessor: ...
    @property
    def global_climate(self) -> GlobalClimateAccessor: ...
    def list_sources(self) -> list[str]: ...
    def describe(self, source_id: str) -> _SourceDescription: ...
    def source_count(self) -> int: ...
    def fetch(
        self,
        source_id: str,
        jurisdiction: str | None = None,
        year: int = 2024,
        month: int | None = None,
        harmonize_ibge: bool = True,
        assign_h3: int | None = None,
        enrich_csap: bool = False,
        extra_filters: dict[str, str] | None = None,
    ) -> RecordBatchWrapper: ...
    def stream(
        self,
        source_id: str,
        jurisdiction: str | None = None,
        year: int = 2024,
        month: int | None = None,
        harmonize_ibge: bool = True,
        assign_h3: int | None = None,
        enrich_csap: bool = False,
        extra_filters: dict[str, str] | None = None,
    ) -> RecordBatchStream: ...
    def read_file(self, path: str, source_id: str) -> RecordBatchWrapper: ...
    @overload
    def fetch_many(
        self,
        source_id: str,
        jurisdictions: str | Sequence[str],
        years: int | Sequence[int],
        months: int | Sequence[int] | None = None,
        extra_filters: dict[str, str] | None = None,
        parallel: int = 3,
        output: None = None,
        on_missing: Literal["error", "skip"] = "error",
        harmonize_ibge: bool = True,
        enrich_csap: bool = False,
        progress: bool | None = None,
    ) -> RecordBatchWrapper: ...
    @overload
    def fetch_many(
        self,
        source_id: str,
        jurisdictions: str | Sequence[str],
        years: int | Sequence[int],
        months: int | Sequence[int] | None = None,
        extra_filters: dict[str, str] | None = None,
        parallel: int = 3,
        *,
        output: str,
        on_missing: Literal["error", "skip"] = "error",
        harmonize_ibge: bool = True,
        enrich_csap: bool = False,
        progress: bool | None = None,
    ) -> _DatasetSummary: ...
    def evaluate_csap(
        self,
        wrapper: RecordBatchWrapper | _ArrowStreamExporter | _ArrowArrayExporter,
        reference_population: int | None = None,
    ) -> _CsapMetrics: ...
    def validate_biological_consistency(self, icd10: str, sex: str, age_years: int) -> bool: ...
    def version(self) -> str: ...

@final
class RecordBatchWrapper:
    @property
    def num_rows(self) -> int: ...
    @property
    def num_columns(self) -> int: ...
    @property
    def schema(self) -> pyarrow.Schema: ...
    def column_names(self) -> list[str]: ...
    def to_arrow_pointers(self) -> tuple[int, int]: ...
    def __arrow_c_schema__(self) -> CapsuleType: ...
    def __arrow_c_array__(self, _requested_schema: object | None = None) -> tuple[CapsuleType, CapsuleType]: ...
    def __arrow_c_stream__(self, requested_schema: object | None = None) -> CapsuleType: ...
    def __dlpack_device__(self) -> tuple[int, int]: ...
    def __dlpack__(
        self,
        stream: object | None = None,
        _max_version: object | None = None,
        _dl_device: object | None = None,
        _copy: object | None = None,
    ) -> Any: ...
    def to_pyarrow(self) -> pyarrow.RecordBatch: ...
    def to_polars(self) -> polars.DataFrame: ...
    def to_pandas(self) -> pandas.DataFrame: ...
    def export_fair_manifest(self, path: str) -> None: ...

@final
class RecordBatchStream:
    def __arrow_c_stream__(self, requested_schema: object | None = None) -> CapsuleType: ...

@final
class HospitalMorbidityAccessor:
    def fetch(
        self,
        jurisdiction: str | None = None,
        year: int | None = None,
        years: Sequence[int] | None = None,
        month: int | None = None,
        harmonize_ibge: bool = True,
        assign_h3: int | None = None,
        enrich_csap: bool = True,
    ) -> RecordBatchWrapper: ...

@final
class VitalStatisticsAccessor:
    def fetch(
        self,
        source: str = "SIM",
        jurisdiction: str | None = None,
        year: int = 2024,
        month: int | None = None,
        harmonize_ibge: bool = True,
        assign_h3: int | None = None,
    ) -> RecordBatchWrapper: ...

@final
class NotificationsAccessor:
    def fetch(
        self,
        disease: str = "DENG",
        jurisdiction: str | None = None,
        year: int = 2024,
        month: int | None = None,
        harmonize_ibge: bool = True,
        assign_h3: int | None = None,
    ) -> RecordBatchWrapper: ...

@final
class GlobalClimateAccessor:
    def fetch_reanalysis(
        self,
        jurisdiction: str | None = None,
        year: int = 2024,
        month: int | None = None,
        grid_type: str | None = None,
    ) -> RecordBatchWrapper: ...
