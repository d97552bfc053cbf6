"""The central server a terminal of the end-to-end tests talks to, and its books.

DemoCentral   the demo server inside `zentavo --demo`: its SQLite files, read directly, and the
              house commands of `zentavo-banca --data` on them.
PostgresCentral
              a `zentavo-banca` front end serving the demo data from a private PostgreSQL
              cluster (tools/pg-cluster): `zentavo-banca --demo init --store`, then the front end
              on a free port of 127.0.0.1 with the demo's logins; the books read with psql, the
              house commands run with `--store`.

Both answer query(sql, *values) with rows of Python values (int, float, str, None) and
banca(*command) with the command's output, so that the scenarios read the outcome the same way
whichever store the server uses.
"""

import json
import os
import re
import socket
import sqlite3
import subprocess
from pathlib import Path

from xsession import Failure, stop_process, wait_for

# The demo's logins (banca/contract/contract.h, `zentavo-banca --help`): the terminals' login and
# the administrator's.
DEMO_TERMINAL_LOGIN = ("taquilla", "Taquilla.2508")
DEMO_ADMIN_LOGIN = ("banca", "Banca.2508")
# The sales database of the demo: a schema of its own on PostgreSQL.
DEMO_DATABASE = "RULET"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class DemoCentral:
    """The demo server inside the terminal, on the SQLite files of the terminal's demo folder."""

    demo = True

    def __init__(self, banca_executable, data_folder, env):
        self.banca_executable, self.data_folder, self.env = banca_executable, Path(data_folder), env
        self.sales_database = self.data_folder / f"{DEMO_DATABASE}.sqlite"

    def banca(self, *command):
        return run_banca([self.banca_executable, "--data", str(self.data_folder), *command], self.env)

    def query(self, sql, *values):
        uri = f"file:{self.sales_database}?mode=ro"
        with sqlite3.connect(uri, uri=True, timeout=10) as db:
            db.create_collation("SQLSERVER", lambda a, b: (a.upper() > b.upper()) - (a.upper() < b.upper()))
            return db.execute(sql, values).fetchall()

    def close(self):
        pass


class Unavailable(Exception):
    """PostgreSQL's programs are not installed: the run cannot take place (and is skipped)."""


