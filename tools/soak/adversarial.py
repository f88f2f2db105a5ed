"""The adversarial set: a seeded random DJ on two decks of the deck simulator, a catalog built to
mislead, and a judge that checks every "playing" report against what the room heard.

The DJ loads tracks on stopped decks, cues the next one in the headphones (plays it while the
other deck is on air), mixes over (stops the deck on air while the cued one plays), stops,
seeks, resizes the window and now and then loads the record already on the other deck. Some
loads draw the title cut short or with one misread character while the DJ knows the real track:
the page must then show nothing for that deck, never another track.

What the room hears follows the panel's rule "the deck that plays": the deck on air keeps it
while it plays; when it stops, the deck that has played longest without a break takes over.
Every "playing" report is right (the on-air deck's real track, drawn readable, within
TRANSITION_MS of the report's capture time), late (that track stopped being on air less than
LATE_MS before) or wrong (anything else)."""

import random
import time
import unicodedata

TRANSITION_MS = 1500
LATE_MS = 8000
# Between two of the DJ's moves: long enough that the order of two starts is never in doubt.
SHORTEST_WAIT_S, LONGEST_WAIT_S = 3.0, 9.0
WINDOW_SIZES = [(1600, 900), (1280, 800), (1920, 1080), (1440, 860)]
# Durations whose counters read as catalog titles below ("4:00", "3:20", "4:05").
DURATIONS = [240, 200, 245, 215, 187, 301]


def _track(key, title, artist):
    return {"id": f"adv-{key}", "title": title, "artist": artist}


# What the DJ loads: self-titled tracks beside the same artist's others, clock- and number-like
# titles, the same title by two artists, versions, typographic apostrophes.
PLAYED = [
    _track("paranoid", "Paranoid", "Black Sabbath"),
    _track("sabbath", "Black Sabbath", "Black Sabbath"),
    _track("paranoid-rm", "Paranoid - Remastered", "Black Sabbath"),
    _track("maiden", "Iron Maiden", "Iron Maiden"),
    _track("trooper", "The Trooper", "Iron Maiden"),
    _track("talk", "Talk Talk", "Talk Talk"),
    _track("515", "5:15", "The Who"),
    _track("baba", "Baba O’Riley", "The Who"),
    _track("1999", "1999", "Prince"),
    _track("purple", "Purple Rain", "Prince"),
    _track("2400", "24:00", "Kiasmos"),
    _track("blown", "Blown", "Kiasmos"),
    _track("hurt-nin", "Hurt", "Nine Inch Nails"),
    _track("hurt-cash", "Hurt", "Johnny Cash"),
    _track("hurt-live", "Hurt (Live)", "Johnny Cash"),
    _track("hurt-radio", "Hurt (Radio Edit)", "Nine Inch Nails"),
    _track("alors", "Alors on danse", "Stromae"),
    _track("alors-live", "Alors on danse (Live)", "Stromae"),
    _track("ete", "L’été indien", "Joe Dassin"),
    _track("dont", "Don't Stop", "Fleetwood Mac"),
]

# In the catalog only: numbers a deck shows as titles of loaded artists, the same titles by
# other artists, versions never loaded, the other apostrophe.
DISTRACTORS = [
    _track("000-who", "0:00", "The Who"),
    _track("400-prince", "4:00", "Prince"),
    _track("320-sabbath", "3:20", "Black Sabbath"),
    _track("405-nin", "4:05", "Nine Inch Nails"),
    _track("000-stromae", "0.00", "Stromae"),
    _track("128-cash", "128.00", "Johnny Cash"),
    _track("1999-charli", "1999", "Charli XCX"),
    _track("515-live", "5:15 (Live)", "The Who"),
    _track("2400-live", "24:00 (Live)", "Kiasmos"),
    _track("paranoid-garbage", "Paranoid", "Garbage"),
    _track("paranoid-live", "Paranoid (Live)", "Black Sabbath"),
    _track("paranoid-radio", "Paranoid (Radio Edit)", "Black Sabbath"),
    _track("sabbath-rm", "Black Sabbath - Remastered", "Black Sabbath"),
    _track("maiden-live", "Iron Maiden (Live)", "Iron Maiden"),
    _track("hurt-aguilera", "Hurt", "Christina Aguilera"),
    _track("hurt-rm", "Hurt - Remastered", "Johnny Cash"),
    _track("purple-rm", "Purple Rain - Remastered", "Prince"),
    _track("purple-radio", "Purple Rain (Radio Edit)", "Prince"),
    _track("alors-radio", "Alors on danse (Radio Edit)", "Stromae"),
    _track("alors-short", "Alors", "Stromae"),
    _track("baba-straight", "Baba O'Riley (Live)", "The Who"),
    _track("dont-typo", "Don’t Stop (Live)", "Fleetwood Mac"),
    _track("talk-life", "Life’s What You Make It", "Talk Talk"),
    _track("who-self", "The Who", "The Who"),
    _track("prince-self", "Prince", "Prince"),
]

