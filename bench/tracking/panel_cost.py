#!/usr/bin/env python3
"""What the whole panel costs beside a DJ application, measured from outside.

The deck simulator (4 decks, 1600x900, standing for the DJ application) plays four tracks of
the local preview's catalog; each panel build given follows deck 4. Once the page has the
panel's "playing" report, the panel process's CPU time (and its web engine's) is read from
/proc over --seconds with the four decks playing, then over --seconds with them paused. With
--frames the simulator's frame clock is read over the same stretches, and over a stretch
without any panel: what the panel takes from the application's redraw. --cores pins the
display server, the simulator and the panel to those cores; --busy N adds N busy loops on
them (an application that wants every core). The builds take turns, --rounds times.

    scripts/test-env python3 bench/tracking/panel_cost.py --panel new=build --panel old=../old/build
    ... --frames --cores 0,1 --no-paused

As root it runs in a network namespace of its own (the preview takes the panel's port 8787)."""

import argparse
import json
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tools/soak"))
import soak  # noqa: E402

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
TRACKS = [{"id": "cost-1", "title": "Midnight Harbour", "artist": "Lena Oskarsson"},
          {"id": "cost-2", "title": "Copper Fields", "artist": "The Varnish"},
          {"id": "cost-3", "title": "Paper Lanterns", "artist": "Odile Marchand"},
          {"id": "cost-4", "title": "Northbound Static", "artist": "Kess & Arlo"}]


def log(*parts):
    print("panel_cost:", *parts, file=sys.stderr, flush=True)


def pinned(args, cores):
    return ["taskset", "-c", cores, *args] if cores else args


def cpu_seconds(pids):
    """User and system time of these processes, in seconds; a process gone counts nothing."""
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])
        except (OSError, IndexError, ValueError):
            continue
    return total / CLOCK_TICKS


class Simulator(soak.SimulatorLink):
    """The deck simulator with its frame clock."""

    def __init__(self, build, display, workdir, cores):
        self.frames = []  # (seconds, frames drawn so far)
        super().__init__(soak.Process(
            pinned([str(build / "tools/deck-simulator/deck-simulator"), "--decks", "4",
                    "--app-name", "Mixxx", "--size", "1600x900", "--empty", "--frame-clock"],
                   cores),
            env={**os.environ, "DISPLAY": display, "QT_QPA_PLATFORM": "xcb"},
            log_path=workdir / "simulator.log", stdin=subprocess.PIPE, stdout=subprocess.PIPE))

    def _take(self, line):
        if line.startswith("frames "):
            self.frames.append((time.monotonic(), int(line.split()[1])))
        else:
            self.lines.append(line)

    def every_deck(self, cmd):
        for deck in range(1, 5):
            self.command(cmd=cmd, deck=deck)

    def frames_between(self, start, end):
        """Frames per second drawn between two monotonic times, from the clock's lines."""
        with self.arrived:
            inside = [(t, n) for t, n in self.frames if start <= t <= end]
        if len(inside) < 2:
            return 0.0
        return (inside[-1][1] - inside[0][1]) / (inside[-1][0] - inside[0][0])


def wait_for_playing(watcher, since_ms, seconds):
    deadline = time.time() + seconds
    while time.time() < deadline:
        for report in watcher.all():
            if (report.get("receivedAt", 0) >= since_ms and report.get("status") == "playing"
                    and report.get("deck") == 4 and report.get("trackId") == TRACKS[3]["id"]):
                return True
        time.sleep(0.5)
    return False


def measure(seconds, simulator, panel):
    """CPU per second of the panel and of its web engine, and the simulator's frames per
    second, over the next `seconds`."""
    pids = [panel.pid] if panel else []
    helpers = soak.descendants(panel.pid) if panel else []
    start, wall = (cpu_seconds(pids), cpu_seconds(helpers)), time.monotonic()
    time.sleep(seconds)
    end, ended = (cpu_seconds(pids), cpu_seconds(helpers)), time.monotonic()
    elapsed = ended - wall
    return {"panel_ms": 1000 * (end[0] - start[0]) / elapsed,
            "web_ms": 1000 * (end[1] - start[1]) / elapsed,
            "fps": simulator.frames_between(wall, ended)}


def run_panel(name, build, display, workdir, args, simulator, watcher, results):
    config_home = workdir / f"config-{name}-{len(results)}"
    config_home.mkdir()
    started = soak.now_ms()
    panel = soak.Process(
        pinned([str(build / "bin/zix-sidekare"), "--software", "mixxx", "--decks", "4",
                "--follow", "4"], args.cores),
        env={**os.environ, "DISPLAY": display, "QT_QPA_PLATFORM": "xcb",
             "XDG_CONFIG_HOME": str(config_home), "OMP_THREAD_LIMIT": "1"},
        log_path=workdir / f"panel-{name}.log")
    try:
        if not wait_for_playing(watcher, started, 120):
            raise RuntimeError(f"{name}: no playing report of deck 4")
        time.sleep(3)  # past the first ticks' extra work (workers starting)
        playing = measure(args.seconds, simulator, panel)
        results.append({"panel": name, "decks": "playing", **playing})
        log(f"{name}, playing: {playing}")
        if not args.no_paused:
            simulator.every_deck("pause")
            time.sleep(3)
            paused = measure(args.seconds, simulator, panel)
            results.append({"panel": name, "decks": "paused", **paused})
            log(f"{name}, paused: {paused}")
            simulator.every_deck("play")
    finally:
        panel.stop()


