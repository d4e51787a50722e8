import os
from typing import Iterable, Iterator, Literal, Optional, Sequence, SupportsIndex, Union

import numpy
import pandas

Path = Union[str, bytes, os.PathLike]
FieldName = Literal[
    "param1", "param2", "generation", "balance", "scale", "param6", "initialisation",
    "firstLoss", "secondLoss", "thirdValue",
]
IntegerFieldName = Literal[
    "param1", "param2", "generation", "balance", "scale", "param6", "initialisation",
]

class ComparisonFileError(Exception):
    path: str
    line: int
    what: str

def read_records(
    path: Path,
    *,
    fields: Optional[Sequence[FieldName]] = None,
    jobs: Optional[SupportsIndex] = None,
) -> dict[str, numpy.ndarray]: ...

class RecordChunks(Iterator[dict[str, numpy.ndarray]]):
    def __iter__(self) -> RecordChunks: ...
    def __next__(self) -> dict[str, numpy.ndarray]: ...

def iter_records(
    path: Path,
    *,
    fields: Optional[Sequence[FieldName]] = None,
    chunk_records: SupportsIndex = 1_000_000,
) -> RecordChunks: ...

class Tally:
    @staticmethod
    def from_json(text: str) -> Tally: ...
    def to_json(self) -> str: ...
    def __add__(self, other: Tally) -> Tally: ...
    def __eq__(self, other: object) -> bool: ...
    def __len__(self) -> int: ...
    @property
    def paths(self) -> list[str]: ...
    def rank(
        self,
        field: IntegerFieldName,
        levels: Union[SupportsIndex, Literal["auto", "seen"], None] = None,
    ) -> pandas.DataFrame: ...
    def outcome(
        self,
        path: Path,
        trials: SupportsIndex = 514,
        *,
        generator: Literal["rand", "mt19937"] = "rand",
        seed: Optional[SupportsIndex] = None,
    ) -> pandas.DataFrame: ...

def tally(
    paths: Union[Path, Iterable[Path]], *, jobs: Optional[SupportsIndex] = None
) -> Tally: ...
