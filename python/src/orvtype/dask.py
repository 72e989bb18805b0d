"""Batches beyond one machine: identification over a ``dask.bag`` of paths.

>>> from distributed import Client
>>> import orvtype.dask
>>> client = Client("tcp://scheduler:8786")                    # doctest: +SKIP
>>> results = orvtype.dask.identify_bag(paths).compute()     # doctest: +SKIP

Each partition is identified on the worker that holds it, by one library
call per file; only the paths travel to the workers and only the results
come back. The files must be readable on the workers at the same paths (a
shared or replicated file system).

It pays where the files are spread over machines, or the disks of one are
slower than the network: on one machine ``orvtype -r -j`` (or
:func:`orvtype.identify_many`) is faster, since every task costs the
scheduler far more than identifying a file does (see the README for the
measured ratio). Workers gain nothing from threads (``--nthreads 1``; the
GIL is handed over at every call): give a machine several worker processes.
"""

from __future__ import annotations

import os
from typing import Any, Iterable, List, Optional, Union

from dask.bag.core import Bag, from_sequence

from . import Result, identify_many

__all__ = ["identify_bag", "identify_partition"]


def identify_partition(paths: Iterable[Union[str, "os.PathLike[str]"]]) -> List[Result]:
    """The results of one partition's paths, in order, on the calling thread.
    A path that cannot be read gives a false result whose ``error`` says why."""
    return identify_many(list(paths), workers=1)


def identify_bag(
    paths: Union[Bag, Iterable[Union[str, "os.PathLike[str]"]]],
    npartitions: Optional[int] = None,
    partition_size: Optional[int] = None,
) -> Bag:
    """A bag of :class:`orvtype.Result`, one per path, in the order of the
    paths.

    ``paths`` is a bag of paths, or any iterable of paths (``str`` or
    ``os.PathLike``), which becomes a bag with ``dask.bag.from_sequence``
    and the given ``npartitions`` or ``partition_size`` (by default up to
    100 partitions). ``dask.bag.zip(paths_bag, results_bag)`` pairs them.
    The bag runs on whatever scheduler dask is set to use: a
    ``distributed.Client`` once one is made.
    """
    if isinstance(paths, Bag):
        bag = paths
    else:
        items: List[Any] = []
        for path in paths:
            if isinstance(path, (bytes, bytearray, memoryview)):
                raise TypeError("orvtype.dask: identify_bag takes paths; bytes are content")
            items.append(os.fspath(path))
        bag = from_sequence(  # type: ignore[no-untyped-call]
            items, npartitions=npartitions, partition_size=partition_size
        )
    results: Bag = bag.map_partitions(identify_partition)  # type: ignore[no-untyped-call]
    return results
