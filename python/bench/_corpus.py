"""The real files the Python benchmarks run over, shared by every script here."""

import os

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.path.normpath(os.path.join(HERE, os.pardir, os.pardir))

# The repository's own real files, and the shared corpus beside the clone
# when it is there.
DEFAULT_FOLDERS = [
    os.path.join(SOURCE_DIR, "tests", "corpus", "files"),
    os.path.join(SOURCE_DIR, os.pardir, "shared", "corpus"),
]


def files_under(folders):
    """Every regular file below the folders that exist, in a stable order."""
    found = []
    for folder in folders:
        if not os.path.isdir(folder):
            continue
        for root, subfolders, names in os.walk(folder):
            subfolders.sort()
            found += [os.path.join(root, n) for n in sorted(names) if os.path.isfile(os.path.join(root, n))]
    return found
