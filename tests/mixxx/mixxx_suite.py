#!/usr/bin/env python3
"""End-to-end suite against the real Mixxx: for each skin, deck count and window size, Mixxx
plays tagged tracks under Xvfb while the real panel follows deck 1, then deck 2, and the local
preview records what the page received. Frames of Mixxx's window are saved beside a JSON that
says what each deck holds and plays, and replayed through the panel's own code
(frame-replay) for the regions and what each deck read.

Run through scripts/test-mixxx, which installs what is needed, builds and gives this program
a private network namespace (the preview listens on the panel's packaged port 8787)."""

import argparse
import concurrent.futures
import json
import os
import pathlib
import shutil
import signal
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import tracks  # noqa: E402

SKIN_DIR = pathlib.Path("/usr/share/mixxx/skins")
PREVIEW_URL = "http://127.0.0.1:8787"
FRAME_INTERVAL = 1.2  # seconds, the panel's tick
PROFILE_WAIT = 30     # seconds before pressing play when no profile names the followed deck
PLAYING_WAIT = 30     # seconds after play for the right id
WATCH_AFTER = 5       # seconds of watching for wrong ids once the right id came


def now_ms():
    return int(time.time() * 1000)


def log(*parts):
    print("test-mixxx:", *parts, file=sys.stderr, flush=True)


class Process:
    """A process started in its own group and stopped by that group's id."""

    def __init__(self, args, env=None, log_path=None, cwd=None):
        self.log = open(log_path, "wb") if log_path else subprocess.DEVNULL
        self.popen = subprocess.Popen(args, env=env, cwd=cwd, stdout=self.log,
                                      stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                      start_new_session=True)
        self.pid = self.popen.pid

    def alive(self):
        return self.popen.poll() is None

    def stop(self, grace=5):
        if self.alive():
            try:
                os.killpg(self.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            try:
                self.popen.wait(grace)
            except subprocess.TimeoutExpired:
                try:
                    os.killpg(self.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                self.popen.wait(5)
        else:
            # Children left behind in the group (the web engine's helpers) go too.
            try:
                os.killpg(self.pid, signal.SIGKILL)
            except (ProcessLookupError, PermissionError):
                pass
        if self.log is not subprocess.DEVNULL:
            self.log.close()


# --- media ---------------------------------------------------------------------------------

def make_media(folder):
    """Tagged MP3s (sox for the sound, ffmpeg for the encoding and tags); kept between runs."""
    folder.mkdir(parents=True, exist_ok=True)
    files = {}
    for index, track in enumerate(tracks.DECK_TRACKS + tracks.LIBRARY_ONLY):
        path = folder / f"{track['id']}.mp3"
        files[track["id"]] = path
        stamp = folder / f"{track['id']}.tags.json"
        wanted = json.dumps([track["title"], track["artist"], track["seconds"]])
        if path.exists() and stamp.exists() and stamp.read_text() == wanted:
            continue
        wav = folder / f"{track['id']}.wav"
        frequency = 220 + 55 * index
        subprocess.run(["sox", "-q", "-n", "-r", "44100", "-c", "2", str(wav), "synth",
                        str(track["seconds"]), "sine", str(frequency), "tremolo", "2", "70"],
                       check=True)
        subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-i", str(wav),
                        "-metadata", f"title={track['title']}",
                        "-metadata", f"artist={track['artist']}",
                        "-b:a", "64k", str(path)], check=True)
        wav.unlink()
        stamp.write_text(wanted)
    return files


# --- X display and Mixxx -------------------------------------------------------------------

def start_display(workdir):
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "2600x1700x24",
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


def xdotool(display, *args, check=False):
    try:
        result = subprocess.run(["xdotool", *args], env={**os.environ, "DISPLAY": display},
                                capture_output=True, text=True, timeout=20)
    except subprocess.TimeoutExpired:
        # A display busy with a starting application answers late: as if nothing was there.
        if check:
            raise RuntimeError(f"xdotool {' '.join(args)}: no answer in 20 s")
        return ""
    if check and result.returncode != 0:
        raise RuntimeError(f"xdotool {' '.join(args)}: {result.stderr.strip()}")
    return result.stdout


