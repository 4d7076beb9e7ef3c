#!/usr/bin/env python3
"""Soak of the whole station under faults.

The real station (bin/txwatch) runs on a throwaway profile with the journal, the qualified
alarms, the history, the alerts (mail to a local SMTP server of this driver's own, a webhook to
a local HTTP receiver), the metrics endpoint scraped every second by a local Prometheus, and
MQTT to a local Mosquitto. The simulator (bin/txsim) feeds it on a pty, one scenario after
another, and a schedule of faults repeats: the serial link unplugged and plugged in again (each
scenario is a simulator of its own on the same link path), the broker stopped and restarted,
the SMTP server down, the state folder's disk full (a small tmpfs), the station killed with
SIGKILL and restarted under another time zone.

At the end everything is checked from outside: the counters of /metrics, the journal and the
alert outbox read-only, the mails and posts received, the MQTT events received, Prometheus's
samples, and the station's memory, descriptors and database sizes. A table is printed; the
exit status is 1 when a check fails, 2 when the run could not be set up.

    soak_all.py --build FOLDER [--minutes M] [--rate HZ] [--keep]
"""
import argparse
import json
import os
import re
import shutil
import signal
import socket
import socketserver
import sqlite3
import struct
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import urllib.request
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

STATION_NAME = "soak"
ZONES = ["UTC", "America/New_York", "Asia/Kolkata", "Pacific/Chatham"]
# A clean segment starts with this many silent seconds so that the station has reopened the
# line (its watchdog tries every 5 s) before the first frame: then every frame sent is read.
WARM_UP_S = 7
# Extra silence while the station starts again.
RESTART_S = 12
# The alarm that each scenario raises.
SCENARIO_ALARMS = {"overheat": "temperature", "high-vswr": "reflected", "unlock": "unlock", "off-air": "off_air"}


def log(msg):
    print(f"[{time.strftime('%H:%M:%S')}] {msg}", flush=True)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


# --- SMTP server: enough of RFC 5321 for the station's client; the mails kept whole. ---------

class SmtpHandler(socketserver.StreamRequestHandler):
    def handle(self):
        w = lambda line: self.wfile.write((line + "\r\n").encode())
        w("220 localhost soak SMTP")
        data_mode, lines = False, []
        while True:
            raw = self.rfile.readline()
            if not raw:
                return
            line = raw.decode("utf-8", "replace").rstrip("\r\n")
            if data_mode:
                if line == ".":
                    data_mode = False
                    self.server.sink.add_mail("\n".join(lines))
                    lines = []
                    w("250 2.0.0 queued")
                else:
                    lines.append(line[1:] if line.startswith("..") else line)
                continue
            verb = line[:4].upper()
            if verb == "EHLO":
                w("250-localhost")
                w("250 8BITMIME")
            elif verb == "HELO":
                w("250 localhost")
            elif verb in ("MAIL", "RCPT", "RSET", "NOOP"):
                w("250 2.1.0 ok")
            elif verb == "DATA":
                data_mode = True
                w("354 go ahead")
            elif verb == "QUIT":
                w("221 bye")
                return
            else:
                w("502 5.5.2 not implemented")


class ThreadedTcp(socketserver.ThreadingTCPServer):
    allow_reuse_address = True
    daemon_threads = True


class Sink:
    """What the receivers got: mails, posts and MQTT events."""

    def __init__(self):
        self.lock = threading.Lock()
        self.mails = []
        self.posts = []
        self.mqtt = []

    def add_mail(self, text):
        with self.lock:
            self.mails.append(text)

    def add_post(self, body):
        with self.lock:
            self.posts.append(body)

    def add_mqtt(self, payload):
        with self.lock:
            self.mqtt.append(payload)


class SmtpServer:
    def __init__(self, port, sink):
        self.port, self.sink, self.server = port, sink, None

    def start(self):
        self.server = ThreadedTcp(("127.0.0.1", self.port), SmtpHandler)
        self.server.sink = self.sink
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def stop(self):
        if self.server:
            self.server.shutdown()
            self.server.server_close()
            self.server = None


