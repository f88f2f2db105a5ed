#!/usr/bin/env python3
"""Puts the machine-readable summaries of several suite runs side by side, as the table in
docs/mixxx.md: per configuration and followed deck, "✓ 4.6 s" (right id as playing,
play → playing), "✗" (never), "✗ WRONG id" (a wrong id published).

    tests/mixxx/compare.py main=baseline-summary.json combined=combined-summary.json
A file ending in .jsonl holds frame-replay --json lines instead of a suite summary. Several
files joined by "+" make one column; a later file's configuration replaces an earlier one's.
"""

import json
import pathlib
import sys


def cell(run):
    if run is None:
        return "—"
    text = f"✓ {run['latency']:.1f} s" if run["right"] else "✗"
    if run["wrong"]:
        text += " wrong " + ", ".join(run["wrong"])
    return text


def with_totals(configurations):
    runs = [r for c in configurations for r in c.get("runs", [])]
    missing = sum(max(0, 2 - len(c.get("runs", []))) for c in configurations)
    latencies = sorted(r["latency"] for r in runs if r["right"])
    median = None
    if latencies:
        middle = len(latencies) // 2
        median = (latencies[middle] if len(latencies) % 2
                  else (latencies[middle - 1] + latencies[middle]) / 2)
    return {"configurations": configurations,
            "summary": {"runs": len(runs) + missing, "right": sum(r["right"] for r in runs),
                        "wrongIds": sum(len(r["wrong"]) for r in runs),
                        "medianPlayToPlaying": median}}


def from_replay(text):
    """A suite-like summary of frame-replay --json lines."""
    configurations = {}
    for line in text.splitlines():
        if not line.startswith("{"):
            continue
        outcome = json.loads(line)
        run = {"follow": outcome["follow"], "right": "playToPlaying" in outcome,
               "latency": outcome.get("playToPlaying"), "wrong": outcome["wrongIds"],
               "passed": outcome["passed"]}
        configurations.setdefault(outcome["configuration"], {
            "name": outcome["configuration"], "runs": []})["runs"].append(run)
    return with_totals(sorted(configurations.values(), key=lambda c: c["name"]))


def main():
    columns = []
    for argument in sys.argv[1:]:
        label, _, path = argument.partition("=")
        merged = {}
        for part in path.split("+"):
            text = pathlib.Path(part).read_text()
            summary = from_replay(text) if part.endswith(".jsonl") else json.loads(text)
            merged.update({c["name"]: c for c in summary["configurations"]})
        columns.append((label, with_totals(sorted(merged.values(), key=lambda c: c["name"]))))
    names = []
    for _, summary in columns:
        for configuration in summary["configurations"]:
            if configuration["name"] not in names:
                names.append(configuration["name"])
    header = "| Configuration | " + " | ".join(
        f"{label} deck {deck}" for label, _ in columns for deck in (1, 2)) + " |"
    print(header)
    print("|---" * (1 + 2 * len(columns)) + "|")
    for name in names:
        cells = []
        for _, summary in columns:
            found = next((c for c in summary["configurations"] if c["name"] == name), None)
            runs = {r["follow"]: r for r in (found or {}).get("runs", [])}
            cells += [cell(runs.get(1)), cell(runs.get(2))]
        print(f"| {name} | " + " | ".join(cells) + " |")
    print()
    for label, summary in columns:
        totals = summary["summary"]
        median = totals["medianPlayToPlaying"]
        both = sum(1 for c in summary["configurations"]
                   if len(c.get("runs", [])) == 2 and all(r["passed"] for r in c["runs"]))
        print(f"- {label}: configurations right (deck 1 and deck 2 followed) {both} / "
              f"{len(summary['configurations'])}; "
              f"right id as playing in {totals['right']} of {totals['runs']} runs, "
              f"wrong ids {totals['wrongIds']}, median play → playing "
              + (f"{median:.1f} s" if median is not None else "—"))


if __name__ == "__main__":
    main()