def visible_windows(display, pid=None):
    """[(id, name, (x, y, width, height))] of the visible windows (of one process)."""
    args = ["search", "--onlyvisible"] + (["--pid", str(pid)] if pid else ["--name", "."])
    windows = []
    for line in xdotool(display, *args).split():
        window = int(line)
        name = xdotool(display, "getwindowname", str(window)).strip()
        geometry = xdotool(display, "getwindowgeometry", "--shell", str(window))
        values = dict(item.split("=", 1) for item in geometry.split() if "=" in item)
        try:
            box = tuple(int(values[key]) for key in ("X", "Y", "WIDTH", "HEIGHT"))
        except (KeyError, ValueError):
            continue
        windows.append((window, name, box))
    return windows


def press(display, window, key):
    xdotool(display, "windowfocus", "--sync", str(window))
    xdotool(display, "key", "--window", str(window), key)


class Mixxx:
    """Mixxx on its own display with the given skin, deck count and track files."""

    def __init__(self, workdir, display, skin, decks, files, library):
        self.display = display
        self.settings = workdir / "mixxx-settings"
        self.settings.mkdir()
        # The first start offers $HOME/Music as the library folder: Return accepts it.
        home = workdir / "home"
        self.music = home / "Music"
        self.music.mkdir(parents=True)
        for source in library:
            try:
                os.link(source, self.music / source.name)
            except OSError:
                shutil.copy(source, self.music / source.name)
        files = [self.music / f.name for f in files]
        show4 = 1 if decks == 4 else 0
        (self.settings / "mixxx.cfg").write_text(
            f"[Config]\nResizableSkin {skin}\n\n[Skin]\nshow_4decks {show4}\n")
        # Track files come before --settingsPath; each goes to the next deck.
        self.process = Process(["mixxx", "--safeMode", *map(str, files), "--settingsPath",
                                f"{self.settings}/"],
                               env={**os.environ, "DISPLAY": display, "HOME": str(home)},
                               log_path=workdir / "mixxx.log", cwd=workdir)
        self.window = None

    def settle(self, timeout=150):
        """Answers the first-start dialogs; returns once the main window is alone."""
        asked_folder = asked_output = False
        deadline = time.time() + timeout
        while time.time() < deadline:
            if not self.process.alive():
                raise RuntimeError("Mixxx ended during start")
            windows = visible_windows(self.display, self.process.pid)
            for window, name, _ in windows:
                if name == "Choose music library directory" and not asked_folder:
                    xdotool(self.display, "windowfocus", "--sync", str(window))
                    xdotool(self.display, "key", "Return")  # Choose: $HOME/Music
                    asked_folder = True
                elif name == "No Output Devices" and not asked_output:
                    xdotool(self.display, "windowfocus", "--sync", str(window))
                    xdotool(self.display, "key", "Return")  # Continue
                    asked_output = True
            mains = [w for w in windows if w[1].endswith("Mixxx") and w[2][2] > 200]
            if asked_output and len(windows) == 1 and mains:
                self.window = mains[0][0]
                return
            time.sleep(0.5)
        raise RuntimeError("Mixxx did not finish starting")

    def resize(self, width, height):
        """Resizes until the size holds (a skin may restore its own); the size reached."""
        held = None
        for _ in range(12):
            xdotool(self.display, "windowmove", str(self.window), "0", "0")
            xdotool(self.display, "windowsize", str(self.window), str(width), str(height))
            time.sleep(1.5)
            box = self.geometry()
            if box[2:] == (width, height):
                if held == box:
                    return box[2:]
                held = box
            else:
                held = None
        return self.geometry()[2:]

    def library_tracks(self, timeout=30):
        """How many tracks Mixxx's library holds once its scan settles."""
        database = self.settings / "mixxxdb.sqlite"
        count, deadline = -1, time.time() + timeout
        while time.time() < deadline:
            try:
                with sqlite3.connect(f"file:{database}?mode=ro", uri=True, timeout=2) as db:
                    count = db.execute("SELECT COUNT(*) FROM library WHERE mixxx_deleted = 0"
                                       ).fetchone()[0]
            except sqlite3.Error:
                pass
            if count >= len(tracks.DECK_TRACKS + tracks.LIBRARY_ONLY):
                break
            time.sleep(1)
        return count

    def geometry(self):
        values = dict(item.split("=", 1) for item in xdotool(
            self.display, "getwindowgeometry", "--shell", str(self.window)).split() if "=" in item)
        return tuple(int(values[key]) for key in ("X", "Y", "WIDTH", "HEIGHT"))

    def stop(self):
        self.process.stop()