def start_webhook(port, sink):
    class Hook(BaseHTTPRequestHandler):
        def do_POST(self):
            body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
            sink.add_post(body.decode("utf-8", "replace"))
            self.send_response(200)
            self.send_header("Content-Length", "0")
            self.end_headers()

        def log_message(self, *a):
            pass

    server = ThreadingHTTPServer(("127.0.0.1", port), Hook)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


# --- MQTT subscriber: MQTT 3.1.1, a persistent session, QoS 1, reconnecting. ------------------

def mqtt_str(s):
    b = s.encode()
    return struct.pack("!H", len(b)) + b


def mqtt_packet(kind, body):
    n, length = len(body), b""
    while True:
        byte = n % 128
        n //= 128
        length += bytes([byte | (0x80 if n else 0)])
        if not n:
            break
    return bytes([kind]) + length + body


class MqttSubscriber(threading.Thread):
    def __init__(self, port, topic, sink):
        super().__init__(daemon=True)
        self.port, self.topic, self.sink = port, topic, sink
        self.stopping = False

    def run(self):
        while not self.stopping:
            try:
                self.session()
            except OSError:
                pass
            time.sleep(0.3)

    def read_exact(self, s, n):
        buf = b""
        while len(buf) < n:
            chunk = s.recv(n - len(buf))
            if not chunk:
                raise OSError("closed")
            buf += chunk
        return buf

    def session(self):
        with socket.create_connection(("127.0.0.1", self.port), timeout=2) as s:
            # CONNECT: protocol level 4, clean session off, keep-alive 30 s.
            s.sendall(mqtt_packet(0x10, mqtt_str("MQTT") + bytes([4, 0x00]) + struct.pack("!H", 30)
                                  + mqtt_str("soakall-subscriber")))
            s.sendall(mqtt_packet(0x82, struct.pack("!H", 1) + mqtt_str(self.topic) + bytes([1])))
            s.settimeout(1.0)
            while not self.stopping:
                try:
                    head = self.read_exact(s, 1)[0]
                except socket.timeout:
                    s.sendall(b"\xc0\x00")  # PINGREQ
                    continue
                mult, n = 1, 0
                while True:
                    b = self.read_exact(s, 1)[0]
                    n += (b & 0x7F) * mult
                    mult *= 128
                    if not b & 0x80:
                        break
                body = self.read_exact(s, n) if n else b""
                if head >> 4 == 3:
                    qos = (head >> 1) & 3
                    tlen = struct.unpack("!H", body[:2])[0]
                    pos = 2 + tlen
                    if qos:
                        pid = body[pos:pos + 2]
                        pos += 2
                    self.sink.add_mqtt(body[pos:].decode("utf-8", "replace"))
                    if qos:
                        s.sendall(mqtt_packet(0x40, pid))


# --- the station and the simulator -----------------------------------------------------------

def write_settings(path, values):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        for group, pairs in values.items():
            f.write(f"[{group}]\n")
            for k, v in pairs.items():
                f.write(f"{k}={v}\n")
            f.write("\n")


def proc_sample(pid):
    rss = 0
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    rss = int(line.split()[1])
        fds = os.listdir(f"/proc/{pid}/fd")
        targets = []
        for fd in fds:
            try:
                targets.append(os.readlink(f"/proc/{pid}/fd/{fd}"))
            except OSError:
                pass
        beside = [t for t in targets if not t.startswith("/dev/pts/") and "/LCK.." not in t]
        return rss, len(targets), len(beside)
    except OSError:
        return -1, -1, -1


