#!/usr/bin/env python3
"""Copies a recorded configuration with fewer frames, for the repository: per follow run the
first frames after the panel started (its window choice and automatic profile) and the frames
around the play key, each PNG reduced to a 256-colour palette without dithering (a skin's
flat colours and text edges survive it; the files shrink to about a third).

    tests/mixxx/trim_frames.py /work/mixxx-frames/LateNight-2d-1920x1080 tests/mixxx/frames/
"""

import argparse
import json
import pathlib
import shutil
import subprocess


def keep(frames, run, start_frames, before, after, whole):
    inside = [f for f in frames if run["panelStart"] <= f["at"] <= run["panelEnd"]]
    if whole:  # every frame from the panel's start to the play key
        start_frames = before = len(inside)
        after = len(inside)
    pressed = [i for i, f in enumerate(inside) if f["at"] >= run["pressAt"]]
    chosen = set(range(min(start_frames, len(inside))))
    if pressed:
        first = pressed[0]
        chosen.update(range(max(0, first - before), min(len(inside), first + after)))
    return [inside[i] for i in sorted(chosen)]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("source", type=pathlib.Path)
    parser.add_argument("destination", type=pathlib.Path, help="the folder that gets a copy")
    parser.add_argument("--start", type=int, default=3, help="frames kept after each panel start")
    parser.add_argument("--before", type=int, default=2, help="frames kept before the play key")
    parser.add_argument("--after", type=int, default=6, help="frames kept from the play key on")
    parser.add_argument("--lossless", action="store_true", help="keep every colour")
    parser.add_argument("--whole", type=int, action="append", default=[],
                        help="keep every frame of this followed deck's run")
    parser.add_argument("--runs", help="comma-separated followed decks to keep (default all)")
    args = parser.parse_args()

    record = json.loads((args.source / "frames.json").read_text())
    target = args.destination / args.source.name
    shutil.rmtree(target, ignore_errors=True)
    target.mkdir(parents=True)
    kept = []
    if args.runs:
        record["runs"] = [r for r in record["runs"]
                          if str(r["follow"]) in args.runs.split(",")]
    for run in record["runs"]:
        # Each run ends where its last kept frame is, so that replay reads no gap as a run.
        frames = keep(record["frames"], run, args.start, args.before, args.after,
                      run["follow"] in args.whole)
        if frames:
            run["panelEnd"] = frames[-1]["at"]
        run.pop("reports", None)
        kept.extend(f for f in frames if f not in kept)
    for frame in kept:
        palette = [] if args.lossless else ["+dither", "-colors", "256"]
        subprocess.run(["convert", str(args.source / frame["file"]), "-strip", *palette,
                        "-define", "png:compression-level=9", str(target / frame["file"])],
                       check=True)
    record["frames"] = kept
    (target / "frames.json").write_text(json.dumps(record, ensure_ascii=False, indent=1) + "\n")
    size = sum(p.stat().st_size for p in target.iterdir())
    print(f"{target}: {len(kept)} frames, {size // 1024} KB")


if __name__ == "__main__":
    main()