class FrameRecorder(threading.Thread):
    """Dumps Mixxx's window (xwd) every tick; converted to PNG once the configuration ends."""

    def __init__(self, display, window, folder, playing):
        super().__init__(daemon=True)
        self.display, self.window, self.folder = display, window, folder
        self.playing = playing  # the set of playing decks, shared with the driver
        self.frames = []
        self.halt = threading.Event()

    def run(self):
        index = 0
        while not self.halt.is_set():
            started = time.time()
            index += 1
            raw = self.folder / f"frame-{index:04d}.xwd"
            at = now_ms()
            result = subprocess.run(["xwd", "-silent", "-id", str(self.window), "-out", str(raw)],
                                    env={**os.environ, "DISPLAY": self.display},
                                    capture_output=True, timeout=20)
            if result.returncode == 0:
                self.frames.append({"file": raw.name, "at": at, "playing": sorted(self.playing)})
            self.halt.wait(max(0.05, FRAME_INTERVAL - (time.time() - started)))

    def finish(self):
        self.halt.set()
        self.join()
        def convert(frame):
            raw = self.folder / frame["file"]
            png = raw.with_suffix(".png")
            subprocess.run(["convert", str(raw), "-strip", str(png)], check=True,
                           capture_output=True)
            raw.unlink()
            frame["file"] = png.name
        with concurrent.futures.ThreadPoolExecutor(2) as pool:
            list(pool.map(convert, self.frames))
        return self.frames


# --- the preview's record of what the page received ----------------------------------------

class ReportWatcher(threading.Thread):
    """Polls the preview's performance reports and keeps each one once."""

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
            self.halt.wait(0.3)

    def since(self, start):
        with self.lock:
            return [r for r in self.reports if r.get("receivedAt", 0) >= start]


# --- one configuration -----------------------------------------------------------------------

def config_name(skin, decks, size):
    return f"{skin.replace(' ', '')}-{decks}d-{size[0]}x{size[1]}"


def ready_decks(note):
    """The decks an automatic profile note names as recognised."""
    if not note or "platine(s)" not in note:
        return set()
    named = note.split("platine(s)")[1].split("reconnue")[0]
    return {int(word) for word in named.replace(",", " ").split() if word.isdigit()}


