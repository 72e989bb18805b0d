"""python3 -m orvtype PATH...: what the orvtype tool prints, from Python."""

import sys

from ._cli import main

if __name__ == "__main__":
    sys.exit(main())
