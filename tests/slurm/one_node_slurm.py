"""A Slurm cluster of one node, brought up in a folder of its own and taken down by the process ids
it started: munged with its own key and socket, slurmctld and slurmd in the foreground with a
slurm.conf of their own, all listening on the loopback only.

    with OneNodeSlurm(folder) as cluster:
        subprocess.run(["sbatch", ...], env=cluster.environment())

Needs root (slurmd starts the jobs as their users) and Debian's slurm-wlm and munge; missing()
says what is missing. Each daemon is told to end when this process ends, so that even a test
that is killed leaves none behind.
"""

import ctypes
import os
import shutil
import signal
import socket
import subprocess
import time

DAEMONS = ("munged", "slurmctld", "slurmd")
CLIENTS = ("sbatch", "squeue", "sinfo", "scancel")
NODE_CPUS = 4


def missing():
    """Why the cluster cannot be brought up here, or None."""
    absent = [name for name in DAEMONS + CLIENTS if shutil.which(name) is None]
    if absent:
        return f"not installed: {' '.join(absent)} (Debian's slurm-wlm and munge)"
    if os.geteuid() != 0:
        return "not root: slurmd and munged of a test cluster need root"
    return None


def _free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def _end_with_parent():
    """In the child, before exec: SIGTERM when the test's process ends, however it ends."""
    pr_set_pdeathsig = 1
    ctypes.CDLL(None, use_errno=True).prctl(pr_set_pdeathsig, signal.SIGTERM)


class OneNodeSlurm:
    def __init__(self, folder):
        self.folder = folder
        self.host = socket.gethostname().split(".")[0]
        self.conf = os.path.join(folder, "slurm.conf")
        self.processes = []

    def environment(self):
        return dict(os.environ, SLURM_CONF=self.conf)

    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, *exception):
        self.stop()

    def _path(self, name):
        return os.path.join(self.folder, name)

    def _write_configuration(self):
        for folder in ("state", "spool"):
            os.makedirs(self._path(folder), exist_ok=True)
        with open(self._path("munge.key"), "wb") as key:
            key.write(os.urandom(1024))
        os.chmod(self._path("munge.key"), 0o600)
        d = self._path
        lines = [
            "ClusterName=onenode",
            f"SlurmctldHost={self.host}(127.0.0.1)",
            f"SlurmctldPort={_free_port()}",
            f"SlurmdPort={_free_port()}",
            "CommunicationParameters=NoCtldInAddrAny,NoInAddrAny",
            "SlurmUser=root",
            "SlurmdUser=root",
            "AuthType=auth/munge",
            "CredType=cred/munge",
            f"AuthInfo=socket={d('munge.socket')}",
            "ProctrackType=proctrack/linuxproc",
            "TaskPlugin=task/none",
            "SelectType=select/cons_tres",
            "SelectTypeParameters=CR_Core",
            "JobAcctGatherType=jobacct_gather/none",
            "AccountingStorageType=accounting_storage/none",
            "JobCompType=jobcomp/none",
            "MpiDefault=none",
            "ReturnToService=2",
            # A job starts as soon as a processor is free, not with the next batch 3 s later.
            "SchedulerParameters=batch_sched_delay=0",
            f"StateSaveLocation={d('state')}",
            f"SlurmdSpoolDir={d('spool')}",
            f"SlurmctldPidFile={d('slurmctld.pid')}",
            f"SlurmdPidFile={d('slurmd.pid')}",
            f"SlurmctldLogFile={d('slurmctld.log')}",
            f"SlurmdLogFile={d('slurmd.log')}",
            f"PlugStackConfig={d('plugstack.conf')}",
            f"NodeName={self.host} NodeAddr=127.0.0.1 CPUs={NODE_CPUS} State=UNKNOWN",
            f"PartitionName=test Nodes={self.host} Default=YES MaxTime=INFINITE State=UP",
        ]
        with open(self.conf, "w") as conf:
            conf.write("\n".join(lines) + "\n")
        open(self._path("plugstack.conf"), "w").close()

    def _launch(self, name, arguments):
        output = open(self._path(name + ".out"), "wb")
        process = subprocess.Popen([name] + arguments, stdin=subprocess.DEVNULL, stdout=output,
                                   stderr=subprocess.STDOUT, env=self.environment(),
                                   preexec_fn=_end_with_parent)
        output.close()
        self.processes.append(process)
        return process

    def _wait_for(self, what, ready, seconds):
        deadline = time.monotonic() + seconds
        while not ready():
            for process in self.processes:
                if process.poll() is not None:
                    raise RuntimeError(f"{process.args[0]} ended with status "
                                       f"{process.returncode} before {what}:\n{self.logs()}")
            if time.monotonic() > deadline:
                raise RuntimeError(f"no {what} after {seconds} s:\n{self.logs()}")
            time.sleep(0.1)

    def _start(self):
        self._write_configuration()
        d = self._path
        self._launch("munged", ["--foreground", "--force", f"--key-file={d('munge.key')}",
                                f"--socket={d('munge.socket')}", f"--pid-file={d('munged.pid')}",
                                f"--log-file={d('munged.log')}", f"--seed-file={d('munged.seed')}"])
        self._wait_for("munge socket", lambda: os.path.exists(d("munge.socket")), 20)
        self._launch("slurmctld", ["-D", "-f", self.conf])
        self._launch("slurmd", ["-D", "-f", self.conf, "-N", self.host])
        self._wait_for("idle node", self._node_idle, 60)

    def _node_idle(self):
        result = subprocess.run(["sinfo", "--noheader", "--format=%T"], capture_output=True,
                                text=True, env=self.environment())
        return result.returncode == 0 and result.stdout.strip() == "idle"

    def logs(self):
        """The daemons' own words, for a failure message."""
        text = []
        for name in ("munged.out", "munged.log", "slurmctld.out", "slurmctld.log", "slurmd.out",
                     "slurmd.log"):
            try:
                with open(self._path(name), errors="replace") as log:
                    lines = log.read().splitlines()[-15:]
            except OSError:
                continue
            text.append(f"--- {name}\n" + "\n".join(lines))
        return "\n".join(text)

    def stop(self):
        """Cancels what still runs, then ends the daemons, the last started first."""
        if any(process.poll() is None for process in self.processes[1:]):
            subprocess.run(["scancel", "--full", f"--user={os.geteuid()}"],
                           env=self.environment(), capture_output=True, timeout=30)
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline:
                queue = subprocess.run(["squeue", "--noheader"], capture_output=True, text=True,
                                       env=self.environment())
                if queue.returncode != 0 or not queue.stdout.strip():
                    break
                time.sleep(0.2)
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=15)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        self.processes = []