def follow_run(args, display, mixxx, decks, follow, watcher, recorder, workdir, record):
    """Starts the panel following `follow`, plays that deck, and judges what was published."""
    loaded = {d + 1: tracks.DECK_TRACKS[d] for d in range(decks)}
    config_home = pathlib.Path(tempfile.mkdtemp(prefix=f"panel-{follow}-", dir=workdir))
    environment = {**os.environ, "DISPLAY": display, "QT_QPA_PLATFORM": "offscreen",
                   "XDG_CONFIG_HOME": str(config_home), "OMP_THREAD_LIMIT": "1"}
    start = now_ms()
    panel = Process([str(args.build / "bin/zix-sidekare"), "--software", "mixxx", "--decks",
                     str(decks), "--follow", str(follow)], env=environment,
                    log_path=workdir / f"panel-{follow}.log")
    run = {"follow": follow, "panelStart": start, "expected": loaded[follow]["id"]}
    try:
        profile_note = None
        deadline = time.time() + PROFILE_WAIT
        while time.time() < deadline and panel.alive():
            notes = [r["note"] for r in watcher.since(start)
                     if r.get("status") == "reading" and "détecté" in r.get("note", "")]
            if notes:
                profile_note = notes[-1]
                if follow in ready_decks(profile_note):
                    break
            time.sleep(0.3)
        run["profileBeforePlay"] = profile_note
        press(display, mixxx.window, "d" if follow == 1 else "l")
        pressed = now_ms()
        recorder.playing.add(follow)
        record["plays"].append({"deck": follow, "at": pressed})
        run["pressAt"] = pressed
        deadline = time.time() + PLAYING_WAIT
        right_at = None
        while time.time() < deadline and panel.alive():
            for report in watcher.since(pressed):
                if (report.get("status") == "playing" and report.get("deck") == follow and
                        report.get("trackId") == loaded[follow]["id"]):
                    right_at = report["receivedAt"]
                    break
            if right_at:
                break
            time.sleep(0.3)
        if right_at:
            time.sleep(WATCH_AFTER)
        run["rightAt"] = right_at
        run["panelAlive"] = panel.alive()
    finally:
        panel.stop()
        run["panelEnd"] = now_ms()
        shutil.rmtree(config_home, ignore_errors=True)
    reports = watcher.since(start)
    run["reports"] = [{k: r.get(k) for k in ("receivedAt", "observedAt", "status", "trackId",
                                             "deck", "note")} for r in reports
                      if r["receivedAt"] <= run["panelEnd"]]
    run["wrong"] = sorted({f"{r['trackId']}@{r.get('deck')}" for r in run["reports"]
                           if r.get("trackId") and
                           (r.get("deck") not in loaded or
                            r["trackId"] != loaded[r["deck"]]["id"])})
    run["profiles"] = [r["note"] for r in run["reports"]
                       if r["status"] == "reading" and "détecté" in (r["note"] or "")]
    return run


def run_configuration(args, skin, decks, size, files, media, watcher, frames_root):
    name = config_name(skin, decks, size)
    workdir = pathlib.Path(tempfile.mkdtemp(prefix=f"{name}-", dir=args.work))
    frames_dir = frames_root / name
    shutil.rmtree(frames_dir, ignore_errors=True)
    frames_dir.mkdir(parents=True)
    record = {"application": "Mixxx", "software": "mixxx", "skin": skin, "decks": decks,
              "requestedSize": list(size), "catalog": tracks.catalog(),
              "loaded": [{"deck": d + 1, **{k: tracks.DECK_TRACKS[d][k]
                                            for k in ("id", "title", "artist")}}
                         for d in range(decks)],
              "plays": [], "runs": [], "frames": []}
    display_process = mixxx = recorder = None
    log(f"{name}: starting Mixxx")
    try:
        display_process, display = start_display(workdir)
        mixxx = Mixxx(workdir, display, skin, decks,
                      [files[t["id"]] for t in tracks.DECK_TRACKS[:decks]], list(files.values()))
        mixxx.settle()
        record["libraryTracks"] = mixxx.library_tracks()
        if record["libraryTracks"] < len(files):
            log(f"{name}: Mixxx's library holds {record['libraryTracks']} of {len(files)} tracks")
        reached = mixxx.resize(*size)
        record["size"] = list(reached)
        time.sleep(2)
        recorder = FrameRecorder(display, mixxx.window, frames_dir, set())
        recorder.start()
        for follow in (1, 2):
            log(f"{name}: panel following deck {follow}")
            record["runs"].append(follow_run(args, display, mixxx, decks, follow, watcher,
                                             recorder, workdir, record))
    except Exception as error:  # one failing configuration must not end the suite
        record["error"] = str(error)
        log(f"{name}: {error}")
    finally:
        if recorder:
            record["frames"] = recorder.finish()
        if mixxx:
            mixxx.stop()
        if display_process:
            display_process.stop()
        if not args.keep_work:
            shutil.rmtree(workdir, ignore_errors=True)
    (frames_dir / "frames.json").write_text(json.dumps(record, ensure_ascii=False, indent=1))
    return name, record