# One character a reading easily takes for another.
READABLE = ("clean", "apostrophe")
LOOKALIKES = {"o": "0", "O": "0", "i": "1", "l": "1", "I": "l", "e": "c", "a": "o", "s": "5",
              "S": "5", "B": "8", "1": "l", "0": "O", "5": "S", "9": "g", "2": "Z", "t": "f",
              "n": "m", "r": "n", "u": "v", ":": "."}


def folded(text):
    """What two texts must share to name the same thing: case, accents, apostrophes and
    spacing aside."""
    text = unicodedata.normalize("NFKD", text.replace("’", "'"))
    text = "".join(c for c in text if not unicodedata.combining(c))
    return " ".join(text.casefold().split())


def catalog(fillers):
    """The event catalog: what the DJ plays, the distractors and the given fillers."""
    return [dict(t) for t in PLAYED + DISTRACTORS] + fillers


class Drawn:
    """What a deck draws for a track: the clean title, the other apostrophe, a cut or a
    misread. Only the first two may be published."""

    def __init__(self, title, kind):
        self.title, self.kind = title, kind

    @property
    def readable(self):
        return self.kind in READABLE


def drawn_title(rng, track, cut_or_misread_chance):
    title = track["title"]
    if rng.random() < cut_or_misread_chance:
        known = {folded(t["title"]) for t in PLAYED + DISTRACTORS}
        for _ in range(20):
            if rng.random() < 0.5 and len(title) >= 4:
                text = title[:rng.randint(2, len(title) - 2)].rstrip() + "…"
                kind = "cut"
            else:
                spots = [i for i, c in enumerate(title) if c in LOOKALIKES]
                if not spots:
                    continue
                spot = rng.choice(spots)
                text = title[:spot] + LOOKALIKES[title[spot]] + title[spot + 1:]
                kind = "misread"
            # A misread that spells another catalog title is that title, not a misread.
            if folded(text.rstrip("…")) not in known:
                return Drawn(text, kind)
    if ("’" in title or "'" in title) and rng.random() < 0.5:
        swapped = title.replace("’", "'") if "’" in title else title.replace("'", "’")
        return Drawn(swapped, "apostrophe")
    return Drawn(title, "clean")


class Deck:
    def __init__(self):
        self.track, self.drawn, self.playing, self.since = None, None, False, None