class PostgresCentral:
    """A private PostgreSQL cluster with the demo data and one `zentavo-banca` front end on it."""

    demo = False

    def __init__(self, banca_executable, source, folder):
        self.banca_executable = banca_executable
        self.folder = Path(folder)
        self.folder.mkdir(parents=True, exist_ok=True)
        self.cluster = self.folder / "pg"
        self.pg_cluster = Path(source) / "tools" / "pg-cluster"
        self.env = dict(os.environ)
        self.process = None
        self.started_cluster = False
        self.started_cluster = True
        for _ in range(3):
            done = subprocess.run([str(self.pg_cluster), "start", str(self.cluster)], capture_output=True, text=True,
                                  timeout=180)
            # The free port it chose may have been taken before PostgreSQL bound it: once more.
            if done.returncode == 0 or "Address already in use" not in done.stderr:
                break
        if done.returncode != 0:
            self.close()
            raise Failure(f"tools/pg-cluster start: {done.stderr.strip()}")
        conninfo = self.cluster / "conninfo"
        if not conninfo.exists():
            self.close()
            raise Unavailable(done.stderr.strip() or "no PostgreSQL cluster")
        self.store = conninfo.read_text().strip()
        try:
            self.settings = self.folder / "zentavo-banca.ini"
            self.settings.write_text(
                "[logins]\n"
                f"terminal_user = {DEMO_TERMINAL_LOGIN[0]}\nterminal_password = {DEMO_TERMINAL_LOGIN[1]}\n"
                f"admin_user = {DEMO_ADMIN_LOGIN[0]}\nadmin_password = {DEMO_ADMIN_LOGIN[1]}\n"
                "[server]\n"
                f"database = {DEMO_DATABASE}\n"
                f"store = {self.store}\n")
            self.settings.chmod(0o600)
            self.data = self.folder / "banca-data"
            self.data.mkdir(exist_ok=True)
            run_banca([self.banca_executable, "--config", str(self.settings), "--data", str(self.data), "--demo",
                       "init", "--store", self.store], self.env, timeout=120)
            self.port = free_port()
            self.address = f"127.0.0.1:{self.port}"
            self.log_path = self.folder / "front-end.log"
            self.process = subprocess.Popen(
                [str(self.banca_executable), "--config", str(self.settings), "--data", str(self.data),
                 "--store", self.store, "--listen", "127.0.0.1", "--port", str(self.port),
                 "--statement-log", str(self.folder / "statements.log")],
                stdin=subprocess.DEVNULL, stdout=open(self.log_path, "wb"), stderr=subprocess.STDOUT, env=self.env)
            wait_for("the front end to accept connections", self._accepting, 30, 0.1)
        except BaseException:
            self.close()
            raise

    def _accepting(self):
        if self.process.poll() is not None:
            raise Failure(f"zentavo-banca ended with {self.process.returncode}: {self.log()[-2000:]}")
        with socket.socket() as s:
            return s.connect_ex(("127.0.0.1", self.port)) == 0

    def restart_database(self):
        """PostgreSQL stopped (its sessions ended, what they had not committed rolled back) and
        started again on the same port; the front end keeps running."""
        done = subprocess.run([str(self.pg_cluster), "restart", str(self.cluster)], capture_output=True, text=True,
                              timeout=180)
        if done.returncode != 0:
            raise Failure(f"tools/pg-cluster restart: {done.stderr.strip()}")

    def log(self):
        path = getattr(self, "log_path", None)
        return path.read_text(errors="replace") if path and path.exists() else ""

    def banca(self, *command):
        return run_banca([self.banca_executable, "--config", str(self.settings), "--store", self.store, *command],
                         self.env)

    def query(self, sql, *values):
        """The rows of `sql` (`?` marks a value, as in sqlite3), read from the sales database's
        schema as psql gives them in JSON: numbers as int or float, texts as str, NULL as None."""
        parts = sql.split("?")
        if len(parts) != len(values) + 1:
            raise ValueError(f"{len(values)} values for {len(parts) - 1} marks in {sql}")
        text = parts[0]
        for value, part in zip(values, parts[1:]):
            text += literal(value) + part
        wrapped = f"SELECT json_agg(q) FROM ({text}) q"
        done = subprocess.run(
            ["psql", "-X", "-q", "-t", "-A", "-v", "ON_ERROR_STOP=1", "-d", self.store,
             "-c", f"SET search_path TO {DEMO_DATABASE.lower()}, zentavo", "-c", wrapped],
            capture_output=True, text=True, timeout=30, env=self.env)
        if done.returncode != 0:
            raise Failure(f"psql: {done.stderr.strip()} in {text}")
        answer = done.stdout.strip()
        if not answer:
            return []
        # A row is an object; its columns in their order, duplicate names (two SUMs) included.
        return [tuple(row) for row in json.loads(answer, object_pairs_hook=lambda pairs: [v for _, v in pairs])]

    def close(self):
        if self.process:
            stop_process(self.process)
        if self.started_cluster:
            # PostgreSQL's own log (every statement it refused, with its text) stays with the run.
            try:
                server_log = Path((self.cluster / "cluster").read_text().strip()) / "server.log"
                (self.folder / "postgresql.log").write_bytes(server_log.read_bytes())
            except OSError:
                pass
            subprocess.run([str(self.pg_cluster), "stop", str(self.cluster)], capture_output=True, timeout=120)
            self.started_cluster = False


def literal(value):
    """A value of the scenarios (numbers, dates and codes they chose) as an SQL literal."""
    if isinstance(value, bool) or value is None:
        raise ValueError(f"no literal for {value!r}")
    if isinstance(value, (int, float)):
        return repr(value)
    return "'" + str(value).replace("'", "''") + "'"


def run_banca(command, env, timeout=30):
    done = subprocess.run([str(c) for c in command], env=env, capture_output=True, text=True, timeout=timeout)
    if done.returncode != 0:
        shown = [c for c in command[1:] if not re.match(r"^(host|postgresql)", str(c))]
        raise Failure(f"zentavo-banca {' '.join(map(str, shown))}: {done.stderr.strip() or done.stdout.strip()}")
    return done.stdout