# --- replay and table ------------------------------------------------------------------------

def replay(args, frames_dir):
    """What the panel's own code makes of the saved frames: regions and each deck's reading."""
    result = subprocess.run([str(args.build / "tools/frame-replay/frame-replay"), "--json", str(frames_dir)],
                            capture_output=True, text=True,
                            env={**os.environ, "QT_QPA_PLATFORM": "offscreen",
                                 "OMP_THREAD_LIMIT": "1"})
    runs = []
    for line in result.stdout.splitlines():
        if line.startswith("{"):
            runs.append(json.loads(line))
    return runs


def judge(record):
    """Per follow run: passed when the right id came as playing and no wrong id was published."""
    rows = []
    for run in record.get("runs", []):
        latency = (run["rightAt"] - run["pressAt"]) / 1000 if run.get("rightAt") else None
        rows.append({"follow": run["follow"], "right": bool(run.get("rightAt")),
                     "latency": latency, "wrong": run.get("wrong", []),
                     "profile": run.get("profiles", [None])[-1] if run.get("profiles") else None,
                     "passed": bool(run.get("rightAt")) and not run.get("wrong")})
    return rows


def short_profile(note):
    if not note:
        return "—"
    ready = ready_decks(note)
    return "ready " + ",".join(map(str, sorted(ready))) if ready else "no deck ready"


def table(results):
    lines = ["| Configuration | Deck | Profile (live) | Regions (replay) | Deck reads (replay) "
             "| Playing | Play → playing | Wrong ids |",
             "|---|---|---|---|---|---|---|---|"]
    for name, record, replayed in results:
        if record.get("error") and not record.get("runs"):
            lines.append(f"| {name} | — | error: {record['error']} | | | ✗ | | |")
            continue
        by_follow = {r.get("follow"): r for r in replayed}
        for row in judge(record):
            again = by_follow.get(row["follow"], {})
            regions = " ".join(again.get("regions", [])) or "—"
            reads = "; ".join(again.get("reads", [])) or "—"
            latency = f"{row['latency']:.1f} s" if row["latency"] is not None else "—"
            lines.append(
                f"| {name} | {row['follow']} | {short_profile(row['profile'])} | {regions} | "
                f"{reads} | {'✓' if row['right'] else '✗'} | {latency} | "
                f"{', '.join(row['wrong']) or '0'} |")
    return "\n".join(lines)


def summary(results):
    runs = [row for _, record, _ in results for row in judge(record)]
    missing = sum(2 - len(judge(record)) for _, record, _ in results if len(judge(record)) < 2)
    latencies = [r["latency"] for r in runs if r["latency"] is not None]
    return {
        "configurations": len(results),
        "runs": len(runs) + missing,
        "right": sum(r["right"] for r in runs),
        "wrongIds": sum(len(r["wrong"]) for r in runs),
        "passed": sum(r["passed"] for r in runs),
        "failed": len(runs) + missing - sum(r["passed"] for r in runs),
        "medianPlayToPlaying": statistics.median(latencies) if latencies else None,
    }


# --- main ------------------------------------------------------------------------------------

def stock_skins():
    skins = []
    for folder in sorted(SKIN_DIR.iterdir()):
        # The "(64 Samplers)" variants show the same decks as their base skin.
        if (folder / "skin.xml").exists() and "Samplers" not in folder.name:
            skins.append(folder.name)
    return skins


