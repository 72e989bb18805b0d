"""orvtype.dask on a real cluster: a `dask scheduler` and two `dask worker`
processes on 127.0.0.1, started and stopped here by process id. The corpus
is identified with the tool's answers; then again while one worker is
killed in the middle of the run, and every input still gets its answer
exactly once."""

import collections
import json
import os
import signal
import subprocess
import sys
import time

import pytest

import orvtype
import orvtype.dask
from conftest import compare

pytestmark = pytest.mark.filterwarnings("ignore:make_current is deprecated:DeprecationWarning")

dask_bag = pytest.importorskip("dask.bag")
distributed = pytest.importorskip("distributed")

STEPS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "cluster")
sys.path.insert(0, STEPS)
from orvtype_cluster_steps import linger  # noqa: E402 - after its folder is on the path
START_TIMEOUT = 180  # seconds, for a process to come up on a loaded machine
RUN_TIMEOUT = 600


class Cluster:
    """A scheduler and workers, each a process of its own (no nanny, so that
    killing a worker loses it). The scheduler takes a free port itself
    (--port 0) and writes its address to a file."""

    def __init__(self, folder, workers=2):
        self.folder = folder
        self.scheduler_file = os.path.join(folder, "scheduler.json")
        self.processes = {}
        self.client = None
        self.environment = dict(os.environ, PYTHONPATH=STEPS, DASK_CONFIG=os.path.join(folder, "config"))
        try:
            self._start("scheduler", ["scheduler", "--host", "127.0.0.1", "--port", "0",
                                      "--no-dashboard", "--no-show", "--scheduler-file",
                                      self.scheduler_file,
                                      # Gone by itself should this test be killed.
                                      "--idle-timeout", "300"])
            self._wait_for_scheduler_file()
            for k in range(workers):
                self._start(f"worker-{k}", [
                    "worker", "--scheduler-file", self.scheduler_file, "--host", "127.0.0.1",
                    "--no-dashboard", "--no-nanny", "--nthreads", "1", "--name", f"worker-{k}",
                    "--local-directory", os.path.join(folder, f"worker-{k}"),
                    "--death-timeout", str(START_TIMEOUT), "--memory-limit", "0"])
            self.client = distributed.Client(scheduler_file=self.scheduler_file, timeout=START_TIMEOUT)
            self.client.wait_for_workers(workers, timeout=START_TIMEOUT)
        except BaseException:
            self.stop()
            raise

    def _start(self, name, arguments):
        log = open(os.path.join(self.folder, f"{name}.log"), "wb")
        self.processes[name] = subprocess.Popen(
            [sys.executable, "-m", "dask", *arguments], stdin=subprocess.DEVNULL, stdout=log,
            stderr=subprocess.STDOUT, cwd=self.folder, env=self.environment)
        log.close()

    def _wait_for_scheduler_file(self):
        deadline = time.monotonic() + START_TIMEOUT
        while time.monotonic() < deadline:
            if self.processes["scheduler"].poll() is not None:
                raise RuntimeError("the scheduler stopped:\n" + self.logs())
            try:
                with open(self.scheduler_file) as file:
                    if json.load(file).get("address"):
                        return
            except (OSError, ValueError):
                pass
            time.sleep(0.1)
        raise TimeoutError("no scheduler address:\n" + self.logs())

    def worker_address(self, name):
        for address, info in self.client.scheduler_info()["workers"].items():
            if info.get("name") == name:
                return address
        raise KeyError(name)

    def kill(self, name):
        process = self.processes[name]
        os.kill(process.pid, signal.SIGKILL)
        process.wait(timeout=60)

    def logs(self):
        text = []
        for name in self.processes:
            try:
                with open(os.path.join(self.folder, f"{name}.log"), errors="replace") as file:
                    text.append(f"--- {name}\n" + file.read()[-4000:])
            except OSError:
                pass
        return "\n".join(text)

    def stop(self):
        if self.client is not None:
            try:
                self.client.close(timeout=30)
            except Exception:  # noqa: B902 - the processes are stopped below whatever happens
                pass
        for process in self.processes.values():
            if process.poll() is None:
                process.terminate()
        for process in self.processes.values():
            try:
                process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait(timeout=30)


@pytest.fixture
def cluster(tmp_path):
    running = Cluster(str(tmp_path))
    try:
        yield running
    finally:
        running.stop()


def pairs_of(paths_bag):
    """(path, result) for every input, computed together."""
    return dask_bag.zip(paths_bag, orvtype.dask.identify_bag(paths_bag))


def check_every_input_once(pairs, corpus, expected):
    counts = collections.Counter(path for path, _ in pairs)
    assert counts == collections.Counter(corpus), "an input was lost or answered twice"
    assert [path for path, _ in pairs] == corpus
    differences = [f"{path}: {compare(result, expected[path])}" for path, result in pairs
                   if compare(result, expected[path])]
    assert not differences, "\n".join(differences)


def test_the_cluster_answers_as_the_tool(cluster, corpus, expected):
    paths_bag = dask_bag.from_sequence(corpus, npartitions=16)
    pairs = cluster.client.compute(pairs_of(paths_bag)).result(timeout=RUN_TIMEOUT)
    check_every_input_once(pairs, corpus, expected)
    # identify_bag over a plain list, in its default partitions.
    results = orvtype.dask.identify_bag(corpus).compute()
    assert [compare(r, expected[p]) for p, r in zip(corpus, results)] == [None] * len(corpus)


def test_a_worker_lost_mid_run_loses_no_input(cluster, corpus, expected):
    paths_bag = dask_bag.from_sequence(corpus, npartitions=48).map_partitions(linger)
    future = cluster.client.compute(pairs_of(paths_bag))
    victim = cluster.worker_address("worker-0")
    # Wait until the victim has finished some partitions and is busy with
    # another, then kill it.
    deadline = time.monotonic() + RUN_TIMEOUT
    while True:
        assert time.monotonic() < deadline, "the run never reached the victim:\n" + cluster.logs()
        assert not future.done(), "the run ended before a worker could be lost"
        holds = cluster.client.has_what(workers=[victim]).get(victim, ())
        busy = cluster.client.processing(workers=[victim]).get(victim, ())
        if len(holds) >= 2 and busy:
            break
        time.sleep(0.02)
    cluster.kill("worker-0")
    pairs = future.result(timeout=RUN_TIMEOUT)
    check_every_input_once(pairs, corpus, expected)
    assert victim not in cluster.client.scheduler_info()["workers"]
