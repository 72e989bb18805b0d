"""The wheel of the orvtype package: the Python modules, with the OrvType
shared library and the table of types (types.json) copied in from a CMake
build. The library is built once, by CMake; nothing is compiled here.

    ORVTYPE_BUILD_LIBRARY=build/release/liborvtype.so.0 \\
    ORVTYPE_BUILD_TYPES_JSON=build/release/share/orvtype/types.json \\
    ORVTYPE_BUILD_VERSION=0.1.0 \\
    python3 -m build --wheel --no-isolation python

The CMake build does exactly this (target orvtype_python_wheel). The wheel
holds a native library, so it is tagged for one platform (py3-none-linux_x86_64
on x86-64 Linux) and serves every Python 3 there: the library is reached
through ctypes, with no extension module.
"""

import os
import re
import shutil
import sys

from setuptools import Distribution, setup
from setuptools.command.build_py import build_py
from wheel.bdist_wheel import bdist_wheel

HERE = os.path.dirname(os.path.abspath(__file__))

if sys.platform == "win32":
    SHIPPED_LIBRARY = "orvtype.dll"
elif sys.platform == "darwin":
    SHIPPED_LIBRARY = "liborvtype.0.dylib"
else:
    SHIPPED_LIBRARY = "liborvtype.so.0"  # the library's soname


def _input(name):
    value = os.environ.get(name)
    if not value:
        sys.exit(f"setup.py: set {name} (see the top of setup.py)")
    return value


def _version():
    value = os.environ.get("ORVTYPE_BUILD_VERSION")
    if value:
        return value
    # A source checkout: the project's version.
    try:
        with open(os.path.join(HERE, os.pardir, "CMakeLists.txt"), encoding="utf-8") as file:
            found = re.search(r"project\([^)]*VERSION\s+([0-9.]+)", file.read())
    except OSError:
        found = None
    if not found:
        sys.exit("setup.py: set ORVTYPE_BUILD_VERSION")
    return found.group(1)


class BuildPy(build_py):
    """Copies the library and types.json into the package, beside the modules."""

    def run(self):
        super().run()
        target = os.path.join(self.build_lib, "orvtype")
        os.makedirs(target, exist_ok=True)
        shutil.copyfile(_input("ORVTYPE_BUILD_LIBRARY"), os.path.join(target, SHIPPED_LIBRARY))
        shutil.copyfile(_input("ORVTYPE_BUILD_TYPES_JSON"), os.path.join(target, "types.json"))
        with open(os.path.join(target, "_version.py"), "w", encoding="utf-8") as file:
            file.write(f'__version__ = "{_version()}"\n')


class BdistWheel(bdist_wheel):
    """A wheel for this platform and any Python 3: it holds a native library
    but no extension module."""

    def finalize_options(self):
        super().finalize_options()
        self.root_is_pure = False

    def get_tag(self):
        _, _, platform = super().get_tag()
        return "py3", "none", platform


class NativeDistribution(Distribution):
    """Puts the package in the platform's library folder (the wheel's root),
    as a package that holds native code belongs."""

    def has_ext_modules(self):
        return True


setup(
    version=_version(),
    distclass=NativeDistribution,
    cmdclass={"build_py": BuildPy, "bdist_wheel": BdistWheel},
)
