"""ARPAbet (the CMU Pronouncing Dictionary's phoneme set) to MORVANTA's phoneme ids.

The table follows the dictionary pronunciation: diphthongs as a vowel and a glide, unstressed AH
and IH as schwa, ER as schwa and r, CH and JH as two phonemes. Only ids are compared, so length
marks and glide flags do not appear here. Adjust freely; both measures read it.
"""

import os

CMUDICT = "/usr/share/pocketsphinx/model/en-us/cmudict-en-us.dict"

# MORVANTA phoneme ids by name (the order of the engine's inventory).
ID = {
    "i": 1, "ɪ": 2, "y": 3, "e": 4, "ɛ": 5, "æ": 6, "ø": 7, "œ": 8, "ɑ": 9, "a": 10, "ʌ": 11,
    "u": 12, "o": 13, "ɔ": 14, "ʉ": 15, "ɵ": 16, "ə": 17, "ʊ": 18, "m": 19, "n": 20, "ŋ": 21,
    "l": 22, "r": 23, "ɹ": 24, "j": 25, "w": 26, "f": 27, "s": 28, "ʃ": 29, "ɕ": 30, "θ": 31,
    "h": 32, "v": 33, "z": 34, "ð": 35, "ʒ": 36, "p": 37, "t": 38, "k": 39, "b": 40, "d": 41,
    "g": 42,
}
SYMBOL = {v: k for k, v in ID.items()}

# One ARPAbet phoneme to symbols. AH and IH depend on the stress and are
# handled in to_ids.
TABLE = {
    "AA": "ɑ", "AE": "æ", "AO": "ɔ", "AW": "a ʊ", "AY": "a i", "EH": "ɛ", "ER": "ə ɹ", "EY": "ɛ i",
    "IY": "i", "OW": "o ʊ", "OY": "o i", "UH": "ʊ", "UW": "u",
    "B": "b", "CH": "t ʃ", "D": "d", "DH": "ð", "F": "f", "G": "g", "HH": "h", "JH": "d ʒ",
    "K": "k", "L": "l", "M": "m", "N": "n", "NG": "ŋ", "P": "p", "R": "ɹ", "S": "s", "SH": "ʃ",
    "T": "t", "TH": "θ", "V": "v", "W": "w", "Y": "j", "Z": "z", "ZH": "ʒ",
}


VOWELS = {"AA", "AE", "AH", "AO", "AW", "AY", "EH", "ER", "EY", "IH", "IY", "OW", "OY", "UH", "UW"}


def stressed_vowel(bases):
    """The index of the stressed vowel. pocketsphinx's copy of the dictionary has no stress marks,
    so it is guessed: the only vowel, else the first that is not AH, IH, ER or a final IY."""
    vowels = [k for k, b in enumerate(bases) if b in VOWELS]
    if len(vowels) <= 1:
        return vowels[0] if vowels else -1
    for k in vowels:
        if bases[k] not in ("AH", "IH", "ER") and not (bases[k] == "IY" and k == vowels[-1]):
            return k
    return vowels[0]


def to_ids(arpabet):
    """A list of ARPAbet phonemes (stress digits, if any, are ignored) as MORVANTA phoneme ids."""
    bases = [p.rstrip("012") for p in arpabet]
    stressed = stressed_vowel(bases)
    out = []
    for k, base in enumerate(bases):
        nxt = bases[k + 1] if k + 1 < len(bases) else ""
        if base == "AH":
            symbols = "ʌ" if k == stressed else "ə"
        elif base == "IH":
            symbols = "ɪ" if k == stressed or nxt == "NG" else "ə"
        elif base == "AO" and nxt == "R":
            symbols = "o"
        else:
            symbols = TABLE[base]
        out += [ID[s] for s in symbols.split()]
    return out


def load_cmudict(path=CMUDICT):
    """The first pronunciation of every word, as ARPAbet lists."""
    words = {}
    with open(path, encoding="latin-1") as f:
        for line in f:
            parts = line.split()
            if len(parts) < 2 or "(" in parts[0]:
                continue
            words.setdefault(parts[0], parts[1:])
    return words


def notate(ids):
    return " ".join(SYMBOL.get(i, "?") for i in ids)


def tool(name, build_dir):
    """The path of a MORVANTA tool: $MORVANTA_BUILD, then the given build tree."""
    build = os.environ.get("MORVANTA_BUILD", build_dir)
    sub = {"morvanta-phonemes": "phonemes", "morvanta-render": "render"}[name]
    return os.path.join(build, "tools", sub, name)
