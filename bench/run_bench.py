#!/usr/bin/env python3
"""Runs every benchmark of the client against its peers and prints one table (scripts/bench).

Everything talks over loopback only: a real nginx (TLS, certificate from the emulator's CA) for
the downloads, the emulator (qitong-devserver) for uploads, the session and the start-up, and an
in-process emulator inside bench_listing for the listing. Figures are ratios against peers
measured in the same run, in alternating order, because the machine is shared and noisy.
"""

import argparse
import datetime
import filecmp
import hashlib
import json
import os
import re
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

MIB = 1024 * 1024


def log(text):
    print(f"bench: {text}", file=sys.stderr, flush=True)


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def can_connect(port):
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.settimeout(0.2)
        return s.connect_ex(("127.0.0.1", port)) == 0


def sha256_of(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        while True:
            block = f.read(4 * MIB)
            if not block:
                break
            digest.update(block)
    return digest.hexdigest()


def write_random_file(path, size):
    with open(path, "wb") as f:
        left = size
        while left > 0:
            n = min(left, 16 * MIB)
            f.write(os.urandom(n))
            left -= n


def copy_prefix(source, target, size):
    """target := the first `size` bytes of source."""
    with open(source, "rb") as src, open(target, "wb") as dst:
        left = size
        while left > 0:
            block = src.read(min(left, 16 * MIB))
            if not block:
                break
            dst.write(block)
            left -= len(block)


class Run:
    """One measured child process: wall time, CPU time (user + system) and peak RSS."""

    def __init__(self, wall, cpu, maxrss_kb, code):
        self.wall = wall
        self.cpu = cpu
        self.maxrss_kb = maxrss_kb
        self.code = code


def measure(args, env=None, stdin_text=None):
    """Runs `args` to its end: wall time here; CPU time and peak RSS from GNU time, whose small
    fork is what the tool's memory figure starts from (a child forked from this Python process
    would count Python's own memory as its peak). stderr is kept in a file, so that a chatty
    child never blocks."""
    with tempfile.TemporaryFile() as err, tempfile.NamedTemporaryFile(mode="r") as usage:
        start = time.perf_counter()
        proc = subprocess.Popen(["/usr/bin/time", "-q", "-f", "%U %S %M", "-o", usage.name] + args, env=env,
                                stdin=subprocess.PIPE if stdin_text else subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=err)
        if stdin_text:
            proc.stdin.write(stdin_text.encode())
            proc.stdin.close()
        code = proc.wait()
        wall = time.perf_counter() - start
        fields = usage.read().split()
        user, system, maxrss = float(fields[-3]), float(fields[-2]), int(fields[-1])
        err.seek(0)
        run = Run(wall, user + system, maxrss, code)
        run.stderr = err.read().decode(errors="replace")
    return run


class Nginx:
    def __init__(self, work, root, cert, key, limit_rate="", access_log=""):
        self.limit_rate = limit_rate  # nginx's per-connection limit ("40m"), none when empty
        self.access_log = access_log  # a file getting the body bytes sent, one request a line
        self.work = work
        self.port = 0
        self.proc = None
        self.root = root
        self.cert = cert
        self.key = key

    def start(self):
        os.makedirs(self.work, exist_ok=True)
        for _ in range(5):
            self.port = free_port()
            conf = os.path.join(self.work, "nginx.conf")
            w = self.work
            with open(conf, "w") as f:
                f.write(
                    "daemon off;\nmaster_process off;\nworker_processes 1;\n"
                    f"pid {w}/nginx.pid;\nerror_log {w}/error.log warn;\n"
                    "events { worker_connections 64; }\n"
                    "http {\n  default_type application/octet-stream;\n"
                    + ("  log_format sent '$body_bytes_sent';\n"
                       f"  access_log {self.access_log} sent;\n" if self.access_log else "  access_log off;\n")
                    +
                    f"  client_body_temp_path {w}/body;\n  proxy_temp_path {w}/proxy;\n"
                    f"  fastcgi_temp_path {w}/fastcgi;\n  uwsgi_temp_path {w}/uwsgi;\n"
                    f"  scgi_temp_path {w}/scgi;\n"
                    f"  server {{\n    listen 127.0.0.1:{self.port} ssl;\n"
                    f"    ssl_certificate {self.cert};\n    ssl_certificate_key {self.key};\n"
                    f"    root {self.root};\n"
                    + (f"    limit_rate {self.limit_rate};\n" if self.limit_rate else "")
                    + "  }\n}\n")
            self.proc = subprocess.Popen(["/usr/sbin/nginx", "-p", w, "-c", conf, "-e",
                                          os.path.join(w, "error.log")])
            for _ in range(100):
                if self.proc.poll() is not None or can_connect(self.port):
                    break
                time.sleep(0.05)
            if self.proc.poll() is None and can_connect(self.port):
                return
            self.stop()
        raise RuntimeError("nginx did not come up: " + open(os.path.join(self.work, "error.log")).read())

    def url(self, path):
        return f"https://127.0.0.1:{self.port}{path}"

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait()
        self.proc = None


class Devserver:
    def __init__(self, binary, config, cert_dir, log_path, extra_args=()):
        self.binary = binary
        self.config = config
        self.cert_dir = cert_dir
        self.log_path = log_path
        self.extra_args = list(extra_args)
        self.proc = None
        self.account_host = ""

    def start(self):
        self.log = open(self.log_path, "w")
        self.proc = subprocess.Popen([self.binary, "--write-config", self.config, "--cert-dir", self.cert_dir]
                                     + self.extra_args, stdout=self.log, stderr=subprocess.STDOUT)
        for _ in range(300):
            text = open(self.log_path).read()
            if re.search(r"^ready", text, re.M):
                self.account_host = re.search(r"^account host\s+(\S+)", text, re.M).group(1)
                return
            if self.proc.poll() is not None:
                break
            time.sleep(0.05)
        raise RuntimeError("the emulator did not start: " + open(self.log_path).read())

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            self.proc.wait()
        self.proc = None


class SlowLink:
    """qitong-slowlink between the client and a server: a round trip on every connection."""

    def __init__(self, binary, target, rtt_ms, listen_port=0):
        listen = ["--listen", str(listen_port)] if listen_port else []
        self.proc = subprocess.Popen([binary, "--target", target, "--rtt-ms", str(rtt_ms)] + listen,
                                     stdout=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline()
        if not line.startswith("listening "):
            raise RuntimeError("the slow link did not start: " + line)
        self.host = line.split()[1]

    def connections(self):
        """Connections carried so far."""
        self.proc.send_signal(signal.SIGUSR1)
        fields = self.proc.stdout.readline().split()
        return int(fields[1])

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            self.proc.communicate()
        self.proc = None


def set_profile_value(path, key, value):
    """Sets `key`=`value` in the client's configuration (a code-936 profile file) wherever the key
    stands; the file keeps everything else."""
    text = open(path, "rb").read().decode("gbk")
    text = re.sub(r"(?m)^" + re.escape(key) + r"=.*?(\r?)$", lambda m: f"{key}={value}{m.group(1)}", text)
    open(path, "wb").write(text.encode("gbk"))


def large_folder_fixture(folders=50, files=1000):
    """The folder of the listing benchmarks (bench/listing_bench.cpp): 50 subfolders and 1,000
    files with ids beyond 32 bits and Chinese names, in the root of the account "demo"."""
    return json.dumps({"accounts": [{
        "account": "demo", "password": "demo1234", "uid": "10001", "user_code": "demo",
        "folders": [{"id": str(8000001 + i), "name": f"子文件夹{i}", "description": f"说明 {i}"}
                    for i in range(folders)],
        "files": [{"id": str(90000000001 + i), "name": f"资料{i + 1:04d}.zip", "size": 100000 + i * 977}
                  for i in range(files)]}]}, ensure_ascii=False)


def many_files_fixture(count, size):
    """A folder "many" (id 8100001) of `count` files of `size` bytes in the root of "demo"."""
    return json.dumps({"accounts": [{
        "account": "demo", "password": "demo1234", "uid": "10001", "user_code": "demo",
        "folders": [{"id": "8100001", "name": "many", "description": "",
                     "files": [{"id": str(92000000001 + i), "name": f"f{i:04d}.bin", "size": size}
                               for i in range(count)]}],
        "files": []}]})


def tree_hashes(root):
    """The SHA-256 of every file below `root`, sorted (the same files under other names match)."""
    found = []
    for base, _, names in os.walk(root):
        for name in names:
            with open(os.path.join(base, name), "rb") as f:
                found.append(hashlib.sha256(f.read()).hexdigest())
    return sorted(found)


def median(values):
    return statistics.median(values) if values else float("nan")


def plant_qitong_partial(out_dir, name, url, source, length):
    """The first `length` bytes of `source` as qitong's own partial file of `name`, as a run
    stopped half way leaves it: "<name>.qtpart" and its record naming the download."""
    copy_prefix(source, os.path.join(out_dir, name + ".qtpart"), length)
    with open(os.path.join(out_dir, name + ".qtpart.rec"), "w") as record:
        record.write(f"qitong-partial 1\nsource {url}\ntotal 0\netag \nlast-modified \n")


def qitong_bytes_kept(partial):
    """The bytes of the file that qitong's partial file holds: the parts' done bytes its record
    counts for a download in parts (the file then has its whole size from the start), else its
    size; -1 when there is none."""
    if not os.path.exists(partial):
        return -1
    try:
        with open(partial + ".rec") as record:
            lines = record.read().splitlines()
    except OSError:
        lines = []
    if not lines:
        return 0  # the record comes with the first answer: nothing is counted before it
    if lines[0] == "qitong-partial 2":
        return sum(int(line.split()[3]) for line in lines if line.startswith("part "))
    return os.path.getsize(partial)


def rotated(tools, round_index):
    k = round_index % len(tools)
    return tools[k:] + tools[:k]


class Bench:
    def __init__(self, args):
        self.args = args
        self.build = args.build
        self.qitong = os.path.join(self.build, "qitong")
        self.rows = []  # (what, ours, peer, ratio, goal, verdict)
        self.notes = []

    # ---- helpers --------------------------------------------------------------------------
    def row(self, what, ours, peer="", ratio="", goal="", verdict=""):
        self.rows.append((what, ours, peer, ratio, goal, verdict))
        log(f"{what}: {ours} | {peer} | {ratio} | {goal} {verdict}")

    def download_command(self, tool, url, out_dir, resume):
        ca = self.ca
        name = os.path.basename(url)
        if tool == "curl":
            cmd = ["curl", "-sS", "--fail", "--http1.1", "--cacert", ca, "-o", os.path.join(out_dir, name), url]
            if resume:
                cmd[1:1] = ["-C", "-"]
            return cmd
        if tool == "qitong":
            cmd = [self.qitong, "--config", self.config, "get", url, "--dir", out_dir]
            if resume:
                cmd.append("--resume")
            return cmd
        if tool == "wget":
            cmd = ["wget", "-q", "--ca-certificate=" + ca, "-P", out_dir, url]
            if resume:
                cmd.insert(1, "-c")
            return cmd
        if tool == "aria2c":
            # One connection, one split, no preallocation: the same work as the others.
            cmd = ["aria2c", "-q", "-x1", "-s1", "-j1", "--file-allocation=none", "--allow-overwrite=true",
                   "--auto-file-renaming=false", "--summary-interval=0", "--ca-certificate=" + ca,
                   "-d", out_dir, "-o", name, url]
            if resume:
                cmd.insert(1, "-c")
            return cmd
        raise ValueError(tool)

    # ---- download -------------------------------------------------------------------------
    def bench_download(self):
        size = self.args.size_mib * MIB
        www = os.path.join(self.work, "www")
        os.makedirs(www)
        source = os.path.join(www, "big.bin")
        log(f"writing a {self.args.size_mib} MiB file of random bytes")
        write_random_file(source, size)
        expected = sha256_of(source)
        nginx = Nginx(os.path.join(self.work, "nginx"), www, self.server_cert, self.server_key)
        nginx.start()
        self.cleanups.append(nginx.stop)
        url = nginx.url("/big.bin")
        tools = self.args.download_tools.split(",")
        out_root = os.path.join(self.work, "out")

        def out_dir(tool):
            d = os.path.join(out_root, tool)
            shutil.rmtree(d, ignore_errors=True)
            os.makedirs(d)
            return d

        sha_ok = {t: True for t in tools}

        def check(tool, target, r, kind):
            # Once per tool and kind, after the timed run.
            if r == 0 and sha256_of(target) != expected:
                sha_ok[tool] = False
                self.notes.append(f"{tool}: the {kind} file differs")

        # The real stop: qitong stopped by SIGINT at 50 %, then resumed; byte-exact?
        stop_ok = self.stop_and_resume(www, source, out_dir("qitong"), size) if "qitong" in tools else False

        full = {t: [] for t in tools}
        half = {t: [] for t in tools}
        for r in range(self.args.rounds):
            for tool in rotated(tools, r):
                d = out_dir(tool)
                run = measure(self.download_command(tool, url, d, False))
                if run.code != 0:
                    raise RuntimeError(f"{tool} failed: {run.stderr}")
                check(tool, os.path.join(d, "big.bin"), r, "downloaded")
                full[tool].append(run)
                shutil.rmtree(d)
            for tool in rotated(tools, r + 2):
                d = out_dir(tool)
                target = os.path.join(d, "big.bin")
                if tool == "qitong":
                    # qitong continues only a partial file of its own: the half goes where a
                    # stopped run leaves it, with the record that names the download.
                    plant_qitong_partial(d, "big.bin", url, source, size // 2)
                else:
                    copy_prefix(source, target, size // 2)
                run = measure(self.download_command(tool, url, d, True))
                if run.code != 0:
                    raise RuntimeError(f"{tool} resume failed: {run.stderr}")
                check(tool, target, r, "resumed")
                half[tool].append(run)
                shutil.rmtree(d)
            log(f"download round {r + 1}/{self.args.rounds} done")

        def figures(runs):
            return median([x.wall for x in runs]), median([x.cpu for x in runs])

        mib = self.args.size_mib
        for label, data, part in (("download", full, mib), ("resume 2nd half", half, mib / 2)):
            cw, cc = figures(data["curl"])
            for tool in tools[1:]:
                w, c = figures(data[tool])
                goal_w = "<= 1.05" if tool == "qitong" else ""
                goal_c = "<= 1.2" if tool == "qitong" else ""
                vw = ("holds" if w / cw <= 1.05 else "misses") if tool == "qitong" else ""
                vc = ("holds" if c / cc <= 1.2 else "misses") if tool == "qitong" else ""
                self.row(f"{label} {part:g} MiB, wall: {tool} vs curl", f"{w:.2f} s ({part / w:.0f} MiB/s)",
                         f"{cw:.2f} s", f"{w / cw:.2f}", goal_w, vw)
                self.row(f"{label} {part:g} MiB, CPU: {tool} vs curl", f"{c:.2f} s", f"{cc:.2f} s",
                         f"{c / cc:.2f}", goal_c, vc)
        rss = median([x.maxrss_kb for x in full["qitong"]]) / 1024
        crss = median([x.maxrss_kb for x in full["curl"]]) / 1024
        self.row("download, peak RSS: qitong vs curl", f"{rss:.1f} MB", f"{crss:.1f} MB", f"{rss / crss:.2f}")
        checks = ", ".join(f"{t} {'ok' if ok else 'WRONG'}" for t, ok in sha_ok.items())
        self.row("download, SHA-256 of every result", checks, "", "", "all ok",
                 "holds" if all(sha_ok.values()) else "misses")
        self.row("qitong stopped by SIGINT at 50 %, resumed", "byte-exact" if stop_ok else "FAILED", "",
                 "", "byte-exact", "holds" if stop_ok else "misses")
        nginx.stop()
        os.remove(source)
        shutil.rmtree(out_root, ignore_errors=True)

    # ---- download from a server that limits each connection ---------------------------------
    def bench_limited(self):
        """The file from nginx with a per-connection limit_rate, as download servers of cloud
        disks limit their connections: curl over one connection, qitong over its default four,
        aria2c -x4 -s4. One run each; every result checked by SHA-256."""
        size = self.args.size_mib * MIB
        rate = self.args.limit_mib_per_s
        www = os.path.join(self.work, "www-limited")
        os.makedirs(www)
        source = os.path.join(www, "big.bin")
        write_random_file(source, size)
        expected = sha256_of(source)
        nginx = Nginx(os.path.join(self.work, "nginx-limited"), www, self.server_cert, self.server_key,
                      f"{rate}m")
        nginx.start()
        self.cleanups.append(nginx.stop)
        url = nginx.url("/big.bin")
        runs = {}
        sha_ok = {}
        for tool in ("curl", "qitong", "aria2c"):
            d = os.path.join(self.work, "out-limited", tool)
            shutil.rmtree(d, ignore_errors=True)
            os.makedirs(d)
            cmd = self.download_command(tool, url, d, False)
            if tool == "aria2c":
                cmd = ["aria2c", "-q", "-x4", "-s4", "-j1", "--file-allocation=falloc",
                       "--allow-overwrite=true", "--auto-file-renaming=false", "--summary-interval=0",
                       "--ca-certificate=" + self.ca, "-d", d, "-o", "big.bin", url]
            log(f"limited download: {tool}")
            run = measure(cmd)
            if run.code != 0:
                raise RuntimeError(f"{tool} failed: {run.stderr}")
            runs[tool] = run
            sha_ok[tool] = sha256_of(os.path.join(d, "big.bin")) == expected
            shutil.rmtree(d)
        mib = self.args.size_mib
        speed = {t: mib / r.wall for t, r in runs.items()}
        label = f"{mib} MiB at {rate} MiB/s per connection"
        q, c, a = speed["qitong"], speed["curl"], speed["aria2c"]
        self.row(f"{label}, throughput: qitong (4 connections) vs curl", f"{q:.1f} MiB/s", f"{c:.1f} MiB/s",
                 f"{q / c:.2f}", ">= 3.6", "holds" if q / c >= 3.6 else "misses")
        self.row(f"{label}, throughput: qitong vs aria2c -x4 -s4", f"{q:.1f} MiB/s", f"{a:.1f} MiB/s",
                 f"{q / a:.2f}", ">= 1.0", "holds" if q / a >= 1.0 else "misses")
        qc, ac = runs["qitong"].cpu, runs["aria2c"].cpu
        self.row(f"{label}, CPU: qitong vs aria2c -x4 -s4", f"{qc:.2f} s", f"{ac:.2f} s", f"{qc / ac:.2f}",
                 "<= 1.2", "holds" if qc / ac <= 1.2 else "misses")
        checks = ", ".join(f"{t} {'ok' if ok else 'WRONG'}" for t, ok in sha_ok.items())
        self.row(f"{label}, SHA-256 of every result", checks, "", "", "all ok",
                 "holds" if all(sha_ok.values()) else "misses")
        nginx.stop()
        os.remove(source)

    def stop_and_resume(self, www, source, d, size):
        """qitong stopped by SIGINT while its download runs, then resumed. The file comes from an
        nginx that limits each connection so that the whole takes about 8 s over qitong's four
        connections whatever the machine, so the stop always finds the download under way. Holds
        when the stopped run exits with 130 keeping a partial file, and the resumed run fetches
        less than the whole file, makes no second copy, and leaves a file equal byte for byte to
        the source."""
        per_connection = max(1, size // (4 * 8 * 1024))  # KiB/s
        sent_log = os.path.join(self.work, "nginx-stop", "sent.log")
        nginx = Nginx(os.path.join(self.work, "nginx-stop"), www, self.server_cert, self.server_key,
                      f"{per_connection}k", sent_log)
        nginx.start()
        self.cleanups.append(nginx.stop)
        try:
            return self._stop_and_resume(nginx, sent_log, source, d, size)
        finally:
            nginx.stop()

    def _stop_and_resume(self, nginx, sent_log, source, d, size):
        url = nginx.url("/" + os.path.basename(source))
        target = os.path.join(d, os.path.basename(source))
        partial = target + ".qtpart"  # where qitong keeps the file until it is whole
        proc = subprocess.Popen(self.download_command("qitong", url, d, False),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        signalled = False
        while proc.poll() is None:
            if qitong_bytes_kept(partial) >= size // 2:
                proc.send_signal(signal.SIGINT)
                signalled = True
                break
            time.sleep(0.005)
        code = proc.wait()
        kept = qitong_bytes_kept(partial)
        log(f"qitong stopped with exit {code}, partial file {kept} of {size} bytes")
        if not signalled or code != 130 or not (0 < kept < size):
            self.notes.append(f"stop at 50 %: {'stopped' if signalled else 'ended before the stop'}, "
                              f"exit {code}, partial file {kept} bytes")
            return False

        def bytes_sent():
            try:
                with open(sent_log) as f:
                    return sum(int(line) for line in f if line.strip().isdigit())
            except OSError:
                return 0

        time.sleep(0.5)  # the stopped requests' lines, written when nginx sees them closed
        before = bytes_sent()
        run = measure(self.download_command("qitong", url, d, True))
        time.sleep(0.2)  # nginx writes a request's line when the request ends
        fetched = bytes_sent() - before
        others = sorted(name for name in os.listdir(d) if name != os.path.basename(target))
        ok = run.code == 0 and os.path.exists(target) and filecmp.cmp(target, source, shallow=False)
        if not ok:
            self.notes.append(f"resume after stop: exit {run.code}, file "
                              f"{'differs from the source' if os.path.exists(target) else 'missing'} "
                              f"{run.stderr.strip()[:200]}")
        elif others:
            ok = False
            self.notes.append(f"resume after stop: left beside the file: {', '.join(others)}")
        elif fetched >= size:
            ok = False
            self.notes.append(f"resume after stop: fetched {fetched} bytes again, the whole file")
        else:
            log(f"qitong resumed: fetched {fetched} of {size} bytes, the file is byte-exact")
        return ok

    # ---- upload ---------------------------------------------------------------------------
    def bench_upload(self):
        size = 100 * 1000 * 1000
        path = os.path.join(self.work, "upload", "bench-upload.zip")
        os.makedirs(os.path.dirname(path))
        write_random_file(path, size)
        host = self.devserver.account_host
        jar = os.path.join(self.work, "curl-cookies.txt")
        login = subprocess.run(
            ["curl", "-sS", "--fail", "--cacert", self.ca, "-c", jar, "-o", "/dev/null", "-d",
             "action=login&task=login&ref=%2Fmydisk.php&formhash=5c7e9b2d&username=demo&password=demo1234",
             f"https://{host}/account.php"], capture_output=True, text=True)
        if login.returncode != 0:
            raise RuntimeError("curl could not log in: " + login.stderr)
        date = time.strftime("%a %b %d %Y %H:%M:%S GMT+0800 (中国标准时间)", time.localtime(os.path.getmtime(path)))
        name = os.path.basename(path)
        mime = "application/x-zip-compressed"
        # The same form as the client's, field for field (the client's own boundary aside).
        curl_cmd = ["curl", "-sS", "--fail", "--http1.1", "--cacert", self.ca, "-b", jar, "-o", "/dev/null",
                    "-H", "Expect:",
                    "-F", "task=1", "-F", "folder_id=-1", "-F", "id=WU_FILE_1", "-F", f"name={name}",
                    "-F", f"type={mime}", "-F", f"lastModifiedDate={date}", "-F", f"size={size}",
                    "-F", f"upload_file=@{path};filename={name};type={mime}",
                    f"https://{host}/fileup.php"]
        qitong_cmd = [self.qitong, "--config", self.config, "put", path, "--folder", "-1"]
        runs = {"qitong": [], "curl": []}
        for r in range(self.args.upload_rounds):
            for tool in rotated(["qitong", "curl"], r):
                run = measure(qitong_cmd if tool == "qitong" else curl_cmd)
                if run.code != 0:
                    raise RuntimeError(f"upload with {tool} failed: {run.stderr}")
                runs[tool].append(run)
        q_rss = max(x.maxrss_kb for x in runs["qitong"]) / 1024
        c_rss = max(x.maxrss_kb for x in runs["curl"]) / 1024
        qw = median([x.wall for x in runs["qitong"]])
        cw = median([x.wall for x in runs["curl"]])
        qc = median([x.cpu for x in runs["qitong"]])
        cc = median([x.cpu for x in runs["curl"]])
        self.row("upload 100 MB, peak RSS: qitong (curl beside)", f"{q_rss:.1f} MB", f"{c_rss:.1f} MB",
                 f"{q_rss / c_rss:.2f}", "< 40 MB", "holds" if q_rss < 40 else "misses")
        self.row("upload 100 MB, wall: qitong vs curl -F", f"{qw:.2f} s", f"{cw:.2f} s", f"{qw / cw:.2f}")
        self.row("upload 100 MB, CPU: qitong vs curl -F", f"{qc:.2f} s", f"{cc:.2f} s", f"{qc / cc:.2f}")
        os.remove(path)

    # ---- listing --------------------------------------------------------------------------
    def gbench(self, args):
        out = subprocess.run(args + ["--benchmark_format=json"], capture_output=True, text=True)
        if out.returncode != 0:
            raise RuntimeError(f"{args[0]} failed: {out.stderr}")
        # Names carry suffixes such as "/real_time": keyed by the benchmark's own name and aggregate.
        results = {}
        for b in json.loads(out.stdout)["benchmarks"]:
            name = b["run_name"].split("/")[0]
            results[name + "_" + b.get("aggregate_name", "")] = b
        return results, out.stderr

    def bench_listing(self):
        work = os.path.join(self.work, "listing")
        results, err = self.gbench([os.path.join(self.build, "bench", "bench_listing"), f"--work={work}",
                                    f"--qitong={self.qitong}", "--curl=/usr/bin/curl",
                                    f"--benchmark_repetitions={self.args.rounds}",
                                    "--benchmark_report_aggregates_only=true"])
        kinds = ", ".join(line.split("requests ", 1)[1] for line in err.splitlines() if line.startswith("requests "))

        def med(name):
            # One repetition has no aggregates: its only run is the figure.
            return results.get(f"{name}_median") or results[f"{name}_"]

        ls, replay, lib = med("BM_QitongLs"), med("BM_CurlReplay"), med("BM_ReadFolder")
        self.row("listing 50 folders + 1,000 files, requests: qitong ls (curl replays the same)",
                 f"{int(ls['requests'])}", f"{int(replay['requests'])}", "", "", "")
        self.notes.append(f"listing requests by kind: {kinds}")
        self.row("listing, wall: qitong ls vs curl replaying its requests on one connection",
                 f"{ls['real_time']:.0f} ms", f"{replay['real_time']:.0f} ms",
                 f"{ls['real_time'] / replay['real_time']:.2f}")
        self.row("listing, wall of the library call ReadFolder (in process)", f"{lib['real_time']:.0f} ms")

        parse, _ = self.gbench([os.path.join(self.build, "bench", "bench_page_parse"),
                                f"--benchmark_repetitions={self.args.rounds}",
                                "--benchmark_report_aggregates_only=true"])
        ours = parse.get("BM_ParseFilePage_median") or parse["BM_ParseFilePage_"]
        peer = parse.get("BM_ParseFilePageNlohmann_median") or parse["BM_ParseFilePageNlohmann_"]
        unit = ours.get("time_unit", "ns")
        scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3}[unit]
        o_us = ours["cpu_time"] * scale
        p_us = peer["cpu_time"] * scale
        self.row("parse one page of 18 entries, CPU: ours vs nlohmann::json", f"{o_us:.1f} µs",
                 f"{p_us:.1f} µs", f"{o_us / p_us:.2f}")

        convert, _ = self.gbench([os.path.join(self.build, "bench", "bench_text_convert"),
                                  f"--benchmark_repetitions={self.args.rounds}",
                                  "--benchmark_report_aggregates_only=true"])
        for kind, what in (("Chinese", "Chinese"), ("Mixed", "Chinese, Hangul, emoji, Latin")):
            ours = (convert.get(f"BM_{kind}NamesInAndOut_median") or
                    convert[f"BM_{kind}NamesInAndOut_"])
            peer = (convert.get(f"BM_{kind}NamesInAndOutIconv_median") or
                    convert[f"BM_{kind}NamesInAndOutIconv_"])
            scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3}[ours.get("time_unit", "ns")]
            o_us = ours["cpu_time"] * scale
            p_us = peer["cpu_time"] * scale
            self.row(f"names of one page in and out ({what}), CPU: ours vs glibc iconv GB18030",
                     f"{o_us:.1f} µs", f"{p_us:.1f} µs", f"{o_us / p_us:.2f}")

    def bench_listing_large(self):
        """Folders of 10,000 and 100,000 files (no subfolders): qitong ls against the curl replay
        of its requests on loopback (wall, CPU, peak RSS as /usr/bin/time measures them), and
        10,000 files through the slow link of 50 ms, in round trips."""
        def verdict(value, limit):
            return "holds" if value <= limit else "misses"

        for files in (10000, 100000):
            work = os.path.join(self.work, f"listing-{files}")
            results, _ = self.gbench([os.path.join(self.build, "bench", "bench_listing"), f"--work={work}",
                                      f"--qitong={self.qitong}", "--curl=/usr/bin/curl", "--folders=0",
                                      f"--files={files}", "--benchmark_filter=Ls|Curl",
                                      f"--benchmark_repetitions={self.args.rounds}",
                                      "--benchmark_report_aggregates_only=true"])

            def med(name):
                return results.get(f"{name}_median") or results[f"{name}_"]

            ls, replay = med("BM_QitongLs"), med("BM_CurlReplay")
            big = files == 100000
            wall = ls["real_time"] / replay["real_time"]
            cpu = ls["cpu_ms"] / replay["cpu_ms"]
            self.row(f"listing {files:,} files, wall: qitong ls vs the curl replay",
                     f"{ls['real_time']:.0f} ms", f"{replay['real_time']:.0f} ms", f"{wall:.2f}",
                     "<= 1.3" if big else "", verdict(wall, 1.3) if big else "")
            self.row(f"listing {files:,} files, CPU: qitong ls vs the curl replay",
                     f"{ls['cpu_ms']:.0f} ms", f"{replay['cpu_ms']:.0f} ms", f"{cpu:.2f}",
                     "<= 2" if big else "", verdict(cpu, 2) if big else "")
            self.row(f"listing {files:,} files, peak RSS: qitong ls vs the curl replay",
                     f"{ls['peak_rss_mb']:.1f} MB", f"{replay['peak_rss_mb']:.1f} MB",
                     f"{ls['peak_rss_mb'] / replay['peak_rss_mb']:.2f}",
                     "<= 80 MB" if big else "", verdict(ls["peak_rss_mb"], 80) if big else "")

        work = os.path.join(self.work, "listing-10000-slow")
        results, _ = self.gbench([os.path.join(self.build, "bench", "bench_listing"), f"--work={work}",
                                  "--folders=0", "--files=10000", "--slow-link-ms=50",
                                  "--benchmark_filter=Slow"])
        slow = next(v for k, v in results.items() if k.startswith("BM_FirstRowsThroughSlowLink"))
        self.row("listing-slow (50 ms round trip), 10,000 files, kept-alive connections: the library call",
                 f"{slow['whole_rtt']:.1f} round trips (first rows {slow['first_rows_rtt']:.1f})", "", "",
                 "<= 115 round trips", verdict(slow["whole_rtt"], 115))
        self.row("listing-slow, 10,000 files, the first listing of the process (connections opened)",
                 f"{slow['cold_whole_rtt']:.1f} round trips (first rows {slow['cold_first_rows_rtt']:.1f})")

    def bench_listing_gui(self):
        """The disk list of qitong-disk loading a folder of 100,000 files (offscreen): the event
        loop's longest pause while the rows arrive, a scroll and a sort of the details view meanwhile,
        the memory a row costs, and going to another folder during the load."""
        out = subprocess.run([os.path.join(self.build, "bench", "bench_gui_listing"), "--files=100000"],
                             capture_output=True, text=True, env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
        if out.returncode != 0:
            raise RuntimeError("bench_gui_listing failed: " + out.stderr)
        figures = dict(line.split(": ", 1) for line in out.stdout.splitlines() if ": " in line)
        self.row("disk list, 100,000 files: whole listing on screen", figures["whole listing on screen"])
        self.row("disk list, 100,000 files: longest pause of the window while loading",
                 figures["longest pause of the event loop while loading"])
        self.row("disk list, 100,000 files: scroll to the end / sort the details view while loading",
                 figures["scroll to the end while loading"] + " / " +
                 figures["details view sorted by name while loading"])
        self.row("disk list, 100,000 files: memory", figures["memory"])

    def bench_listing_slow(self):
        """`qitong ls` of the large folder through a link of 50 ms round trip: the client's way
        before (QITONG_SEQUENTIAL_LISTING and QITONG_FRESH_CONNECTIONS: one request after another,
        each on a connection of its own) against kept-alive connections, alone and with a few
        requests at once."""
        rtt_ms = 50
        work = os.path.join(self.work, "listing-slow")
        os.makedirs(work)
        fixture = os.path.join(work, "fixture.json")
        with open(fixture, "w", encoding="utf-8") as f:
            f.write(large_folder_fixture())
        config = os.path.join(work, "config")
        server = Devserver(os.path.join(self.build, "qitong-devserver"), config, os.path.join(work, "certs"),
                           os.path.join(work, "devserver.log"), ["--fixture", fixture])
        server.start()
        self.cleanups.append(server.stop)
        link = SlowLink(os.path.join(self.build, "qitong-slowlink"), server.account_host, rtt_ms)
        self.cleanups.append(link.stop)
        set_profile_value(config, "账号主机", link.host)
        login = measure([self.qitong, "--config", config, "login", "demo", "--remember"], stdin_text="demo1234\n")
        if login.code != 0:
            raise RuntimeError("qitong login failed: " + login.stderr)
        ls = [self.qitong, "--config", config, "ls", "-1"]
        base = dict(os.environ)
        base.pop("QITONG_FRESH_CONNECTIONS", None)
        base.pop("QITONG_SEQUENTIAL_LISTING", None)
        # today: one request after another, each on a connection of its own (the client before
        # it kept connections and listed in parallel); kept: the same order on kept-alive
        # connections; new: a few requests at once on kept-alive connections.
        modes = {"today": dict(base, QITONG_FRESH_CONNECTIONS="1", QITONG_SEQUENTIAL_LISTING="1"),
                 "kept": dict(base, QITONG_SEQUENTIAL_LISTING="1"),
                 "new": base}
        # Every way lists the same entries.
        listings = {m: subprocess.run(ls, env=env, capture_output=True).stdout for m, env in modes.items()}
        if len(set(listings.values())) != 1 or len(listings["new"].splitlines()) < 1050:
            raise RuntimeError("the ways list different entries")
        walls = {m: [] for m in modes}
        connections = {m: [] for m in modes}
        for r in range(self.args.rounds):
            for mode in rotated(list(modes), r):
                before = link.connections()
                run = measure(ls, env=modes[mode])
                if run.code != 0:
                    raise RuntimeError(f"qitong ls ({mode}) failed: {run.stderr}")
                connections[mode].append(link.connections() - before)
                walls[mode].append(run.wall)
        w = {m: median(walls[m]) for m in modes}
        c = {m: median(connections[m]) for m in modes}
        pages = -(-1000 // 18)
        budget = 1.2 * (1 + pages)
        rtts = w["new"] * 1000 / rtt_ms
        self.row(f"listing-slow ({rtt_ms} ms round trip), wall: qitong ls vs the sequential way on "
                 "fresh connections", f"{w['new']:.2f} s ({rtts:.0f} round trips)",
                 f"{w['today']:.2f} s ({w['today'] * 1000 / rtt_ms:.0f} round trips)",
                 f"{w['new'] / w['today']:.2f}", f"<= {budget:.0f} round trips",
                 "holds" if rtts <= budget else "misses")
        self.row("listing-slow, connections carried by the link: qitong ls vs the sequential way",
                 f"{c['new']:.0f}", f"{c['today']:.0f}", f"{c['new'] / c['today']:.2f}", "<= 6",
                 "holds" if c["new"] <= 6 else "misses")
        self.row("listing-slow, wall: sequential on kept-alive connections (keep-alive alone)",
                 f"{w['kept']:.2f} s ({w['kept'] * 1000 / rtt_ms:.0f} round trips), "
                 f"{c['kept']:.0f} connections", f"{w['today']:.2f} s", f"{w['kept'] / w['today']:.2f}")
        link.stop()
        server.stop()

        # The first rows through the link, from the library in process (bench_listing).
        results, _ = self.gbench([os.path.join(self.build, "bench", "bench_listing"),
                                  f"--work={os.path.join(work, 'first-rows')}", f"--slow-link-ms={rtt_ms}",
                                  "--benchmark_filter=BM_FirstRowsThroughSlowLink"])
        first = results["BM_FirstRowsThroughSlowLink_"]
        self.row("listing-slow, first rows given, kept-alive connections (a folder opened after another)",
                 f"{first['first_rows_rtt']:.1f} round trips", "", "", "<= 3 round trips",
                 "holds" if first["first_rows_rtt"] <= 3 else "misses")
        self.row("listing-slow, first rows given, the first listing of the process (connections opened)",
                 f"{first['cold_first_rows_rtt']:.1f} round trips, {first['cold_connections']:.0f} connections",
                 "", "", "<= 3 round trips", "holds" if first["cold_first_rows_rtt"] <= 3 else "misses")

    # ---- queueing a tree -------------------------------------------------------------------
    def bench_tree_queue(self):
        work = os.path.join(self.work, "tree-queue")
        os.makedirs(work)
        results, _ = self.gbench([os.path.join(self.build, "bench", "bench_tree_queue"), f"--work={work}",
                                  "--files=100000", f"--benchmark_repetitions={self.args.rounds}",
                                  "--benchmark_report_aggregates_only=true"])

        def med(name):
            return results.get(f"{name}_median") or results[f"{name}_"]

        queue, empty = med("BM_QueueTree"), med("BM_EmptyQueue")
        self.row("queue a tree of 100,000 files (1,000 folders; file information in process), wall",
                 f"{queue['real_time'] / 1000:.2f} s", "", "", "<= 10 s",
                 "holds" if queue["real_time"] <= 10000 else "misses")
        self.row("take 100,000 queued rows as the worker does and move them to the completed list, wall",
                 f"{empty['real_time'] / 1000:.2f} s", "", "", "<= 10 s",
                 "holds" if empty["real_time"] <= 10000 else "misses")

    # ---- many small files -------------------------------------------------------------------
    def bench_many_files(self):
        """`qitong get --recursive` of a folder of 1,000 files of 10 KB (3 tasks, the default, and
        1, the way before) against curl fetching the same direct addresses in one process and
        aria2c -j 4 on them."""
        count, size = 1000, 10240
        work = os.path.join(self.work, "many-files")
        os.makedirs(work)
        fixture = os.path.join(work, "fixture.json")
        with open(fixture, "w") as f:
            f.write(many_files_fixture(count, size))
        config = os.path.join(work, "config")
        server = Devserver(os.path.join(self.build, "qitong-devserver"), config, os.path.join(work, "certs"),
                           os.path.join(work, "devserver.log"), ["--fixture", fixture])
        server.start()
        self.cleanups.append(server.stop)
        ca = os.path.join(work, "certs", "ca.pem")
        q = [self.qitong, "--config", config]
        if measure(q + ["login", "demo", "--remember"], stdin_text="demo1234\n").code != 0:
            raise RuntimeError("qitong login failed")
        # The direct addresses: the share text of every file, resolved by qitong parse.
        links = "\n".join(subprocess.run(q + ["share", "file", str(92000000001 + i)], capture_output=True,
                                         text=True).stdout.strip() for i in range(count))
        parsed = subprocess.run(q + ["parse", "-"], input=links, capture_output=True, text=True).stdout
        direct = [line.split("\t")[5] for line in parsed.splitlines() if line.count("\t") >= 5]
        if len(direct) != count:
            raise RuntimeError(f"{len(direct)} direct addresses for {count} files")
        with open(os.path.join(work, "curl.cfg"), "w") as f:
            for i, url in enumerate(direct):
                f.write(f'url = "{url}"\noutput = "{i:04d}.bin"\n')
        with open(os.path.join(work, "aria.txt"), "w") as f:
            f.write("\n".join(direct) + "\n")

        def out(name):
            path = os.path.join(work, "out-" + name)
            shutil.rmtree(path, ignore_errors=True)
            os.makedirs(path)
            return path

        tools = {
            "qitong": lambda: q + ["get", "--recursive", "8100001", "--dir", out("qitong"), "-j", "3"],
            "qitong-j1": lambda: q + ["get", "--recursive", "8100001", "--dir", out("qitong-j1"), "-j", "1"],
            "curl": lambda: ["curl", "-s", "--cacert", ca, "--output-dir", out("curl"), "-K",
                             os.path.join(work, "curl.cfg")],
            "aria2c": lambda: ["aria2c", "-q", "-j", "4", "-i", os.path.join(work, "aria.txt"), "-d",
                               out("aria2c"), "--ca-certificate=" + ca, "--auto-file-renaming=false"],
        }
        walls = {t: [] for t in tools}
        expected = None
        for r in range(self.args.rounds):
            for tool in rotated(list(tools), r):
                run = measure(tools[tool]())
                if run.code != 0:
                    raise RuntimeError(f"{tool} failed: {run.stderr[-2000:]}")
                hashes = tree_hashes(os.path.join(work, "out-" + tool))
                expected = expected or hashes
                if len(hashes) != count or hashes != expected:
                    raise RuntimeError(f"{tool} did not fetch the files byte-exact")
                walls[tool].append(run.wall)
        w = {t: median(walls[t]) for t in tools}
        self.row("1,000 files of 10 KB, wall: qitong get --recursive (3 tasks) vs curl, one process, "
                 "the same direct addresses", f"{w['qitong']:.2f} s", f"{w['curl']:.2f} s",
                 f"{w['qitong'] / w['curl']:.2f}", "<= 3", "holds" if w["qitong"] <= 3 * w["curl"] else "misses")
        self.row("1,000 files of 10 KB, wall: qitong (3 tasks) vs aria2c -j 4 on the direct addresses",
                 f"{w['qitong']:.2f} s", f"{w['aria2c']:.2f} s", f"{w['qitong'] / w['aria2c']:.2f}")
        self.row("1,000 files of 10 KB, wall: qitong with 1 task (one file after another)",
                 f"{w['qitong-j1']:.2f} s", f"{w['curl']:.2f} s", f"{w['qitong-j1'] / w['curl']:.2f}")
        server.stop()

    def bench_many_files_slow(self):
        """100 files of 10 KB with a link of 50 ms round trip in front of the account host, the share
        host and the download server: `qitong get --recursive` with 3 tasks and with 1, in round
        trips per file."""
        count, size, rtt_ms = 100, 10240, 50
        work = os.path.join(self.work, "many-files-slow")
        os.makedirs(work)
        fixture = os.path.join(work, "fixture.json")
        with open(fixture, "w") as f:
            f.write(many_files_fixture(count, size))
        share_port, download_port = free_port(), free_port()
        share_link_port, download_link_port = free_port(), free_port()
        config = os.path.join(work, "config")
        server = Devserver(os.path.join(self.build, "qitong-devserver"), config, os.path.join(work, "certs"),
                           os.path.join(work, "devserver.log"),
                           ["--fixture", fixture, "--share-port", str(share_port), "--download-port",
                            str(download_port), "--share-address", f"127.0.0.1:{share_link_port}",
                            "--download-address", f"127.0.0.1:{download_link_port}"])
        server.start()
        self.cleanups.append(server.stop)
        slowlink = os.path.join(self.build, "qitong-slowlink")
        links = [SlowLink(slowlink, server.account_host, rtt_ms),
                 SlowLink(slowlink, f"127.0.0.1:{share_port}", rtt_ms, share_link_port),
                 SlowLink(slowlink, f"127.0.0.1:{download_port}", rtt_ms, download_link_port)]
        for link in links:
            self.cleanups.append(link.stop)
        set_profile_value(config, "账号主机", links[0].host)
        q = [self.qitong, "--config", config]
        if measure(q + ["login", "demo", "--remember"], stdin_text="demo1234\n").code != 0:
            raise RuntimeError("qitong login failed")
        rtts = {}
        for tasks in (3, 1):
            walls = []
            for r in range(max(1, min(3, self.args.rounds))):
                dest = os.path.join(work, f"out-{tasks}")
                shutil.rmtree(dest, ignore_errors=True)
                run = measure(q + ["get", "--recursive", "8100001", "--dir", dest, "-j", str(tasks)])
                if run.code != 0 or len(tree_hashes(dest)) != count:
                    raise RuntimeError(f"qitong -j {tasks} failed: {run.stderr[-2000:]}")
                walls.append(run.wall)
            rtts[tasks] = median(walls) * 1000 / rtt_ms / count
        self.row(f"100 files of 10 KB through a link of {rtt_ms} ms round trip (every host), round trips "
                 "per file: qitong get --recursive, 3 tasks vs 1", f"{rtts[3]:.2f}", f"{rtts[1]:.2f}",
                 f"{rtts[3] / rtts[1]:.2f}", "<= 3", "holds" if rtts[3] <= 3 else "misses")
        for link in links:
            link.stop()
        server.stop()

    # ---- start-up -------------------------------------------------------------------------
    def bench_startup(self):
        gui = os.path.join(self.build, "qitong-disk")
        if not os.path.exists(gui):
            self.notes.append("start-up: qitong-disk was not built")
            return
        runtime = os.path.join(self.work, "runtime")
        os.makedirs(runtime, mode=0o700)
        probe = os.path.join(self.work, "probe.txt")
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=runtime, QITONG_STARTUP_PROBE=probe)
        env.pop("DISPLAY", None)
        ms, rss, hwm, walls = [], [], [], []
        for _ in range(self.args.rounds):
            if os.path.exists(probe):
                os.remove(probe)
            run = measure([gui], env=env)
            if not os.path.exists(probe):
                raise RuntimeError(f"qitong-disk wrote no probe (exit {run.code}): {run.stderr}")
            values = dict(line.split("=", 1) for line in open(probe).read().split())
            if values.get("window") != "main":
                raise RuntimeError(f"qitong-disk showed the {values.get('window')} window, not the main window")
            ms.append(int(values["ms"]))
            rss.append(int(values["rss_kb"]) / 1024)
            hwm.append(int(values["hwm_kb"]) / 1024)
            walls.append(run.wall)
        self.row("start-up to the first painted main window (saved session, offscreen)", f"{median(ms):.0f} ms")
        self.row("start-up, RSS at that paint (peak)", f"{median(rss):.1f} MB ({median(hwm):.1f} MB)")
        self.row("start-up, whole run to the end of the process", f"{median(walls) * 1000:.0f} ms")

    # ---- start-up with long saved lists ---------------------------------------------------
    def bench_startup_lists(self):
        """qitong-disk with 5,000 waiting and 20,000 finished downloads in its saved lists against
        the same start with empty lists, in alternating rounds: the first paint, the RSS at it, the
        time from SIGTERM to the end of the process, the size of the configuration (what one
        setting change rewrites) and how often the configuration is opened before the first
        paint (strace)."""
        gui = os.path.join(self.build, "qitong-disk")
        if not os.path.exists(gui):
            self.notes.append("start-up with lists: qitong-disk was not built")
            return
        runtime = os.path.join(self.work, "runtime-lists")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        probe = os.path.join(self.work, "probe-lists.txt")
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=runtime, QITONG_STARTUP_PROBE=probe)
        env.pop("DISPLAY", None)
        config = self.config
        lists = {"downloads": config + ".downloads", "completed": config + ".completed"}
        saved = {name: (open(path, "rb").read() if os.path.exists(path) else None)
                 for name, path in lists.items()}

        def row_text(serial, name, size, progress, link, save_dir):
            return "|".join([str(serial), name, size, progress, link, "", save_dir, ""]) + "\r\n"

        save_dir = os.path.join(self.work, "lists-download") + "/"
        waiting = "".join(row_text(i + 1, f"等待的文件{i}.bin", "2.5 M", "等待下载",
                                   f"https://share.example/iw{i:06d}", save_dir) for i in range(5000))
        done = "".join(row_text(i + 1, f"完成的文件{i}.bin", "2.5 MB", "100%",
                                f"https://share.example/id{i:06d}", save_dir) for i in range(20000))
        import base64
        values = {"downloads": base64.b64encode(waiting.encode("gbk")),
                  "completed": base64.b64encode(done.encode("gbk"))}

        def put_lists(full):
            for name, path in lists.items():
                with open(path, "wb") as f:
                    f.write(values[name] if full else b"")
                os.chmod(path, 0o600)

        def run_once(full):
            put_lists(full)
            if os.path.exists(probe):
                os.remove(probe)
            run = measure([gui], env=env)
            ended = time.time_ns()
            if not os.path.exists(probe):
                raise RuntimeError(f"qitong-disk wrote no probe (exit {run.code}): {run.stderr}")
            v = dict(line.split("=", 1) for line in open(probe).read().split())
            if v.get("window") != "main":
                raise RuntimeError(f"qitong-disk showed the {v.get('window')} window, not the main window")
            ready = int(v.get("ready_ms", v["ms"]))
            return int(v["ms"]), int(v["rss_kb"]) / 1024, (ended - int(v["term_ns"])) / 1e6, ready

        try:
            figures = {True: ([], [], [], []), False: ([], [], [], [])}
            for r in range(self.args.rounds):
                for full in ([False, True] if r % 2 == 0 else [True, False]):
                    ms, rss, exit_ms, ready = run_once(full)
                    figures[full][0].append(ms)
                    figures[full][1].append(rss)
                    figures[full][2].append(exit_ms)
                    figures[full][3].append(ready)
            opens = "-"
            if shutil.which("strace"):
                put_lists(True)
                trace = os.path.join(self.work, "strace.txt")
                if os.path.exists(probe):
                    os.remove(probe)
                subprocess.run(["strace", "-f", "-qq", "-e", "trace=openat", "-o", trace, gui], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
                count = 0
                for line in open(trace, errors="replace"):
                    if probe in line:
                        break
                    if f'"{config}"' in line:
                        count += 1
                opens = str(count)
            config_size = os.path.getsize(config)
        finally:
            for name, path in lists.items():
                if saved[name] is None:
                    if os.path.exists(path):
                        os.remove(path)
                else:
                    with open(path, "wb") as f:
                        f.write(saved[name])
        e = {k: median(figures[False][i]) for i, k in enumerate(("ms", "rss", "exit", "ready"))}
        f = {k: median(figures[True][i]) for i, k in enumerate(("ms", "rss", "exit", "ready"))}
        ratio = f["ms"] / max(e["ms"], 1)
        self.row("start-up with 25,000 saved rows (5,000 waiting, 20,000 done) vs empty lists: first paint",
                 f"{f['ms']:.0f} ms", f"{e['ms']:.0f} ms", f"{ratio:.2f}", "<= 1.3", "holds" if ratio <= 1.3 else "misses")
        # The lists come in just after the first paint: how long after the start they are shown.
        self.row("start-up with 25,000 saved rows vs empty lists: the lists in the window",
                 f"{f['ready']:.0f} ms", f"{e['ready']:.0f} ms", f"{f['ready'] / max(e['ready'], 1):.2f}", "", "")
        self.row("start-up with 25,000 saved rows vs empty lists: RSS with the lists in",
                 f"{f['rss']:.1f} MB", f"{e['rss']:.1f} MB", f"+{f['rss'] - e['rss']:.1f} MB", "<= +40 MB",
                 "holds" if f["rss"] - e["rss"] <= 40 else "misses")
        self.row("start-up with 25,000 saved rows: SIGTERM to the end of the process",
                 f"{f['exit']:.0f} ms", f"{e['exit']:.0f} ms", "", "<= 30 ms", "holds" if f["exit"] <= 30 else "misses")
        self.row("start-up with 25,000 saved rows: the configuration (what a setting change rewrites)",
                 f"{config_size / 1024:.1f} KB", "", "", "a few KB", "holds" if config_size <= 8192 else "misses")
        self.row("start-up with 25,000 saved rows: the configuration opened before the first paint",
                 opens, "", "", "<= 2", "holds" if opens != "-" and int(opens) <= 2 else "misses")

    # ---- the run --------------------------------------------------------------------------
    def run(self):
        base = "/dev/shm" if os.path.isdir("/dev/shm") and os.access("/dev/shm", os.W_OK) else None
        self.work = tempfile.mkdtemp(prefix="qitong-bench.", dir=base)
        self.cleanups = []
        try:
            self.config = os.path.join(self.build, "config")
            certs = os.path.join(self.work, "certs")
            self.devserver = Devserver(os.path.join(self.build, "qitong-devserver"), self.config, certs,
                                       os.path.join(self.work, "devserver.log"))
            self.devserver.start()
            self.cleanups.append(self.devserver.stop)
            self.ca = os.path.join(certs, "ca.pem")
            self.server_cert = os.path.join(certs, "server.pem")
            self.server_key = os.path.join(certs, "server-key.pem")
            # A remembered session in the configuration the client and the GUI read.
            login = measure([self.qitong, "--config", self.config, "login", "demo", "--remember"],
                            stdin_text="demo1234\n")
            if login.code != 0:
                raise RuntimeError("qitong login failed: " + login.stderr)
            started = time.time()
            parts = (self.args.only.split(",") if self.args.only
                     else ["download", "limited", "upload", "listing", "listing-large", "listing-gui",
                           "listing-slow", "tree-queue", "many-files", "many-files-slow", "startup",
                           "startup-lists"])
            for part in parts:
                log(f"--- {part}")
                getattr(self, "bench_" + part.replace("-", "_"))()
            self.elapsed = time.time() - started
        finally:
            for cleanup in reversed(self.cleanups):
                cleanup()
            shutil.rmtree(self.work, ignore_errors=True)
        return self.table()

    def table(self):
        head = ("measure", "qitong", "peer", "ratio", "goal", "")
        lines = []
        when = datetime.datetime.now().strftime("%Y-%m-%d %H:%M")
        cpu = ""
        try:
            for line in open("/proc/cpuinfo"):
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
        except OSError:
            pass
        lines.append(f"Run of {when} on {os.cpu_count()} cores ({cpu}), shared machine; "
                     f"{self.args.rounds} rounds, medians; tools: curl, wget, aria2c, nginx from Debian.")
        lines.append("")
        lines.append("| " + " | ".join(head) + " |")
        lines.append("|" + "---|" * len(head))
        for r in self.rows:
            lines.append("| " + " | ".join(str(x) for x in r) + " |")
        if self.notes:
            lines.append("")
            for n in self.notes:
                lines.append(f"- {n}")
        lines.append("")
        lines.append(f"Measured in {self.elapsed:.0f} s.")
        return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", required=True, help="Release build directory with the programs")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--upload-rounds", type=int, default=3)
    parser.add_argument("--size-mib", type=int, default=1024)
    parser.add_argument("--download-tools", default="curl,qitong,wget,aria2c",
                        help="curl first (the reference), then any of qitong, wget, aria2c")
    parser.add_argument("--limit-mib-per-s", type=int, default=40,
                        help="nginx's limit_rate per connection for the 'limited' download")
    parser.add_argument("--only", default="",
                        help="comma-separated parts: download,limited,upload,listing,listing-large,listing-gui,"
                             "listing-slow,tree-queue,many-files,many-files-slow,startup,startup-lists")
    parser.add_argument("--out", default="", help="also write the table to this file")
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)
    table = Bench(args).run()
    print(table)
    if args.out:
        with open(args.out, "w") as f:
            f.write(table)


if __name__ == "__main__":
    main()
