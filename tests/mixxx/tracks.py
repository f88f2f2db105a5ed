"""The tracks of the Mixxx suite: what the decks hold, what Mixxx's library holds beside
them, and the event catalog with its distractors."""

# Loaded on decks 1 to 4, in this order (accents, apostrophes, a long title).
DECK_TRACKS = [
    {"id": "mx-101", "title": "Ça plane pour moi", "artist": "Plastic Bertrand", "seconds": 200},
    {"id": "mx-102", "title": "L’été indien", "artist": "Joe Dassin", "seconds": 215},
    {"id": "mx-103", "title": "Alors on danse", "artist": "Stromae", "seconds": 190},
    {"id": "mx-104", "title": "Tous les garçons et les filles", "artist": "Françoise Hardy",
     "seconds": 185},
]

# In Mixxx's library (its track table shows them) and in the catalog, never loaded.
LIBRARY_ONLY = [
    {"id": "mx-201", "title": "Alors on danse (Live)", "artist": "Stromae", "seconds": 240},
    {"id": "mx-202", "title": "Papaoutai", "artist": "Stromae", "seconds": 232},
    {"id": "mx-203", "title": "Les Champs-Élysées", "artist": "Joe Dassin", "seconds": 160},
    {"id": "mx-204", "title": "Le temps de l’amour", "artist": "Françoise Hardy", "seconds": 150},
    {"id": "mx-205", "title": "Ça plane", "artist": "Plastic Bertrand", "seconds": 170},
]

# In the catalog only: shorter titles and live versions of the loaded tracks.
CATALOG_ONLY = [
    {"id": "mx-301", "title": "L’été", "artist": "Joe Dassin"},
    {"id": "mx-302", "title": "Ça plane pour moi (Live)", "artist": "Plastic Bertrand"},
    {"id": "mx-303", "title": "Alors", "artist": "Stromae"},
    {"id": "mx-304", "title": "Tous les garçons", "artist": "Françoise Hardy"},
    {"id": "mx-305", "title": "L’été indien (Live)", "artist": "Joe Dassin"},
]

_WORDS = ["Nuit", "Soleil", "Rivière", "Écho", "Lumière", "Danse", "Horizon", "Velours",
          "Orage", "Sirène", "Minuit", "Azur"]


def catalog():
    """The event catalog: every loaded and library track, the distractors and fillers."""
    tracks = [{"id": t["id"], "title": t["title"], "artist": t["artist"]}
              for t in DECK_TRACKS + LIBRARY_ONLY + CATALOG_ONLY]
    for i in range(60):
        tracks.append({"id": f"fill-{i:02d}",
                       "title": f"{_WORDS[i % 12]} {_WORDS[(i // 12 + 3) % 12]}",
                       "artist": f"Artiste {i}"})
    return tracks
