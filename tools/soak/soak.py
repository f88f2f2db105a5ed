#!/usr/bin/env python3
"""A long run of the real panel against the deck simulator and the local preview service.

The simulator plays a scripted set (a track change on the followed deck every step, a mix in
and out on the other deck, a pause, a seek and, every third step, a window resize) while the
panel follows a deck. Every sample interval it records the resident and proportional memory
(RSS, PSS from /proc/PID/smaps_rollup), CPU and open descriptors of the panel and its web
engine processes, and the X11 resources of the panel's clients (xrestop). At the end the
preview's performance reports are judged against what the script played: per step correct,
late, wrong id or missed. Writes samples.csv, steps.csv, summary.md and memory.png.

Run it through scripts/soak, which installs what it needs and builds the programs. As root it
runs in a private network namespace (the preview takes the panel's packaged port 8787)."""

import argparse
import datetime
import json
import os
import pathlib
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests/mixxx"))
import tracks  # noqa: E402

import adversarial  # noqa: E402

PREVIEW_URL = "http://127.0.0.1:8787"
FOLLOWED_SIZES = [(1600, 900), (1280, 800)]
PAGE_SIZE = os.sysconf("SC_PAGE_SIZE")
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
# A deck's content counts as shown this long around a report's capture time: the simulator
# acknowledges a command before it repaints.
CONTENT_TOLERANCE_MS = 1500


def now_ms():
    return int(time.time() * 1000)


def log(*parts):
    print("soak:", *parts, file=sys.stderr, flush=True)


class Process:
    """A process started in its own group and stopped by that group's id."""

    def __init__(self, args, env=None, log_path=None, stdin=subprocess.DEVNULL,
                 stdout=None):
        self.log = open(log_path, "wb") if log_path else subprocess.DEVNULL
        self.popen = subprocess.Popen(args, env=env, stdin=stdin,
                                      stdout=stdout if stdout is not None else self.log,
                                      stderr=self.log, start_new_session=True)
        self.pid = self.popen.pid

    def alive(self):
        return self.popen.poll() is None

    def stop(self, grace=10):
        try:
            os.killpg(self.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            self.popen.wait(grace)
        except subprocess.TimeoutExpired:
            pass
        # Children left behind in the group (the web engine's helpers) go too.
        try:
            os.killpg(self.pid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass
        try:
            self.popen.wait(5)
        except subprocess.TimeoutExpired:
            pass
        if self.log is not subprocess.DEVNULL:
            self.log.close()


def start_display(workdir):
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "2200x1300x24",
                             "+extension", "Composite", "-nolisten", "tcp"],
                            pass_fds=(write_fd,), stdout=subprocess.DEVNULL,
                            stderr=open(workdir / "xvfb.log", "wb"), start_new_session=True)
    os.close(write_fd)
    number = b""
    with os.fdopen(read_fd, "rb") as pipe:
        while not number.endswith(b"\n"):
            chunk = pipe.read(1)
            if not chunk:
                break
            number += chunk
    if not number.strip():
        raise RuntimeError("Xvfb did not start")
    process = Process.__new__(Process)
    process.popen, process.pid, process.log = xvfb, xvfb.pid, subprocess.DEVNULL
    return process, ":" + number.decode().strip()


# --- the deck simulator and what its decks hold ----------------------------------------------

class SimulatorLink:
    """The deck simulator's JSON-line link: every command waits for its acknowledgement.
    `_take` keeps each line the simulator prints; a user may keep some lines elsewhere."""

    def __init__(self, process):
        self.process = process
        self.lines = []
        self.arrived = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()
        if not self._wait_for("ready", 60):
            raise RuntimeError("the deck simulator did not start")

    def _take(self, line):
        self.lines.append(line)

    def _read(self):
        for raw in self.process.popen.stdout:
            with self.arrived:
                self._take(raw.decode(errors="replace").strip())
                self.arrived.notify_all()

    def _wait_for(self, line, seconds):
        deadline = time.time() + seconds
        with self.arrived:
            while line not in self.lines:
                left = deadline - time.time()
                if left <= 0 or not self.process.alive():
                    return False
                self.arrived.wait(left)
            self.lines.remove(line)
            return True

    def command(self, **fields):
        self.process.popen.stdin.write((json.dumps(fields, ensure_ascii=False) + "\n").encode())
        self.process.popen.stdin.flush()
        if not self._wait_for("ok " + fields["cmd"], 20):
            raise RuntimeError(f"the deck simulator did not acknowledge {fields['cmd']}")
        return now_ms()