def four_decks(skin):
    return any("4decks" in p.read_text(errors="ignore") for p in (SKIN_DIR / skin).glob("*.xml"))


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", type=pathlib.Path, required=True)
    parser.add_argument("--quick", action="store_true",
                        help="the short subset: LateNight, 2 decks, 1920x1080")
    parser.add_argument("--skins", help="comma-separated skin names (default: every stock skin)")
    parser.add_argument("--sizes", help="comma-separated WxH (default 1280x800,1920x1080,2560x1440)")
    parser.add_argument("--decks", help="comma-separated deck counts (default 2,4)")
    parser.add_argument("--keep-frames", type=pathlib.Path,
                        help="folder that keeps each configuration's frames and frames.json")
    parser.add_argument("--work", type=pathlib.Path, default=pathlib.Path("/tmp"))
    parser.add_argument("--keep-work", action="store_true")
    parser.add_argument("--media", type=pathlib.Path,
                        default=pathlib.Path.home() / ".cache/zix-sidekare-mixxx-media")
    parser.add_argument("--jobs", type=int, default=1,
                        help="configurations run at once, each in a network namespace of its own")
    parser.add_argument("--no-replay", action="store_true",
                        help="leave the regions and deck reads out (frame-replay takes longer "
                             "than the live runs)")
    parser.add_argument("--only", help=argparse.SUPPRESS)  # a worker's configurations
    parser.add_argument("--results-out", type=pathlib.Path, help=argparse.SUPPRESS)
    parser.add_argument("--table", type=pathlib.Path, help="also write the table here")
    parser.add_argument("--summary", type=pathlib.Path,
                        help="also write the machine-readable summary here")
    return parser.parse_args()


def configurations(args):
    skins = args.skins.split(",") if args.skins else (["LateNight"] if args.quick else stock_skins())
    sizes = [tuple(int(v) for v in s.split("x")) for s in
             (args.sizes or ("1920x1080" if args.quick else "1280x800,1920x1080,2560x1440"))
             .split(",")]
    deck_counts = [int(d) for d in (args.decks or ("2" if args.quick else "2,4")).split(",")]
    for skin in skins:
        if not (SKIN_DIR / skin / "skin.xml").exists():
            sys.exit(f"test-mixxx: no stock skin named {skin!r} (have {', '.join(stock_skins())})")
    chosen = []
    for skin in skins:
        for decks in deck_counts:
            if decks == 4 and not four_decks(skin):
                log(f"{skin} has no 4-deck layout; skipped")
                continue
            chosen.extend((skin, decks, size) for size in sizes)
    if args.only:
        wanted = set(args.only.split(","))
        chosen = [c for c in chosen if config_name(*c) in wanted]
    return chosen


def run_here(args, chosen, files, music, frames_root, suite_dir):
    """Runs the configurations one after the other against one preview."""
    catalog_file = suite_dir / "catalog.json"
    catalog_file.write_text(json.dumps(tracks.catalog(), ensure_ascii=False))
    preview = Process([str(args.build / "tools/sidekar-preview/sidekar-preview"), "--port",
                       "8787", "--catalog", str(catalog_file), "--quiet"],
                      log_path=suite_dir / "preview.log")
    watcher = ReportWatcher()
    results = []
    try:
        time.sleep(0.5)
        if not preview.alive():
            sys.exit("test-mixxx: the preview did not start (port 8787 taken?)")
        watcher.start()
        for skin, decks, size in chosen:
            name, record = run_configuration(args, skin, decks, size, files, music, watcher,
                                             frames_root)
            replayed = (replay(args, frames_root / name)
                        if record.get("frames") and not args.no_replay else [])
            results.append((name, record, replayed))
            if args.results_out:  # kept as it goes: a worker stopped early loses nothing done
                args.results_out.write_text(json.dumps(results, ensure_ascii=False))
            for row in judge(record):
                log(f"{name} deck {row['follow']}: {'passed' if row['passed'] else 'FAILED'}")
    finally:
        watcher.halt.set()
        preview.stop()
    return results


