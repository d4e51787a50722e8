"""The records of comparison files in numpy, their rankings and outcome tests in pandas.

read_records() and iter_records() read a file's records with comparison_summary's own reader:
the values fscanf reads, bit for bit, int32 for the seven integers and float32 for the three
reals. tally() reads files once into a Tally, from which Tally.rank() and Tally.outcome() give
the figures of `comparison_summary rank` and `outcome`; tallies add up with +, pickle, and speak
the command's tally format (Tally.to_json(), Tally.from_json()).

Failures of a comparison file raise ComparisonFileError, with its path, line and what.
"""
from ._native import ComparisonFileError, RecordChunks, Tally, iter_records, read_records, tally

__all__ = ["ComparisonFileError", "Tally", "iter_records", "read_records", "tally"]

for _name in ("RecordChunks", *__all__):
    globals()[_name].__module__ = __name__
del _name