class Simulator(SimulatorLink):
    """The deck simulator of the scripted set. Keeps, per deck, when each track was loaded
    (the truth reports are judged against)."""

    def __init__(self, build, display, workdir, size):
        self.loads = {1: [], 2: []}  # deck -> [(ms, track id)]
        super().__init__(
            Process([str(build / "tools/deck-simulator/deck-simulator"), "--decks", "2",
                     "--app-name", "Mixxx", "--size", f"{size[0]}x{size[1]}", "--empty"],
                    env={**os.environ, "DISPLAY": display, "QT_QPA_PLATFORM": "xcb"},
                    log_path=workdir / "simulator.log", stdin=subprocess.PIPE,
                    stdout=subprocess.PIPE))

    def load(self, deck, track, duration=240):
        at = self.command(cmd="load", deck=deck, title=track["title"], artist=track["artist"],
                          duration=duration)
        self.loads[deck].append((at, track["id"]))
        return at

    def holds(self, deck, at_ms):
        """The track ids the deck showed within the tolerance around a time."""
        shown = set()
        history = self.loads.get(deck, [])
        for index, (loaded, track_id) in enumerate(history):
            until = history[index + 1][0] if index + 1 < len(history) else float("inf")
            if loaded - CONTENT_TOLERANCE_MS <= at_ms <= until + CONTENT_TOLERANCE_MS:
                shown.add(track_id)
        return shown


# --- the preview's record of what the page received ----------------------------------------

class ReportWatcher(threading.Thread):
    """Polls the preview's performance reports (the 50 newest) and keeps each one once."""

    def __init__(self):
        super().__init__(daemon=True)
        self.reports = []
        self.seen = set()
        self.lock = threading.Lock()
        self.halt = threading.Event()

    def run(self):
        while not self.halt.is_set():
            try:
                with urllib.request.urlopen(
                        f"{PREVIEW_URL}/api/live-sidekar-performance?event=demo",
                        timeout=5) as answer:
                    body = json.load(answer)
                with self.lock:
                    for report in body.get("reports", []):
                        key = json.dumps(report, sort_keys=True)
                        if key not in self.seen:
                            self.seen.add(key)
                            self.reports.append(report)
            except (OSError, ValueError):
                pass
            self.halt.wait(1.0)

    def all(self):
        with self.lock:
            return list(self.reports)


# --- process and X11 measurements ------------------------------------------------------------

def children_by_parent():
    parents = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            parents.setdefault(int(fields[1]), []).append(int(entry))
        except (OSError, IndexError, ValueError):
            continue
    return parents


def descendants(pid):
    parents = children_by_parent()
    found, queue = [], list(parents.get(pid, []))
    while queue:
        child = queue.pop()
        found.append(child)
        queue.extend(parents.get(child, []))
    return found


def process_figures(pid):
    """RSS and PSS in kB, CPU ticks and open descriptors, or None once the process is gone."""
    try:
        memory = {}
        with open(f"/proc/{pid}/smaps_rollup") as rollup:
            for line in rollup:
                key, _, rest = line.partition(":")
                if key in ("Rss", "Pss", "Private_Clean", "Private_Dirty"):
                    memory[key] = int(rest.split()[0])
        with open(f"/proc/{pid}/stat") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        ticks = int(fields[11]) + int(fields[12])  # utime + stime
        descriptors = len(os.listdir(f"/proc/{pid}/fd"))
        return {"rss": memory.get("Rss", 0), "pss": memory.get("Pss", 0),
                "uss": memory.get("Private_Clean", 0) + memory.get("Private_Dirty", 0),
                "ticks": ticks,
                "fds": descriptors}
    except (OSError, IndexError, ValueError):
        return None