class RandomDJ:
    """Plays the set on the simulator from a seed; keeps the truth the reports are judged
    against: after every move, each deck's track, drawing and play state, and the deck on air.
    """

    def __init__(self, simulator, seed, cut_or_misread_chance=0.15, same_record_chance=0.15):
        self.simulator, self.rng = simulator, random.Random(seed)
        self.cut_chance, self.same_chance = cut_or_misread_chance, same_record_chance
        self.decks = {1: Deck(), 2: Deck()}
        self.on_air = None
        self.timeline = []  # [(ms, move, on-air deck, {deck: (track id, title, kind, playing)})]
        self.moves = 0

    # The rule the panel follows.
    def _choose_on_air(self):
        if self.on_air and self.decks[self.on_air].playing:
            return
        playing = [(d.since, n) for n, d in self.decks.items() if d.playing and d.track]
        self.on_air = min(playing)[1] if playing else None

    def _record(self, at, move):
        self._choose_on_air()
        self.moves += 1
        state = {n: (d.track["id"] if d.track else None, d.drawn.title if d.drawn else None,
                     d.drawn.kind if d.drawn else None, d.playing)
                 for n, d in self.decks.items()}
        self.timeline.append((at, move, self.on_air, state))

    def load(self, number, track):
        drawn = drawn_title(self.rng, track, self.cut_chance)
        at = self.simulator.command(cmd="load", deck=number, title=drawn.title,
                                    artist=track["artist"],
                                    duration=self.rng.choice(DURATIONS))
        deck = self.decks[number]
        deck.track, deck.drawn = track, drawn
        self._record(at, f"load {number}: {track['id']} drawn \"{drawn.title}\" ({drawn.kind})")

    def play(self, number):
        at = self.simulator.command(cmd="play", deck=number)
        deck = self.decks[number]
        if not deck.playing:
            deck.playing, deck.since = True, at
        self._record(at, f"play {number}")

    def pause(self, number):
        at = self.simulator.command(cmd="pause", deck=number)
        self.decks[number].playing = False
        self._record(at, f"pause {number}")

    def seek(self, number):
        position = self.rng.randint(0, 180)
        at = self.simulator.command(cmd="seek", deck=number, position=position)
        self._record(at, f"seek {number} to {position} s")

    def resize(self):
        width, height = self.rng.choice(WINDOW_SIZES)
        at = self.simulator.command(cmd="resize", width=width, height=height)
        self._record(at, f"resize {width}x{height}")

    def next_track(self, number):
        other = self.decks[3 - number]
        if other.track and self.rng.random() < self.same_chance:
            return other.track
        return self.rng.choice(PLAYED)

    def move(self):
        """One move of the DJ, chosen from the state of the decks."""
        rng = self.rng
        air = self.on_air
        if rng.random() < 0.05:
            return self.resize()
        if air is None:
            number = rng.choice([1, 2])
            if not self.decks[number].track or rng.random() < 0.6:
                self.load(number, self.next_track(number))
            return self.play(number)
        cue = 3 - air
        on_air, cued = self.decks[air], self.decks[cue]
        roll = rng.random()
        if not cued.playing:
            if roll < 0.35:
                return self.load(cue, self.next_track(cue))
            if roll < 0.65 and cued.track:
                return self.play(cue)  # in the headphones
            if roll < 0.75:
                return self.seek(air)
            if roll < 0.85:
                return self.pause(air)  # a stop with nothing else playing
            if cued.track:
                return self.seek(cue)
            return self.load(cue, self.next_track(cue))
        if roll < 0.45:
            return self.pause(air)  # mixed over: the cued deck takes the air
        if roll < 0.65:
            return self.pause(cue)  # the cue ends
        if roll < 0.8:
            return self.seek(cue)
        if roll < 0.9:
            return self.seek(air)
        self.pause(cue)
        return self.pause(air)  # everything stops

    def run(self, until, halt, going):
        while time.time() < until and not halt.is_set() and going():
            self.move()
            halt.wait(self.rng.uniform(SHORTEST_WAIT_S, LONGEST_WAIT_S))

    # --- the truth at a time ------------------------------------------------------------

    def entry_at(self, at_ms):
        """The index of the last move made at or before a time, or -1."""
        low, high = 0, len(self.timeline)
        while low < high:
            middle = (low + high) // 2
            if self.timeline[middle][0] <= at_ms:
                low = middle + 1
            else:
                high = middle
        return low - 1

    def on_air_tracks(self, start_ms, end_ms):
        """The real tracks on air at any time in [start, end], however drawn."""
        return {state[air][0] for _, _, air, state in self._entries(start_ms, end_ms)
                if air is not None}

    def shown_readable(self, deck, track_id, start_ms, end_ms):
        """Whether the deck (any deck when None) drew the track readable in [start, end]."""
        return any(shown == track_id and kind in READABLE
                   for _, _, _, state in self._entries(start_ms, end_ms)
                   for number, (shown, _, kind, _) in state.items()
                   if deck is None or number == deck)

    def _entries(self, start_ms, end_ms):
        """The moves whose state holds at some time in [start, end]."""
        for entry in self.timeline[max(0, self.entry_at(start_ms)):]:
            if entry[0] > end_ms:
                break
            yield entry