def reexec_in_namespace(args):
    if args.in_namespace or os.geteuid() != 0 or not shutil.which("unshare"):
        return
    command = [sys.executable, str(pathlib.Path(__file__).resolve()), *sys.argv[1:],
               "--in-namespace"]
    os.execvp("unshare", ["unshare", "--net", "--mount", "--", "sh", "-c",
                          'ip link set lo up && mount -t tmpfs tmpfs /tmp/.X11-unix && '
                          'exec "$@"', "sh", *command])


def summary(results):
    lines = []
    keys = sorted({(r["panel"], r["decks"]) for r in results})
    for panel, decks in keys:
        rows = [r for r in results if r["panel"] == panel and r["decks"] == decks]
        cpu = [r["panel_ms"] for r in rows]
        web = [r["web_ms"] for r in rows]
        fps = [r["fps"] for r in rows]
        lines.append(f"{panel:>8} {decks:>7}: panel {statistics.median(cpu):6.1f} ms/s "
                     f"({', '.join(f'{v:.1f}' for v in cpu)}), web engine "
                     f"{statistics.median(web):5.1f} ms/s, simulator "
                     f"{statistics.median(fps):5.1f} frames/s "
                     f"({', '.join(f'{v:.1f}' for v in fps)}) over {len(rows)} run(s)")
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--panel", action="append", default=[], metavar="NAME=BUILD",
                        help="a build folder holding bin/zix-sidekare; several take turns")
    parser.add_argument("--tools", type=pathlib.Path, default=ROOT / "build",
                        help="the build folder of the simulator and the preview")
    parser.add_argument("--seconds", type=float, default=30)
    parser.add_argument("--rounds", type=int, default=1)
    parser.add_argument("--frames", action="store_true",
                        help="also a stretch without any panel, for the frame clock")
    parser.add_argument("--no-paused", action="store_true")
    parser.add_argument("--cores", default="", help="e.g. 0,1")
    parser.add_argument("--busy", type=int, default=0, help="busy loops on those cores")
    parser.add_argument("--in-namespace", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    reexec_in_namespace(args)
    panels = [(p.split("=", 1)[0], pathlib.Path(p.split("=", 1)[1]).resolve())
              for p in args.panel]
    tools = args.tools.resolve()
    workdir = pathlib.Path(tempfile.mkdtemp(prefix="zix-panel-cost-"))
    catalog = TRACKS + [{"id": f"filler-{i}", "title": f"Filler {i}", "artist": f"Artiste {i}"}
                        for i in range(200)]
    (workdir / "catalog.json").write_text(json.dumps(catalog, ensure_ascii=False))
    load_before = os.getloadavg()
    processes, results, watcher = [], [], soak.ReportWatcher()
    try:
        display_process, display = soak.start_display(workdir)
        processes.append(display_process)
        if args.cores:
            subprocess.run(["taskset", "-a", "-c", "-p", args.cores, str(display_process.pid)],
                           check=True, stdout=subprocess.DEVNULL)
        preview = soak.Process([str(tools / "tools/sidekar-preview/sidekar-preview"), "--port",
                                "8787", "--catalog", str(workdir / "catalog.json"), "--quiet"],
                               log_path=workdir / "preview.log")
        processes.append(preview)
        time.sleep(0.5)
        watcher.start()
        simulator = Simulator(tools, display, workdir, args.cores)
        processes.append(simulator.process)
        for deck, track in enumerate(TRACKS, start=1):
            simulator.command(cmd="load", deck=deck, title=track["title"],
                              artist=track["artist"], duration=900)
        simulator.every_deck("play")
        for _ in range(args.busy):
            processes.append(soak.Process(pinned([sys.executable, "-c", "while True: pass"],
                                                 args.cores)))
        for round_index in range(args.rounds):
            order = panels if round_index % 2 == 0 else list(reversed(panels))
            if args.frames:
                time.sleep(3)
                alone = measure(args.seconds, simulator, None)
                results.append({"panel": "none", "decks": "playing", **alone})
                log(f"no panel: {alone}")
            for name, build in order:
                run_panel(name, build, display, workdir, args, simulator, watcher, results)
    finally:
        watcher.halt.set()
        for process in reversed(processes):
            process.stop()
        shutil.rmtree(workdir, ignore_errors=True)
    print(f"load average before {load_before[0]:.1f}, after {os.getloadavg()[0]:.1f}; "
          f"cores {args.cores or 'all'}, {args.busy} busy loop(s), {args.seconds:g} s stretches")
    print(summary(results))
    return 0


if __name__ == "__main__":
    sys.exit(main())