def x_resources(display):
    """Summed xrestop figures of the display's clients other than the simulator and the
    server itself; None when xrestop is missing or fails."""
    if not shutil.which("xrestop"):
        return None
    try:
        output = subprocess.run(["xrestop", "-b", "-m", "1", "-display", display],
                                capture_output=True, text=True, timeout=20).stdout
    except subprocess.TimeoutExpired:
        return None
    clients, current = [], None
    for line in output.splitlines():
        if not line.startswith("\t") and " - " in line:
            current = {"name": line.split(" - ", 1)[1]}
            clients.append(current)
        elif current is not None and ":" in line:
            key, _, value = line.strip().partition(":")
            current[key.strip()] = value.strip().lstrip("~")
    totals = {"clients": 0, "windows": 0, "pixmaps": 0, "pictures": 0, "GCs": 0,
              "pixmap bytes": 0, "total bytes": 0}
    for client in clients:
        if (client.get("res_base") in ("0", None) or "Decks" in client["name"] or
                client["name"].startswith("xrestop")):
            continue
        totals["clients"] += 1
        for key in totals:
            if key != "clients":
                try:
                    totals[key] += int(client.get(key, "0"))
                except ValueError:
                    pass
    return totals


def load_average():
    with open("/proc/loadavg") as loadavg:
        return float(loadavg.read().split()[0])


SAMPLE_COLUMNS = ["seconds", "load1", "panel_rss_mb", "panel_pss_mb", "web_rss_mb", "web_pss_mb",
                  "total_rss_mb", "total_pss_mb", "web_processes", "cpu_percent",
                  "panel_cpu_percent", "panel_fds", "web_fds", "x_clients", "x_windows",
                  "x_pixmaps", "x_pictures", "x_gcs", "x_pixmap_kb", "x_total_kb",
                  "panel_uss_mb", "web_uss_mb", "total_uss_mb"]


