"""Installs the wheel into a fresh virtual environment, as a user would:

    install_wheel.py DIST VENV

removes VENV, makes it with `python3 -m venv --system-site-packages` (the
tests use Debian's pytest and dask from the system), installs the one wheel
in DIST with `pip install --no-index`, and checks that the environment
imports the installed package, with the library it ships.
"""
import glob
import os
import shutil
import subprocess
import sys

dist, venv = (os.path.abspath(argument) for argument in sys.argv[1:3])
wheels = glob.glob(os.path.join(dist, "orvtype-*.whl"))
if len(wheels) != 1:
    sys.exit(f"install_wheel.py: expected one wheel in {dist}, found {wheels}")
wheel = wheels[0]
# Holds a native library: tagged for this platform, not as a pure wheel.
if wheel.endswith("-none-any.whl") or "-py3-none-" not in wheel:
    sys.exit(f"install_wheel.py: {os.path.basename(wheel)} is not tagged py3-none-PLATFORM")

shutil.rmtree(venv, ignore_errors=True)
subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", venv], check=True)
python = os.path.join(venv, "bin", "python")
environment = dict(os.environ, PIP_DISABLE_PIP_VERSION_CHECK="1", PIP_NO_INPUT="1")
for name in ("ORVTYPE_LIBRARY", "ORVTYPE_TYPES_JSON", "PYTHONPATH"):
    environment.pop(name, None)
subprocess.run([python, "-m", "pip", "install", "--no-index", "--quiet", wheel], check=True,
               env=environment)
where = subprocess.run(
    [python, "-c", "import orvtype; print(orvtype.__file__); print(orvtype.library_path()); "
     "print(orvtype.types_path())"],
    check=True, env=environment, capture_output=True, text=True, cwd=venv,
).stdout.split("\n")
package_dir = os.path.dirname(os.path.realpath(where[0]))
for found in where[:3]:
    if not os.path.realpath(found).startswith(os.path.realpath(venv) + os.sep):
        sys.exit(f"install_wheel.py: {found} is not inside the environment {venv}")
print(f"installed {os.path.basename(wheel)} into {venv}: {package_dir}")
