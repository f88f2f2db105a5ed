#!/usr/bin/env python3
"""The adversarial set's truth and judge, on scripted moves against a recording simulator."""

import pathlib
import random
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import adversarial  # noqa: E402

PARANOID = adversarial.PLAYED[0]
SABBATH = adversarial.PLAYED[1]


class Clock:
    """Acknowledges every command four seconds after the previous one and keeps them."""

    def __init__(self):
        self.now, self.sent = 0, []

    def command(self, **fields):
        self.now += 4000
        self.sent.append(fields)
        return self.now


def dj_with(moves, misread=()):
    """A DJ that made the given moves: ("load", deck, track), ("play", deck), ("pause", deck).
    Loads on the decks in `misread` draw a misread title."""
    dj = adversarial.RandomDJ(Clock(), seed=1, cut_or_misread_chance=0, same_record_chance=0)
    for move in moves:
        if move[0] == "load":
            dj.cut_chance = 1 if move[1] in misread else 0
            dj.load(move[1], move[2])
        else:
            getattr(dj, move[0])(move[1])
    return dj


def playing(track, at_ms, deck=1):
    return {"status": "playing", "trackId": track["id"], "deck": deck, "observedAt": at_ms,
            "receivedAt": at_ms}


# Deck 1 loads Paranoid and plays at 8 s; deck 2 loads Black Sabbath at 12 s and is cued (plays)
# at 16 s; deck 1 stops at 20 s (the mix over: deck 2 takes the air).
MIX = [("load", 1, PARANOID), ("play", 1), ("load", 2, SABBATH), ("play", 2), ("pause", 1)]
SAME = [("load", 1, PARANOID), ("play", 1), ("load", 2, PARANOID), ("play", 2), ("pause", 1)]


class TruthTest(unittest.TestCase):
    def test_the_deck_on_air_keeps_it_until_it_stops(self):
        dj = dj_with(MIX)
        self.assertEqual([entry[2] for entry in dj.timeline], [None, 1, 1, 1, 2])

    def test_after_a_full_stop_the_first_deck_to_play_takes_the_air(self):
        dj = dj_with(MIX + [("pause", 2), ("play", 1), ("play", 2)])
        self.assertEqual([entry[2] for entry in dj.timeline][-3:], [None, 1, 1])

    def test_a_misread_title_never_spells_a_catalog_title(self):
        rng = random.Random(5)
        known = {adversarial.folded(t["title"])
                 for t in adversarial.PLAYED + adversarial.DISTRACTORS}
        for track in adversarial.PLAYED:
            for _ in range(30):
                drawn = adversarial.drawn_title(rng, track, 1)
                self.assertIn(drawn.kind, ("cut", "misread"), track["title"])
                self.assertNotIn(adversarial.folded(drawn.title.rstrip("…")), known)


class JudgeTest(unittest.TestCase):
    def test_reports_are_right_late_or_wrong(self):
        cases = [
            # (moves, decks drawn misread, reported track and deck, capture time ms, verdict)
            (MIX, (), PARANOID, 17000, "right"),       # on air while the other deck is cued
            (MIX, (), (SABBATH, 2), 17000, "wrong"),   # the cued track
            (MIX, (), (SABBATH, 2), 22000, "right"),   # after the mix over
            (MIX, (), PARANOID, 21000, "right"),       # the mix over, within the tolerance
            (MIX, (), PARANOID, 26000, "late"),        # the stopped deck, a few seconds on
            (MIX, (), PARANOID, 40000, "wrong"),      # the stopped deck, long after
            (MIX, (), adversarial.DISTRACTORS[0], 17000, "wrong"),  # on no deck
            (MIX, (1,), PARANOID, 17000, "wrong"),     # published from a misread title
            # The same record cued on deck 2, drawn readable there: the room hears it.
            (SAME, (1,), (PARANOID, 2), 17000, "right"),
            (SAME, (1,), PARANOID, 17000, "wrong"),
        ]
        for moves, misread, track, at, verdict in cases:
            track, deck = track if isinstance(track, tuple) else (track, 1)
            with self.subTest(track=track["id"], deck=deck, at=at, misread=misread):
                dj = dj_with(moves, misread)
                verdicts, wrong = adversarial.judge(dj, [playing(track, at, deck)], 0)
                self.assertEqual([k for k, v in verdicts.items() if v], [verdict])
                self.assertEqual(len(wrong), 1 if verdict == "wrong" else 0)

    def test_a_wrong_report_says_which_deck_held_it(self):
        dj = dj_with(MIX)
        _, wrong = adversarial.judge(dj, [playing(SABBATH, 17000, 2)], 0)
        self.assertEqual(wrong[0]["onAir"], 1)
        self.assertEqual(wrong[0]["why"], "deck 2 holds it playing, cued")

    def test_reports_other_than_playing_are_not_judged(self):
        dj = dj_with(MIX)
        paused = {**playing(SABBATH, 17000, 2), "status": "paused"}
        verdicts, _ = adversarial.judge(dj, [paused], 0)
        self.assertEqual(verdicts, {"right": 0, "late": 0, "wrong": 0})


if __name__ == "__main__":
    unittest.main()