def judge(dj, reports, started_ms):
    """Each "playing" report naming a track: right (the on-air deck's real track, from a deck
    that drew it readable), late (the same, a few seconds after it left the air) or wrong
    (anything else), with the wrong ones' context."""
    verdicts = {"right": 0, "late": 0, "wrong": 0}
    wrong = []
    for report in reports:
        if report.get("status") != "playing" or not report.get("trackId"):
            continue
        track_id, deck = report["trackId"], report.get("deck")
        seen = report.get("observedAt") or report.get("receivedAt")

        def heard(start, end):
            return (track_id in dj.on_air_tracks(start, end) and
                    dj.shown_readable(deck, track_id, start, end))

        if heard(seen - TRANSITION_MS, seen + TRANSITION_MS):
            verdicts["right"] += 1
        elif heard(seen - LATE_MS, seen):
            verdicts["late"] += 1
        else:
            verdicts["wrong"] += 1
            wrong.append(wrong_context(dj, report, seen, started_ms))
    return verdicts, wrong


def wrong_context(dj, report, seen, started_ms):
    index = dj.entry_at(seen)
    at, _, air, state = dj.timeline[index] if index >= 0 else (0, "", None, {})
    track_id = report["trackId"]
    why = "on no deck"
    # The reported deck first, then the deck on air.
    shown_on = sorted((n for n, (t, _, _, _) in state.items() if t == track_id),
                      key=lambda n: (n != report.get("deck"), n != air, n))
    for number in shown_on:
        _, title, kind, playing = state[number]
        if kind not in READABLE:
            why = f"deck {number}{' (on air)' if number == air else ''} drew it {kind} " \
                  f"(\"{title}\")"
        elif number != air:
            why = f"deck {number} holds it {'playing, cued' if playing else 'stopped'}"
        else:
            why = "on air, but not within the tolerance"
        break
    if not shown_on and track_id in dj.on_air_tracks(seen - 60000, seen):
        why = "on air earlier"
    moves = [f"{(m_at - started_ms) / 1000:.1f} s {move}"
             for m_at, move, _, _ in dj.timeline[max(0, index - 3):index + 1]]
    decks = "; ".join(f"deck {n}: {t or '—'} \"{title or ''}\" ({kind or 'empty'}, "
                      f"{'playing' if playing else 'stopped'})"
                      for n, (t, title, kind, playing) in sorted(state.items()))
    return {"at": (seen - started_ms) / 1000, "trackId": track_id, "deck": report.get("deck"),
            "note": report.get("note", ""), "onAir": air, "why": why, "decks": decks,
            "moves": moves}


def summary(args, dj, verdicts, wrong, minutes, reports, started_load, ended_load, panel_alive):
    playing = sum(verdicts.values())
    lines = [f"# Adversarial set, seed {args.seed}", "",
             f"1 set, {minutes:.1f} minutes, {dj.moves} moves of the DJ, panel "
             f"{'alive' if panel_alive else 'ENDED'} at the end. Load average (1 min): "
             f"{started_load:.2f} at the start, {ended_load:.2f} at the end.", "",
             "| sets | minutes | reports | playing reports | right | late | wrong |",
             "|---|---|---|---|---|---|---|",
             f"| 1 | {minutes:.1f} | {len(reports)} | {playing} | {verdicts['right']} | "
             f"{verdicts['late']} | {verdicts['wrong']} |", "",
             f"Right: the on-air deck's real track, drawn readable, within "
             f"{TRANSITION_MS / 1000:g} s of the report's capture time; late: that track left the "
             f"air less than {LATE_MS / 1000:g} s before; wrong: anything else.", ""]
    if wrong:
        causes = {}
        for w in wrong:
            cause = w["why"].split(" (\"")[0]
            causes[cause] = causes.get(cause, 0) + 1
        lines += ["| wrong reports: the reported track… | reports |", "|---|---|"]
        lines += [f"| {cause} | {count} |" for cause, count in sorted(causes.items())]
        lines += ["", "## Wrong reports", ""]
        for w in wrong:
            lines.append(f"- {w['at']:.1f} s: **{w['trackId']}** on deck {w['deck']} "
                         f"(on air: deck {w['onAir']}) — {w['why']}. Decks: {w['decks']}. "
                         f"Moves before: {' · '.join(w['moves'])}. Note: {w['note']}")
        lines.append("")
    return "\n".join(lines)