class Soak:
    def __init__(self, a):
        self.a = a
        self.bin = os.path.join(a.build, "bin")
        self.run_dir = tempfile.mkdtemp(prefix="soak-all-", dir=a.build)
        self.profile = self.run_dir + "/profile"
        self.state = self.profile + "/state/Vesk"
        self.link = self.run_dir + "/ttyTX"
        os.makedirs(self.state)
        self.sink = Sink()
        self.ports = {k: free_port() for k in ("smtp", "hook", "mqtt", "export", "prom")}
        self.children = []
        self.station = None
        self.starts = 0
        self.kills = 0
        self.zone_index = 0
        self.sent_clean = self.decoded_clean = self.dropped_clean = 0
        self.sent_other = self.decoded_other = 0
        self.decoded_before = 0  # decoded frames of the station's earlier lives
        self.dropped_before = 0
        self.scenario_runs = {}
        self.down_windows = []  # (from, to) Unix times the station was not there to scrape
        self.samples = {}
        self.tmpfs = False
        self.failures = []
        self.faults = {"link unplugged": 0, "broker stopped": 0, "SMTP down": 0, "disk full": 0,
                       "SIGKILL + new time zone": 0}

    # -- servers --
    def start_servers(self):
        self.smtp = SmtpServer(self.ports["smtp"], self.sink)
        self.smtp.start()
        self.hook = start_webhook(self.ports["hook"], self.sink)
        with open(self.run_dir + "/mosquitto.conf", "w") as f:
            f.write(f"listener {self.ports['mqtt']} 127.0.0.1\nallow_anonymous true\n"
                    f"persistence true\npersistence_location {self.run_dir}/\n")
        self.start_broker()
        self.subscriber = MqttSubscriber(self.ports["mqtt"], f"txwatch/{STATION_NAME}/events", self.sink)
        self.subscriber.start()
        with open(self.run_dir + "/prometheus.yml", "w") as f:
            f.write("global:\n  scrape_interval: 1s\n  scrape_timeout: 900ms\nscrape_configs:\n"
                    f"  - job_name: txwatch\n    static_configs:\n"
                    f"      - targets: ['127.0.0.1:{self.ports['export']}']\n")
        self.prom = self.spawn(["prometheus", f"--config.file={self.run_dir}/prometheus.yml",
                                f"--storage.tsdb.path={self.run_dir}/prometheus",
                                f"--web.listen-address=127.0.0.1:{self.ports['prom']}"],
                               log_name="prometheus.log")

    def spawn(self, argv, log_name=None, env=None, stdout=None):
        out = open(os.path.join(self.run_dir, log_name), "ab") if log_name else stdout
        p = subprocess.Popen(argv, stdout=out, stderr=subprocess.STDOUT if log_name else None, env=env)
        self.children.append(p)
        return p

    def start_broker(self):
        self.broker = self.spawn(["mosquitto", "-c", self.run_dir + "/mosquitto.conf"], log_name="mosquitto.log")
        self.wait_port(self.ports["mqtt"])

    def wait_port(self, port, seconds=20):
        end = time.time() + seconds
        while time.time() < end:
            try:
                socket.create_connection(("127.0.0.1", port), timeout=0.5).close()
                return True
            except OSError:
                time.sleep(0.1)
        return False

    def mount_state(self):
        # A small disk of its own for the state folder, so that it can be filled.
        r = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=96m", "tmpfs", self.state],
                           capture_output=True)
        self.tmpfs = r.returncode == 0

    # -- the station --
    def settings(self):
        write_settings(self.profile + "/config/Vesk/Vesk.conf", {
            "Setting": {"CommON": 1, "Comm%20Port": 1},
            "Ports": {"1": self.link},
            "Alarms": {"temperature/delay_on": 1, "temperature/delay_off": 2,
                       "reflected/delay_on": 1, "reflected/delay_off": 2,
                       "unlock/delay_on": 1, "unlock/delay_off": 2,
                       "off_air/delay_on": 1, "off_air/delay_off": 2},
            "Alerts": {"SmtpUrl": f"smtp://127.0.0.1:{self.ports['smtp']}",
                       "MailFrom": "station@localhost", "MailTo": "oncall@localhost",
                       "MailMinSeverity": "warning", "RepeatMinutes": 0, "DigestLimit": 1000,
                       "WebhookUrl": f"http://127.0.0.1:{self.ports['hook']}/hook",
                       "WebhookMinSeverity": "warning", "Notify": 0, "StationName": STATION_NAME},
            "Export": {"Listen": f"127.0.0.1:{self.ports['export']}",
                       "MqttUrl": f"mqtt://127.0.0.1:{self.ports['mqtt']}",
                       "StationName": STATION_NAME},
        })

    def start_station(self):
        env = dict(os.environ, XDG_CONFIG_HOME=self.profile + "/config", XDG_STATE_HOME=self.profile + "/state",
                   QT_QPA_PLATFORM="offscreen", TZ=ZONES[self.zone_index % len(ZONES)])
        self.station = self.spawn([self.bin + "/txwatch"], log_name="txwatch.log", env=env)
        self.starts += 1
        if not self.wait_port(self.ports["export"], 60):
            raise RuntimeError("the station's endpoint did not come up")

    def metrics(self):
        try:
            with urllib.request.urlopen(f"http://127.0.0.1:{self.ports['export']}/metrics", timeout=5) as r:
                text = r.read().decode()
        except OSError:
            return None
        values = {}
        for line in text.splitlines():
            m = re.match(r"^(txwatch_frames_decoded_total|txwatch_lines_dropped_total)(\{[^}]*\})? (\S+)", line)
            if m:
                values[m.group(1)] = float(m.group(3))
        return values

    def counters(self):
        m = self.metrics() or {}
        return int(m.get("txwatch_frames_decoded_total", -1)), int(m.get("txwatch_lines_dropped_total", -1))

    def kill_station(self):
        decoded, dropped = self.counters()
        self.decoded_before += max(decoded, 0)
        self.dropped_before += max(dropped, 0)
        t0 = time.time()
        self.station.send_signal(signal.SIGKILL)
        self.station.wait()
        self.kills += 1
        self.zone_index += 1
        self.start_station()
        self.down_windows.append((t0, time.time() + 3))
        self.faults["SIGKILL + new time zone"] += 1

    def station_holds_line(self):
        try:
            target = os.path.realpath(self.link)
            return any(os.readlink(f"/proc/{self.station.pid}/fd/{fd}") == target
                       for fd in os.listdir(f"/proc/{self.station.pid}/fd"))
        except OSError:
            return False

    def segment(self, scenario, seconds, during=None, restart=None):
        """One simulator on the link for `seconds`; `during` runs a fault while it sends.
        `restart` (re)starts the station while a clean segment's simulator is still silent:
        a station opens its port at start only when the device is there."""
        clean = scenario == "clean"
        frames = max(1, int(seconds * self.a.rate))
        argv = [self.bin + "/txsim", "serial", "--link", self.link, "--rate", str(self.a.rate),
                "--frames", str(frames)]
        warm_up = WARM_UP_S + (RESTART_S if restart else 0)
        argv += (["--scenario", "dropout", "--dropout-after", "0", "--dropout-for", str(warm_up)]
                 if clean else ["--scenario", scenario])
        sim = subprocess.Popen(argv, stdout=subprocess.PIPE, text=True)
        self.children.append(sim)
        first = sim.stdout.readline()
        if not first.startswith("ready "):
            raise RuntimeError(f"the simulator did not start: {first.strip()}")
        if restart:
            restart()
            before = dropped0 = 0
        else:
            before, dropped0 = self.counters()
        if clean and not self.wait_for(self.station_holds_line, warm_up - 1):
            raise RuntimeError("the station did not open the line in the simulator's silence")
        if during:
            during()
        out, _ = sim.communicate(timeout=seconds + warm_up + 120)
        m = re.search(r"^end frames=(\d+)", out, re.M)
        sent = int(m.group(1)) if m else 0
        # The last frames are read and counted before the line goes.
        time.sleep(1.0)
        after, dropped_after = self.counters()
        decoded = after - before
        if clean:
            self.sent_clean += sent
            self.decoded_clean += decoded
            self.dropped_clean += dropped_after - dropped0
        else:
            self.sent_other += sent
            self.decoded_other += decoded
        self.faults["link unplugged"] += 1
        self.scenario_runs[scenario] = self.scenario_runs.get(scenario, 0) + 1
        log(f"segment {scenario}: sent {sent}, decoded {decoded}")

    @staticmethod
    def wait_for(condition, seconds):
        end = time.time() + seconds
        while time.time() < end:
            if condition():
                return True
            time.sleep(0.1)
        return condition()

    def fault_broker(self, hold):
        def go():
            self.broker.send_signal(signal.SIGTERM)
            self.broker.wait()
            time.sleep(hold)
            self.start_broker()
            self.faults["broker stopped"] += 1
        return go

    def fault_smtp(self, hold):
        def go():
            self.smtp.stop()
            time.sleep(hold)
            self.smtp.start()
            self.faults["SMTP down"] += 1
        return go

    def fault_disk(self, hold):
        def go():
            if not self.tmpfs:
                return
            filler = self.state + "/filler"
            subprocess.run(["dd", "if=/dev/zero", f"of={filler}", "bs=1M", "count=200"],
                           capture_output=True)
            time.sleep(hold)
            os.unlink(filler)
            self.faults["disk full"] += 1
        return go

    def sample(self, name):
        rss, fds, beside = proc_sample(self.station.pid)
        sizes = {}
        for db in ("journal.db", "history.db"):
            total = 0
            for suffix in ("", "-wal"):
                try:
                    total += os.path.getsize(f"{self.state}/{db}{suffix}")
                except OSError:
                    pass
            sizes[db] = total
        self.samples[name] = (rss, fds, beside, sizes["journal.db"], sizes["history.db"])

    # -- the run --
    def run(self):
        self.mount_state()
        self.start_servers()
        self.settings()
        if not self.wait_port(self.ports["prom"], 60):
            raise RuntimeError("prometheus did not come up")
        self.station = None
        t_start = time.time()
        total = self.a.minutes * 60
        # The schedule's pace: a fault lasts `hold` seconds (a minute in a long run).
        hold = min(60, max(8, total / 12))
        seg = hold + 4
        cycle = 0
        while True:
            cycle += 1
            log(f"cycle {cycle}")
            self.segment("clean", seg, restart=self.start_station if cycle == 1 else None)
            if cycle == 1:
                self.sample("start")
            self.segment("clean", seg, restart=self.kill_station)
            self.segment("overheat", seg, self.fault_broker(hold))
            self.segment("high-vswr", seg, self.fault_smtp(hold))
            self.segment("unlock", seg, self.fault_disk(hold))
            self.segment("off-air", seg)
            elapsed = time.time() - t_start
            if "middle" not in self.samples and elapsed >= total / 2:
                self.sample("middle")
            if elapsed + elapsed / cycle > total:
                break
        self.segment("clean", seg)
        self.samples.setdefault("middle", self.samples["start"])
        self.drain()
        self.sample("end")
        t_end = time.time()
        return self.check(t_start, t_end)

    def outbox_pending(self):
        try:
            db = sqlite3.connect(f"file:{self.state}/journal.db?mode=ro", uri=True, timeout=5)
            n = db.execute("SELECT count(*) FROM alert_outbox WHERE delivered IS NULL AND given_up IS NULL").fetchone()[0]
            db.close()
            return n
        except sqlite3.Error:
            return -1

    def drain(self):
        # A failed alert is retried after 30 s, then 60 s: wait for the outbox to empty.
        end = time.time() + 240
        while time.time() < end and self.outbox_pending() != 0:
            time.sleep(1)
        time.sleep(3)  # the last MQTT events reach the subscriber

    # -- the checks --
    def check(self, t_start, t_end):
        rows = []

        def row(name, value, ok=True, note=""):
            rows.append((name, str(value), "ok" if ok else "FAIL", note))
            if not ok:
                self.failures.append(name)

        decoded_now, dropped_now = self.counters()
        decoded_all = self.decoded_before + decoded_now
        dropped_all = self.dropped_before + dropped_now
        row("frames sent, clean segments", self.sent_clean)
        # A read that comes a frame late joins two frames (or, on a machine that stalls the
        # station longer, more) into one over-long line, which the intake drops whole: those are
        # counted apart, never as decoded. A line holds at most the intake's 4096 characters, so
        # at most 170 frames; a frame lost without a dropped line is a fault.
        lost = self.sent_clean - self.decoded_clean
        row("frames decoded, clean segments", self.decoded_clean,
            self.sent_clean > 0 and 0 <= lost <= (4096 // 24) * self.dropped_clean,
            "every frame sent while the line was up" if lost == 0 else
            f"{lost} in {self.dropped_clean} joined lines dropped by the intake")
        row("frames sent / decoded, scenario segments", f"{self.sent_other} / {self.decoded_other}",
            0 < self.decoded_other <= self.sent_other,
            "frames before the station reopened the line are flushed by the simulator")
        row("frames decoded, all lives", decoded_all)
        row("lines dropped (two frames in one read, junk)", dropped_all)

        db = sqlite3.connect(f"file:{self.state}/journal.db?mode=ro", uri=True, timeout=10)
        events = db.execute("SELECT id, kind, subject, time_utc, text FROM events").fetchall()
        ids = [e[0] for e in events]
        kinds = {}
        for e in events:
            kinds[e[1]] = kinds.get(e[1], 0) + 1
        # An event written twice (a retried write after a full disk) has its twin's kind, subject,
        # time and text.
        twins = len(events) - len({e[1:] for e in events})
        row("journal events", len(events), len(events) > 0)
        row("journal events written twice", twins, twins == 0)
        starts = sum(n for k, n in kinds.items() if k.startswith("station.start"))
        row("journal: station starts", starts, starts == self.starts, f"{self.starts} starts made")
        for scenario, subject in SCENARIO_ALARMS.items():
            raised = sum(1 for e in events if e[1] == "alarm.raised" and e[2] == subject)
            runs = self.scenario_runs.get(scenario, 0)
            row(f"journal: {subject} raised", raised, raised >= runs > 0, f"{runs} {scenario} segments")

        outbox = db.execute("SELECT uid, channel, event_id, delivered, given_up FROM alert_outbox").fetchall()
        db.close()
        undelivered = [o for o in outbox if o[3] is None]
        row("alerts in the outbox", len(outbox), len(outbox) > 0)
        row("alerts not delivered", len(undelivered), not undelivered)
        with self.sink.lock:
            mails, posts, mqtt = list(self.sink.mails), list(self.sink.posts), list(self.sink.mqtt)
        mail_ids = [m.group(1) for m in (re.search(r"^Message-ID: <([^@>]+)@", t, re.M | re.I) for t in mails) if m]
        post_ids = []
        for p in posts:
            try:
                post_ids.append(json.loads(p)["id"])
            except (ValueError, KeyError):
                post_ids.append("?")
        want_mail = {o[0] for o in outbox if o[1] == "mail"}
        want_hook = {o[0] for o in outbox if o[1] == "webhook"}
        for name, got, want in (("mails", mail_ids, want_mail), ("webhook posts", post_ids, want_hook)):
            twice = len(got) - len(set(got))
            missing = want - set(got)
            row(f"{name} received", len(got), not missing and set(got) <= want,
                f"{len(missing)} missing" if missing else "")
            repeated = sorted({i for i in got if got.count(i) > 1})
            row(f"{name} received twice", twice, twice == 0, " ".join(repeated[:3]))

        mqtt_ids = []
        for p in mqtt:
            try:
                mqtt_ids.append(json.loads(p)["id"])
            except (ValueError, KeyError):
                pass
        missing = set(ids) - set(mqtt_ids)
        twice = len(mqtt_ids) - len(set(mqtt_ids))
        row("MQTT events received", len(mqtt_ids), not missing,
            f"{len(missing)} journal events missing: {sorted(missing)[:8]}" if missing else "")
        row("MQTT events received twice", twice, twice == 0, "QoS 1 may resend after a lost ack")

        gaps = self.prometheus_gaps(t_start, t_end)
        row("Prometheus gaps outside the kills", len(gaps), not gaps,
            ", ".join(f"{int(a - t_start)}-{int(b - t_start)} s" for a, b in gaps[:5]))

        s, m, e = self.samples["start"], self.samples["middle"], self.samples["end"]
        row("resident memory KiB (start/middle/end)", f"{s[0]} / {m[0]} / {e[0]}",
            e[0] <= m[0] * 1.25 + 8192 and e[0] > 0)
        row("descriptors beside the line (start/middle/end)", f"{s[2]} / {m[2]} / {e[2]}", e[2] <= s[2] + 2)
        row("journal.db bytes (start/middle/end)", f"{s[3]} / {m[3]} / {e[3]}")
        row("history.db bytes (start/middle/end)", f"{s[4]} / {m[4]} / {e[4]}")
        row("station still running", self.station.poll() is None, self.station.poll() is None)
        for k, n in self.faults.items():
            row(f"fault: {k}", n, n > 0 or (k == "disk full" and not self.tmpfs),
                "no tmpfs here" if k == "disk full" and not self.tmpfs else "")

        width = max(len(r[0]) for r in rows)
        vwidth = max(len(r[1]) for r in rows)
        print(f"\nsoak-all: {self.a.minutes} min at {self.a.rate} frames/s, run folder {self.run_dir}")
        print(f"{'check'.ljust(width)}  {'value'.ljust(vwidth)}  result  note")
        for r in rows:
            print(f"{r[0].ljust(width)}  {r[1].ljust(vwidth)}  {r[2].ljust(6)}  {r[3]}")
        print("result: " + ("ok" if not self.failures else "FAILED (" + "; ".join(self.failures) + ")"))
        return 0 if not self.failures else 1

    def prometheus_gaps(self, t_start, t_end):
        """Stretches of more than 3 s without a good scrape, outside the station's kills."""
        # The raw samples of `up` (a range query would fill gaps with the last sample).
        q = urllib.parse.urlencode({"query": f"up{{job=\"txwatch\"}}[{int(t_end - t_start) + 10}s]",
                                    "time": t_end})
        try:
            with urllib.request.urlopen(f"http://127.0.0.1:{self.ports['prom']}/api/v1/query?{q}", timeout=30) as r:
                raw = json.load(r)["data"]["result"][0]["values"]
        except (OSError, KeyError, IndexError, ValueError):
            return [(t_start, t_end)]
        gaps, prev = [], None
        for ts, v in raw:
            ts = float(ts)
            if ts < t_start + 5:
                prev = ts
                continue
            if prev is not None and (ts - prev > 3 or v != "1"):
                if not any(w0 - 2 <= ts and prev <= w1 + 3 for w0, w1 in self.down_windows):
                    gaps.append((prev, ts))
            prev = ts
        return gaps

    def close(self):
        self.subscriber.stopping = True if hasattr(self, "subscriber") else None
        for p in reversed(self.children):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    p.kill()
        if hasattr(self, "smtp"):
            self.smtp.stop()
        keep = self.a.keep or self.failures
        if keep:
            with self.sink.lock:
                for name, items in (("mails", self.sink.mails), ("posts", self.sink.posts), ("mqtt", self.sink.mqtt)):
                    with open(f"{self.run_dir}/{name}.txt", "w") as f:
                        f.write("\n\n=====\n".join(items))
        if self.tmpfs:
            if keep:
                shutil.copytree(self.state, self.run_dir + "/state", ignore_dangling_symlinks=True)
            subprocess.run(["umount", "-l", self.state], capture_output=True)
        if not self.a.keep and not self.failures:
            shutil.rmtree(self.run_dir, ignore_errors=True)


def main():
    p = argparse.ArgumentParser(description="Soak of the whole station under faults.")
    p.add_argument("--build", required=True, help="build folder holding bin/txwatch and bin/txsim")
    p.add_argument("--minutes", type=float, default=60)
    p.add_argument("--rate", type=float, default=80)
    p.add_argument("--keep", action="store_true", help="keep the run folder")
    a = p.parse_args()
    a.build = os.path.abspath(a.build)
    for tool in ("mosquitto", "prometheus"):
        if not shutil.which(tool):
            print(f"soak-all: {tool} is missing (scripts/bootstrap installs it)", file=sys.stderr)
            return 2
    # A stop from outside (ctest's timeout) still ends the children and unmounts the disk.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(3))
    soak = Soak(a)
    try:
        return soak.run()
    except (RuntimeError, OSError, subprocess.TimeoutExpired, sqlite3.Error) as e:
        print(f"soak-all: {e}", file=sys.stderr)
        soak.failures.append(str(e))
        return 2
    finally:
        soak.close()


if __name__ == "__main__":
    sys.exit(main())
