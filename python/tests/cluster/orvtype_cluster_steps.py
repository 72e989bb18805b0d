"""A step that the cluster tests put before identification, so that a run
lasts long enough to lose a worker in the middle of it. The workers import
it from this folder (their PYTHONPATH)."""

import time


def linger(paths, seconds=0.15):
    """The partition's paths, unchanged, after a pause."""
    time.sleep(seconds)
    return list(paths)