class Sampler(threading.Thread):
    """Samples the panel and its web engine processes (found by parent pid) every interval."""

    def __init__(self, panel_pid, display, interval, csv_path, started):
        super().__init__(daemon=True)
        self.panel_pid, self.display, self.interval = panel_pid, display, interval
        self.csv_path, self.started = csv_path, started
        self.samples = []
        self.halt = threading.Event()
        self.previous_ticks = {}
        self.previous_at = None

    def sample(self):
        at = time.time()
        panel = process_figures(self.panel_pid)
        if panel is None:
            return None
        web = {pid: figures for pid in descendants(self.panel_pid)
               if (figures := process_figures(pid)) is not None}
        ticks = {self.panel_pid: panel["ticks"], **{pid: f["ticks"] for pid, f in web.items()}}
        elapsed = at - self.previous_at if self.previous_at else None

        def cpu(pids):
            if not elapsed:
                return 0.0
            used = sum(ticks[p] - self.previous_ticks.get(p, 0) for p in pids)
            return 100.0 * used / CLOCK_TICKS / elapsed

        row = {
            "seconds": round(at - self.started, 1),
            "load1": load_average(),
            "panel_rss_mb": panel["rss"] / 1024, "panel_pss_mb": panel["pss"] / 1024,
            "web_rss_mb": sum(f["rss"] for f in web.values()) / 1024,
            "web_pss_mb": sum(f["pss"] for f in web.values()) / 1024,
            "web_processes": len(web),
            "cpu_percent": cpu(ticks.keys()),
            "panel_cpu_percent": cpu([self.panel_pid]),
            "panel_fds": panel["fds"], "web_fds": sum(f["fds"] for f in web.values()),
        }
        # What only these processes hold (USS): unlike PSS, it does not drop when other
        # programs on the machine map the same libraries.
        row["panel_uss_mb"] = panel["uss"] / 1024
        row["web_uss_mb"] = sum(f["uss"] for f in web.values()) / 1024
        row["total_uss_mb"] = row["panel_uss_mb"] + row["web_uss_mb"]
        row["total_rss_mb"] = row["panel_rss_mb"] + row["web_rss_mb"]
        row["total_pss_mb"] = row["panel_pss_mb"] + row["web_pss_mb"]
        xres = x_resources(self.display) or {}
        row.update({"x_clients": xres.get("clients", ""), "x_windows": xres.get("windows", ""),
                    "x_pixmaps": xres.get("pixmaps", ""), "x_pictures": xres.get("pictures", ""),
                    "x_gcs": xres.get("GCs", ""),
                    "x_pixmap_kb": xres.get("pixmap bytes", 0) // 1024 if xres else "",
                    "x_total_kb": xres.get("total bytes", 0) // 1024 if xres else ""})
        self.previous_ticks, self.previous_at = ticks, at
        return row

    def run(self):
        with open(self.csv_path, "w") as csv:
            csv.write(",".join(SAMPLE_COLUMNS) + "\n")
            next_at = time.time()
            while not self.halt.is_set():
                row = self.sample()
                if row is not None:
                    self.samples.append(row)
                    csv.write(",".join(_cell(row[c]) for c in SAMPLE_COLUMNS) + "\n")
                    csv.flush()
                next_at += self.interval
                self.halt.wait(max(0.0, next_at - time.time()))


def _cell(value):
    return f"{value:.1f}" if isinstance(value, float) else str(value)


# --- the scripted set ------------------------------------------------------------------------

def set_tracks():
    """The tracks the set plays, in turn, and the catalog around them (with the distractors
    of the Mixxx suite and 2,000 fillers)."""
    played = [{"id": t["id"], "title": t["title"], "artist": t["artist"]}
              for t in tracks.DECK_TRACKS + tracks.LIBRARY_ONLY]
    return played, tracks.catalog() + fillers()


def fillers():
    words = ["Nuit", "Soleil", "Rivière", "Écho", "Lumière", "Danse", "Horizon", "Velours",
             "Orage", "Sirène", "Minuit", "Azur"]
    return [{"id": f"soak-{i}", "title": f"{words[i % 12]} {words[(i // 12) % 12]}",
             "artist": f"Artiste {i}"} for i in range(2000)]


class SetScript:
    """Each step (default 20 s) of the followed deck F and the other deck O:
    0 s   (every third step first resizes the window) F loads the next track and plays;
    1 s   O pauses (the mix into F ends);
    5 s   F seeks;
    9 s   F pauses, 13 s F plays again;
    14 s  O loads another track, 15 s O plays (the mix out of F starts);
    step end − 1 s: F pauses."""

    def __init__(self, simulator, followed, step_seconds, played):
        self.simulator, self.followed, self.step = simulator, followed, step_seconds
        self.other = 2 if followed == 1 else 1
        self.played = played
        self.steps = []  # what F played: {"index", "track", "playAt", "endAt", "pauses", ...}

    def run_step(self, index, halt):
        start = time.time()

        def at(offset):
            halt.wait(max(0.0, start + offset * self.step / 20 - time.time()))
            return not halt.is_set()

        sim, f, o = self.simulator, self.followed, self.other
        resized = None
        if index % 3 == 2:
            resized = FOLLOWED_SIZES[(index // 3 + 1) % len(FOLLOWED_SIZES)]
            sim.command(cmd="resize", width=resized[0], height=resized[1])
        track = self.played[index % len(self.played)]
        sim.load(f, track, duration=240)
        play_at = sim.command(cmd="play", deck=f)
        step = {"index": index, "track": track["id"], "playAt": play_at, "resize": resized,
                "pauseAt": None, "resumeAt": None}
        self.steps.append(step)
        if not at(1):
            return step
        sim.command(cmd="pause", deck=o)
        if not at(5):
            return step
        sim.command(cmd="seek", deck=f, position=30 + (index * 17) % 150)
        if not at(9):
            return step
        step["pauseAt"] = sim.command(cmd="pause", deck=f)
        if not at(13):
            return step
        step["resumeAt"] = sim.command(cmd="play", deck=f)
        if not at(14):
            return step
        other_track = self.played[(index + 4) % len(self.played)]
        sim.load(o, other_track, duration=240)
        if not at(15):
            return step
        sim.command(cmd="play", deck=o)
        if not at(19):
            return step
        sim.command(cmd="pause", deck=f)
        at(20)
        return step


# --- judging ---------------------------------------------------------------------------------

def judge(steps, reports, simulator, followed, late_seconds, ended_at):
    """Per step: correct (the played id as "playing" within late_seconds of play), late (later
    in the step), missed (never in the step) or wrong id (a report in the step named a track
    that its deck did not show). Also whether the pause in the step was published."""
    rows, wrong_reports = [], []
    for report in reports:
        track_id, deck = report.get("trackId"), report.get("deck")
        if not track_id:
            continue
        seen_at = report.get("observedAt") or report.get("receivedAt")
        decks = [deck] if deck in simulator.loads else list(simulator.loads)
        if not any(track_id in simulator.holds(d, seen_at) for d in decks):
            wrong_reports.append(report)
    for index, step in enumerate(steps):
        end = steps[index + 1]["playAt"] if index + 1 < len(steps) else ended_at
        within = [r for r in reports if step["playAt"] <= r["receivedAt"] < end]
        first = next((r for r in within if r.get("status") == "playing" and
                      r.get("deck") == followed and r.get("trackId") == step["track"]), None)
        latency = (first["receivedAt"] - step["playAt"]) / 1000 if first else None
        wrong = [r for r in wrong_reports if step["playAt"] <= r["receivedAt"] < end]
        paused_seen = None
        if step["pauseAt"] and step["resumeAt"]:
            paused_seen = any(r.get("status") == "paused" and r.get("deck") == followed and
                              step["pauseAt"] <= r["receivedAt"] <= step["resumeAt"] + 2000
                              for r in within)
        if wrong:
            outcome = "wrong id"
        elif latency is None:
            outcome = "missed"
        elif latency <= late_seconds:
            outcome = "correct"
        else:
            outcome = "late"
        rows.append({"step": step["index"], "track": step["track"], "resize": step["resize"],
                     "outcome": outcome, "latency": latency, "pausedSeen": paused_seen,
                     "wrong": sorted({f"{r['trackId']}@{r.get('deck')}" for r in wrong})})
    return rows, wrong_reports


# --- outputs ---------------------------------------------------------------------------------

def write_steps(path, rows):
    with open(path, "w") as out:
        out.write("step,track,resize,outcome,latency_s,paused_seen,wrong\n")
        for row in rows:
            resize = f"{row['resize'][0]}x{row['resize'][1]}" if row["resize"] else ""
            latency = f"{row['latency']:.2f}" if row["latency"] is not None else ""
            paused = "" if row["pausedSeen"] is None else str(row["pausedSeen"]).lower()
            out.write(f"{row['step']},{row['track']},{resize},{row['outcome']},{latency},"
                      f"{paused},{' '.join(row['wrong'])}\n")


def trend(samples, key, after_seconds):
    """Figures of one column after the warm-up: first, last, min, max, spread (max − min over
    the mean, %) and the least-squares slope in MB per minute."""
    kept = [(s["seconds"], s[key]) for s in samples if s["seconds"] >= after_seconds]
    if len(kept) < 2:
        return None
    xs, ys = [x / 60 for x, _ in kept], [y for _, y in kept]
    mean_x, mean_y = statistics.fmean(xs), statistics.fmean(ys)
    denominator = sum((x - mean_x) ** 2 for x in xs)
    slope = sum((x - mean_x) * (y - mean_y) for x, y in zip(xs, ys)) / denominator
    return {"first": ys[0], "last": ys[-1], "min": min(ys), "max": max(ys), "mean": mean_y,
            "spread": 100 * (max(ys) - min(ys)) / mean_y if mean_y else 0, "slope": slope}


# Descriptors the panel and its web engine may gain after the warm-up (a page load or a new
# connection); a leak of one per tick passes this within a minute.
DESCRIPTOR_GROWTH_ALLOWED = 20


def descriptor_growth(samples, after_seconds):
    """The largest rise of the panel's or the web engine's open descriptors over their
    level at the end of the warm-up."""
    kept = [s for s in samples if s["seconds"] >= after_seconds]
    if not kept:
        return 0
    return max(max(s[key] for s in kept) - kept[0][key] for key in ("panel_fds", "web_fds"))


def counts(rows):
    result = {name: 0 for name in ("correct", "late", "wrong id", "missed")}
    for row in rows:
        result[row["outcome"]] += 1
    return result


def summary_text(args, samples, rows, wrong_reports, started_load, ended_load, panel_alive,
                 duration):
    # A short run keeps its last three quarters.
    warm = min(args.warmup_minutes * 60, duration / 4)
    lines = [f"# Soak run {args.label}".rstrip(), "",
             f"{duration / 60:.1f} minutes, a sample every {args.interval:g} s, a track change "
             f"every {args.step:g} s, following deck {args.follow}; panel "
             f"{'alive' if panel_alive else 'ENDED'} at the end. Load average (1 min): "
             f"{started_load:.2f} at the start, {ended_load:.2f} at the end, mean "
             f"{statistics.fmean(s['load1'] for s in samples) if samples else 0:.2f} "
             f"over the samples ({os.cpu_count()} cores, shared).", ""]
    lines += [f"| Memory after the first {warm / 60:.1f} min | first | last | min | max | spread "
              "| slope |",
              "|---|---|---|---|---|---|---|"]
    for key, name in (("total_pss_mb", "panel + web engine PSS"),
                      ("total_rss_mb", "panel + web engine RSS"),
                      ("total_uss_mb", "panel + web engine USS (private)"),
                      ("panel_pss_mb", "panel PSS"), ("web_pss_mb", "web engine PSS")):
        figures = trend(samples, key, warm)
        if figures:
            lines.append(f"| {name} | {figures['first']:.0f} MB | {figures['last']:.0f} MB | "
                         f"{figures['min']:.0f} MB | {figures['max']:.0f} MB | "
                         f"{figures['spread']:.1f} % | {figures['slope']:+.2f} MB/min |")
    lines.append("")
    if samples:
        after = [s for s in samples if s["seconds"] >= warm] or samples
        cpu = [s["cpu_percent"] for s in after[1:]] or [0]
        lines.append(f"CPU (panel + web engine) after warm-up: mean {statistics.fmean(cpu):.0f} % "
                     f"of one core, max {max(cpu):.0f} %; panel descriptors "
                     f"{min(s['panel_fds'] for s in after)}–{max(s['panel_fds'] for s in after)}, "
                     f"web engine descriptors {min(s['web_fds'] for s in after)}–"
                     f"{max(s['web_fds'] for s in after)} over "
                     f"{min(s['web_processes'] for s in after)}–"
                     f"{max(s['web_processes'] for s in after)} processes.")
        xs = [s for s in after if s["x_windows"] != ""]
        if xs:
            lines.append(f"X11 resources of the panel's clients: windows "
                         f"{min(s['x_windows'] for s in xs)}–{max(s['x_windows'] for s in xs)}, "
                         f"pixmaps {min(s['x_pixmaps'] for s in xs)}–"
                         f"{max(s['x_pixmaps'] for s in xs)}, total "
                         f"{min(s['x_total_kb'] for s in xs)}–{max(s['x_total_kb'] for s in xs)} kB.")
        lines.append("")
    total = counts(rows)
    latencies = [r["latency"] for r in rows if r["latency"] is not None]
    lines += [f"| Steps | correct (≤ {args.late:g} s) | late | wrong id | missed |",
              "|---|---|---|---|---|",
              f"| {len(rows)} | {total['correct']} | {total['late']} | {total['wrong id']} | "
              f"{total['missed']} |", ""]
    if latencies:
        ordered = sorted(latencies)
        lines.append(f"Play → right id as \"playing\": median {statistics.median(ordered):.1f} s, "
                     f"90th percentile {ordered[int(0.9 * (len(ordered) - 1))]:.1f} s, max "
                     f"{ordered[-1]:.1f} s. Pauses published as \"paused\": "
                     f"{sum(1 for r in rows if r['pausedSeen'])} of "
                     f"{sum(1 for r in rows if r['pausedSeen'] is not None)}. Reports naming a "
                     f"track its deck did not show: {len(wrong_reports)}.")
    resized = [r for r in rows if r["resize"]]
    if resized:
        lines.append(f"Steps that began with a resize: {len(resized)} "
                     f"({', '.join(f'{k} {v}' for k, v in counts(resized).items() if v)}).")
    return "\n".join(lines) + "\n"


def plot(samples_csv, png, title):
    script = f"""
set datafile separator ','
set terminal pngcairo size 1100,900 font 'DejaVu Sans,10'
set output '{png}'
set multiplot layout 3,1 title '{title}'
set key outside right
set grid
set ylabel 'MB'
set xlabel ''
plot '{samples_csv}' using ($1/60):8 skip 1 with lines lw 2 title 'PSS panel + web engine', \\
     '' using ($1/60):7 skip 1 with lines title 'RSS panel + web engine', \\
     '' using ($1/60):23 skip 1 with lines title 'private (USS) panel + web engine', \\
     '' using ($1/60):4 skip 1 with lines title 'PSS panel', \\
     '' using ($1/60):6 skip 1 with lines title 'PSS web engine'
set ylabel '% of one core'
set y2label 'load (1 min)'
set y2tics
plot '{samples_csv}' using ($1/60):10 skip 1 with lines title 'CPU panel + web engine', \\
     '' using ($1/60):2 skip 1 axes x1y2 with lines title 'load (1 min)'
unset y2tics
unset y2label
set ylabel 'open descriptors'
set yrange [0:*]
set xlabel 'minutes'
plot '{samples_csv}' using ($1/60):12 skip 1 with lines title 'panel', \\
     '' using ($1/60):13 skip 1 with lines title 'web engine'
unset multiplot
"""
    result = subprocess.run(["gnuplot"], input=script, text=True, capture_output=True)
    if result.returncode != 0:
        log("gnuplot:", result.stderr.strip())
    return result.returncode == 0


# --- main ------------------------------------------------------------------------------------

def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", type=pathlib.Path, required=True)
    parser.add_argument("--minutes", type=float, default=30)
    parser.add_argument("--interval", type=float, default=10, help="seconds between samples")
    parser.add_argument("--step", type=float, default=20, help="seconds between track changes")
    parser.add_argument("--follow", type=int, choices=(1, 2), default=1)
    parser.add_argument("--late", type=float, default=6,
                        help="seconds after play past which the right id counts as late")
    parser.add_argument("--warmup-minutes", type=float, default=5)
    parser.add_argument("--out", type=pathlib.Path, help="folder for the results")
    parser.add_argument("--label", default="")
    parser.add_argument("--no-plot", action="store_true")
    parser.add_argument("--check", action="store_true",
                        help="exit 1 unless no step had a wrong id or was missed, open "
                             "descriptors stayed level after the warm-up and the panel ran to "
                             "the end")
    parser.add_argument("--adversarial", action="store_true",
                        help="a seeded random DJ on a catalog built to mislead, the panel "
                             "following the deck that plays; every \"playing\" report is judged "
                             "(with --check: exit 1 on any wrong report)")
    parser.add_argument("--seed", type=int, default=28, help="the random DJ's seed")
    parser.add_argument("--in-namespace", action="store_true", help=argparse.SUPPRESS)
    return parser.parse_args()


def reexec_in_namespace(args):
    """As root, the run goes on in a network namespace of its own, where port 8787 is free."""
    if args.in_namespace or os.geteuid() != 0 or not shutil.which("unshare"):
        return
    probe = subprocess.run(["unshare", "--net", "--mount", "true"], capture_output=True)
    if probe.returncode != 0:
        log("no network namespace here; the preview needs port 8787 free")
        return
    command = [sys.executable, str(pathlib.Path(__file__).resolve()), *sys.argv[1:],
               "--in-namespace"]
    # A private socket folder too, so that the display chosen here never replaces another
    # server's socket file.
    os.execvp("unshare", ["unshare", "--net", "--mount", "--", "sh", "-c",
                          'ip link set lo up && mount -t tmpfs tmpfs /tmp/.X11-unix && '
                          'exec "$@"', "sh", *command])


def stop_on_signal(number, _frame):
    raise SystemExit(128 + number)  # the finally blocks stop what was started


def main():
    args = parse_arguments()
    reexec_in_namespace(args)
    signal.signal(signal.SIGTERM, stop_on_signal)
    signal.signal(signal.SIGINT, stop_on_signal)
    build = args.build.resolve()
    stamp = datetime.datetime.now(datetime.timezone.utc).strftime("%Y%m%d-%H%M%S")
    out = (args.out or pathlib.Path(tempfile.gettempdir()) / f"zix-soak-{stamp}").resolve()
    out.mkdir(parents=True, exist_ok=True)
    workdir = pathlib.Path(tempfile.mkdtemp(prefix="zix-soak-work-"))
    played, catalog = set_tracks()
    if args.adversarial:
        catalog = adversarial.catalog(fillers())
    (workdir / "catalog.json").write_text(json.dumps(catalog, ensure_ascii=False))

    started_load = load_average()
    processes, watcher, sampler = [], ReportWatcher(), None
    panel = None
    halt = threading.Event()
    script = None
    started = time.time()
    try:
        display_process, display = start_display(workdir)
        processes.append(display_process)
        preview = Process([str(build / "tools/sidekar-preview/sidekar-preview"), "--port", "8787",
                           "--catalog", str(workdir / "catalog.json"), "--quiet"],
                          log_path=workdir / "preview.log")
        processes.append(preview)
        time.sleep(0.5)
        if not preview.alive():
            raise RuntimeError("the preview did not start (port 8787 taken?)")
        watcher.start()
        simulator = Simulator(build, display, workdir, FOLLOWED_SIZES[0])
        processes.append(simulator.process)
        if args.adversarial:
            script = adversarial.RandomDJ(simulator, args.seed)
        else:
            script = SetScript(simulator, args.follow, args.step, played)
            # The other deck starts with a track, playing: the first step mixes out of it.
            simulator.load(script.other, played[-1])
            simulator.command(cmd="play", deck=script.other)
        config_home = workdir / "config"
        config_home.mkdir()
        follow = "playing" if args.adversarial else str(args.follow)
        panel = Process([str(build / "bin/zix-sidekare"), "--software", "mixxx", "--decks", "2",
                         "--follow", follow],
                        env={**os.environ, "DISPLAY": display, "QT_QPA_PLATFORM": "xcb",
                             "XDG_CONFIG_HOME": str(config_home), "OMP_THREAD_LIMIT": "1"},
                        log_path=out / "panel.log")
        processes.append(panel)
        started = time.time()
        # The set begins once the page publishes the panel's first status.
        deadline = time.time() + 90
        while time.time() < deadline and panel.alive() and not watcher.all():
            time.sleep(0.5)
        sampler = Sampler(panel.pid, display, args.interval, out / "samples.csv", started)
        sampler.start()
        log(f"running {args.minutes:g} min on {display}; results in {out}")
        if args.adversarial:
            script.run(started + args.minutes * 60, halt, panel.alive)
        index = 0
        while (not args.adversarial and time.time() - started < args.minutes * 60 and
               panel.alive()):
            script.run_step(index, halt)
            index += 1
    finally:
        halt.set()
        ended_at = now_ms()
        panel_alive = bool(panel and panel.alive())
        if sampler:
            sampler.halt.set()
            sampler.join(30)
        time.sleep(2)  # the last reports reach the preview
        watcher.halt.set()
        reports = watcher.all()
        for process in reversed(processes):
            process.stop()
        shutil.rmtree(workdir, ignore_errors=True)

    duration = time.time() - started
    if script is None or sampler is None:
        log("the set never started")
        return 1
    if args.adversarial:
        return adversarial_outcome(args, out, script, reports, started, started_load,
                                   panel_alive, duration)
    rows, wrong_reports = judge(script.steps, reports, script.simulator, args.follow, args.late,
                                ended_at)
    write_steps(out / "steps.csv", rows)
    (out / "reports.json").write_text(json.dumps(reports, ensure_ascii=False, indent=0))
    text = summary_text(args, sampler.samples, rows, wrong_reports, started_load,
                        load_average(), panel_alive, duration)
    if not args.no_plot:
        if plot(out / "samples.csv", out / "memory.png",
                f"Panel and web engine over {duration / 60:.0f} min {args.label}".rstrip()):
            text += "\n![memory](memory.png)\n"
    (out / "summary.md").write_text(text)
    print(text)
    total = counts(rows)
    if args.check:
        growth = descriptor_growth(sampler.samples, min(args.warmup_minutes * 60, duration / 4))
        passed = (panel_alive and bool(rows) and total["wrong id"] == 0 and
                  total["missed"] == 0 and growth <= DESCRIPTOR_GROWTH_ALLOWED)
        print(f"soak check: {'passed' if passed else 'FAILED'} ({len(rows)} steps, "
              f"{total['wrong id']} with a wrong id, {total['missed']} missed, descriptors "
              f"grew by {growth} after the warm-up, panel "
              f"{'alive' if panel_alive else 'ended'})")
        return 0 if passed else 1
    return 0


def adversarial_outcome(args, out, dj, reports, started, started_load, panel_alive, duration):
    verdicts, wrong = adversarial.judge(dj, reports, int(started * 1000))
    (out / "reports.json").write_text(json.dumps(reports, ensure_ascii=False, indent=0))
    (out / "moves.json").write_text(json.dumps(
        {"started": int(started * 1000),
         "moves": [{"at": at, "move": move, "onAir": air, "decks": state}
                   for at, move, air, state in dj.timeline]}, ensure_ascii=False, indent=0))
    text = adversarial.summary(args, dj, verdicts, wrong, duration / 60, reports, started_load,
                               load_average(), panel_alive)
    (out / "summary.md").write_text(text)
    print(text)
    if args.check:
        # A run that published nothing right proves nothing.
        passed = panel_alive and verdicts["wrong"] == 0 and verdicts["right"] > 0
        print(f"adversarial check: {'passed' if passed else 'FAILED'} ({verdicts['right']} "
              f"right, {verdicts['late']} late, {verdicts['wrong']} wrong, panel "
              f"{'alive' if panel_alive else 'ended'})")
        return 0 if passed else 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