def run_in_workers(args, chosen, frames_root, suite_dir):
    """Splits the configurations over workers, each in a network namespace of its own."""
    if os.geteuid() != 0:
        sys.exit("test-mixxx: --jobs needs the rights to make network namespaces (root)")
    parts = [chosen[i::args.jobs] for i in range(args.jobs)]
    workers = []
    for index, part in enumerate(p for p in parts if p):
        out = suite_dir / f"worker-{index}.json"
        command = [sys.executable, str(pathlib.Path(__file__).resolve()), "--build",
                   str(args.build), "--only", ",".join(config_name(*c) for c in part),
                   "--keep-frames", str(frames_root), "--work", str(args.work), "--media",
                   str(args.media), "--results-out", str(out)]
        for option in ("skins", "sizes", "decks"):
            if getattr(args, option):
                command += [f"--{option}", getattr(args, option)]
        if args.quick:
            command.append("--quick")
        for flag in ("keep_work", "no_replay"):
            if getattr(args, flag):
                command.append("--" + flag.replace("_", "-"))
        workers.append((Process(["unshare", "--net", "--", "sh", "-c",
                                 'ip link set lo up && exec "$@"', "sh", *command],
                                log_path=suite_dir / f"worker-{index}.log"), out))
    by_name = {}
    try:
        for process, _ in workers:
            process.popen.wait()
    finally:
        for process, _ in workers:
            process.stop(grace=30)
    for index, (process, out) in enumerate(workers):
        sys.stderr.write((suite_dir / f"worker-{index}.log").read_text())
        if out.exists():
            for name, record, replayed in json.loads(out.read_text()):
                by_name[name] = (name, record, replayed)
    return [by_name.get(config_name(*c), (config_name(*c), {"error": "worker ended early",
                                                            "skin": c[0], "decks": c[1]}, []))
            for c in chosen]


def stop_on_signal(number, _frame):
    raise SystemExit(128 + number)  # the finally blocks stop what was started


def main():
    signal.signal(signal.SIGTERM, stop_on_signal)
    signal.signal(signal.SIGINT, stop_on_signal)
    args = parse_arguments()
    chosen = configurations(args)
    args.work.mkdir(parents=True, exist_ok=True)
    music = args.media / "music"
    files = make_media(music)
    suite_dir = pathlib.Path(tempfile.mkdtemp(prefix="zix-mixxx-", dir=args.work))
    frames_root = args.keep_frames or (suite_dir / "frames")
    frames_root.mkdir(parents=True, exist_ok=True)
    try:
        if args.jobs > 1 and len(chosen) > 1:
            results = run_in_workers(args, chosen, frames_root, suite_dir)
        else:
            results = run_here(args, chosen, files, music, frames_root, suite_dir)
        if args.results_out:
            args.results_out.write_text(json.dumps(results, ensure_ascii=False))
            return 0
    finally:
        # Kept frames live outside this folder.
        if not args.keep_work:
            shutil.rmtree(suite_dir, ignore_errors=True)

    text = table(results)
    totals = summary(results)
    print(text)
    print()
    print(f"Right id as playing: {totals['right']} / {totals['runs']} runs "
          f"({totals['configurations']} configurations × deck 1 and 2); wrong ids: "
          f"{totals['wrongIds']}; median play → playing: "
          + (f"{totals['medianPlayToPlaying']:.1f} s" if totals["medianPlayToPlaying"] is not None
             else "—"))
    machine = {"summary": totals, "configurations": [
        {"name": name, "skin": record.get("skin"), "decks": record.get("decks"),
         "size": record.get("size"), "error": record.get("error"),
         "runs": judge(record), "replay": replayed} for name, record, replayed in results]}
    if args.summary:
        args.summary.write_text(json.dumps(machine, ensure_ascii=False, indent=1))
    if args.table:
        args.table.write_text(text + "\n")
    print(f"{totals['passed']} passed, {totals['failed']} failed")
    return 0 if totals["failed"] == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
