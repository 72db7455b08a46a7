#!/usr/bin/env python3
"""How many of the most frequent English words morvanta-phonemes spells as the CMU Pronouncing
Dictionary does, and its phoneme error rate against it.

  tools/measure/spelling_share.py [--count 1000] [--rules | --dictionary] [--build DIR] [--show N]

Frequencies: the unigrams of pocketsphinx's US English language model (en-us.lm.bin), converted to
text with sphinx_lm_convert. Words: the most probable unigrams that are in the dictionary and made
of letters and apostrophes. Comparison: phoneme ids only (no length or glide marks); the dictionary
side goes through arpabet.py. The phoneme error rate is the edit distance summed over the words
divided by the number of dictionary phonemes.

Debian packages: pocketsphinx-en-us (model and dictionary), sphinxbase-utils (sphinx_lm_convert).
"""

import argparse
import json
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import arpabet  # noqa: E402

LM = "/usr/share/pocketsphinx/model/en-us/en-us.lm.bin"
HERE = os.path.dirname(os.path.abspath(__file__))


def frequent_words(count, cmudict):
    """Unigrams by falling probability. sphinx_lm_convert of Debian 12 writes the unigrams and then
    stops on an assertion while writing the bigrams, so its exit status is ignored; the unigram
    section it leaves is complete but for the alphabetically last few words (after "zim")."""
    with tempfile.TemporaryDirectory() as tmp:
        arpa = os.path.join(tmp, "en-us.arpa")
        subprocess.run(["sphinx_lm_convert", "-i", LM, "-o", arpa, "-ofmt", "arpa"],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        unigrams = []
        section = False
        with open(arpa, encoding="latin-1") as f:
            for line in f:
                if line.startswith("\\1-grams:"):
                    section = True
                    continue
                if line.startswith("\\2-grams:") or line.startswith("\\end\\"):
                    break
                parts = line.split()
                if section and len(parts) >= 2:
                    try:
                        unigrams.append((float(parts[0]), parts[1]))
                    except ValueError:
                        pass
    if len(unigrams) < 10000:
        sys.exit("sphinx_lm_convert gave too few unigrams (%d); is sphinxbase-utils installed?" % len(unigrams))
    unigrams.sort(key=lambda u: -u[0])
    words = [w for _, w in unigrams if re.fullmatch(r"[a-z][a-z']*", w) and w in cmudict]
    return words[:count]


def morvanta_spellings(words, mode, build):
    """Phoneme ids per word from morvanta-phonemes --lang en --json, one word per line."""
    command = [arpabet.tool("morvanta-phonemes", build), "--lang", "en", "--json"]
    if mode:
        command.append("--" + mode)
    command += ["--lines", "-"]
    result = subprocess.run(command, input="\n".join(words) + "\n", capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit("%s failed (exit %d):\n%s" % (" ".join(command), result.returncode, result.stderr))
    lines = result.stdout.splitlines()
    if len(lines) != len(words):
        sys.exit("morvanta-phonemes gave %d lines for %d words" % (len(lines), len(words)))
    spellings = []
    for line in lines:
        ids = []
        for syllable in json.loads(line)["syllables"]:
            ids += syllable["ph"]
        spellings.append(ids)
    return spellings


def edit_distance(a, b):
    row = list(range(len(b) + 1))
    for i, x in enumerate(a, 1):
        prev, row[0] = row[0], i
        for j, y in enumerate(b, 1):
            prev, row[j] = row[j], min(row[j] + 1, row[j - 1] + 1, prev + (x != y))
    return row[len(b)]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--count", type=int, default=1000)
    mode = parser.add_mutually_exclusive_group()
    mode.add_argument("--rules", dest="mode", action="store_const", const="rules")
    mode.add_argument("--dictionary", dest="mode", action="store_const", const="dictionary")
    parser.add_argument("--build", default=os.path.join(HERE, "..", "..", "build"))
    parser.add_argument("--show", type=int, default=0, help="print the first N words spelled differently")
    args = parser.parse_args()

    cmudict = arpabet.load_cmudict()
    words = frequent_words(args.count, cmudict)
    ours = morvanta_spellings(words, args.mode, args.build)

    equal = errors = reference = 0
    shown = 0
    for word, got in zip(words, ours):
        want = arpabet.to_ids(cmudict[word])
        distance = edit_distance(got, want)
        equal += distance == 0
        errors += distance
        reference += len(want)
        if distance and shown < args.show:
            print("%-12s %-22s dictionary %s" % (word, arpabet.notate(got), arpabet.notate(want)))
            shown += 1

    print("mode %s: %d words, %d spelled as the dictionary (%.1f %%), phoneme error rate %.1f %%"
          % (args.mode or "default", len(words), equal, 100.0 * equal / len(words), 100.0 * errors / reference))


if __name__ == "__main__":
    main()
