#!/usr/bin/env python3
"""How well a speech recogniser understands single words spoken by MORVANTA, beside espeak-ng.

  tools/measure/intelligibility.py [--words FILE] [--build DIR] [--config CONFIG]... [--sweep]
                                   [--no-espeak] [--show] [--keep DIR]

Every word of the list (default: lyric-words.txt beside this script) is rendered on its own by
morvanta-render: the preset's text replaced by the word, English, play mode "Fras", the transport
stopped and one key held for two seconds. The render is mixed to mono, resampled to 16 kHz and
normalised (sox), then recognised by pocketsphinx_batch with the US English model, restricted by a
grammar to exactly the words of the list. espeak-ng (voice en-us) speaks the same words as the
reference. The score is the share of words recognised as themselves; with n words, guessing gives
1/n. It is a measure to compare settings, not a pass mark.

A configuration CONFIG is LABEL:PRESET:KEY, optionally followed by :ID=VALUE,ID=VALUE... with
morvanta-render --set arguments, and bpm=N for the tempo (default 120); for example
"plain:0:45:rummix=0,uttal=Regler". Without
--config the configurations of DEFAULT_CONFIGS run; --sweep runs SWEEP_CONFIGS as well, the
variants of presets, keys and settings tried to find the clearest voice.

Debian packages: pocketsphinx (pocketsphinx_batch), pocketsphinx-en-us (model and dictionary),
espeak-ng, sox.
"""

import argparse
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import arpabet  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
MODEL = "/usr/share/pocketsphinx/model/en-us/en-us"

# LABEL, preset, key, extra --set arguments.
DEFAULT_CONFIGS = [
    ("preset 0, key 57", "0", 57, []),
    ("preset 0, key 45", "0", 45, []),
]

SWEEP_CONFIGS = [
    ("preset 0, key 45, dry", "0", 45, ["rummix=0", "ekomix=0"]),
    ("preset 0, key 45, breath 0.3", "0", 45, ["breath=0.3"]),
    ("preset 0, key 45, taltempo 0.7", "0", 45, ["taltempo=0.7"]),
    ("preset 0, key 45, gate 1", "0", 45, ["gate=1"]),
    ("preset 0, key 45, STEG 1/8", "0", 45, ["div=1/8"]),
    ("preset 0, key 45, gate 1, STEG 1/8", "0", 45, ["gate=1", "div=1/8"]),
    ("preset 0, key 40, gate 1, STEG 1/8", "0", 40, ["gate=1", "div=1/8"]),
    ("preset 0, key 36, gate 1, STEG 1/8", "0", 36, ["gate=1", "div=1/8"]),
    ("preset 0, key 52, gate 1, STEG 1/8", "0", 52, ["gate=1", "div=1/8"]),
    ("preset 0, key 40, gate 1, STEG 1/8, dry", "0", 40, ["gate=1", "div=1/8", "rummix=0", "ekomix=0"]),
    ("preset 0, key 40, gate 1, STEG 1/8, 90 bpm", "0", 40, ["gate=1", "div=1/8", "bpm=90"]),
    ("preset 0, key 40, gate 1, STEG 1/8 T", "0", 40, ["gate=1", "div=1/8 T"]),
    ("preset 35 (talkbox), key 40, gate 1, STEG 1/8", "35", 40, ["gate=1", "div=1/8"]),
    ("preset 89 (telephone), key 40, gate 1, STEG 1/8", "89", 40, ["gate=1", "div=1/8"]),
    ("preset 18 (vocoder), key 45", "18", 45, []),
    ("preset 61 (deep voice), key 45, gate 1, STEG 1/8", "61", 45, ["gate=1", "div=1/8"]),
    ("preset 131 (small robot), key 57, gate 1, STEG 1/8", "131", 57, ["gate=1", "div=1/8"]),
]


def run(command, **kwargs):
    result = subprocess.run(command, capture_output=True, text=True, **kwargs)
    if result.returncode != 0:
        sys.exit("%s failed (exit %d):\n%s" % (" ".join(command), result.returncode, result.stderr))
    return result.stdout


def read_words(path):
    with open(path, encoding="utf-8") as f:
        return [line.strip() for line in f if line.strip() and not line.startswith("#")]


def to_16k(source, target):
    # The same dither on every run: the recogniser needs its noise floor (digital silence costs it a
    # third of the words) but hears the difference between two random ones.
    run(["sox", "-R", source, "-r", "16000", "-c", "1", "-b", "16", target, "gain", "-n", "-3"])


def render_morvanta(words, folder, build, preset, key, sets):
    render = arpabet.tool("morvanta-render", build)
    for word in words:
        raw = os.path.join(folder, word + ".raw.wav")
        command = [render, "--preset", preset, "--text", word, "--set", "lang=English", "--set", "play=Fras",
                   "--stopped", "--note", "%d:0:4" % key, "--seconds", "2.5", "-o", raw]
        for s in sets:
            command += ["--bpm", s[4:]] if s.startswith("bpm=") else ["--set", s]
        run(command)
        to_16k(raw, os.path.join(folder, word + ".wav"))


def render_espeak(words, folder):
    for word in words:
        raw = os.path.join(folder, word + ".raw.wav")
        run(["espeak-ng", "-v", "en-us", "-w", raw, word])
        to_16k(raw, os.path.join(folder, word + ".wav"))


def recognise(words, folder, cmudict_lines):
    """The hypothesis for every word's file, by pocketsphinx_batch over the whole folder."""
    grammar = os.path.join(folder, "words.gram")
    with open(grammar, "w") as f:
        f.write("#JSGF V1.0;\ngrammar words;\npublic <word> = %s ;\n" % " | ".join(words))
    dictionary = os.path.join(folder, "words.dict")
    with open(dictionary, "w") as f:
        f.writelines(cmudict_lines)
    control = os.path.join(folder, "files.ctl")
    with open(control, "w") as f:
        f.write("".join(w + "\n" for w in words))
    hypotheses = os.path.join(folder, "hyp.txt")
    run(["pocketsphinx_batch", "-hmm", MODEL, "-dict", dictionary, "-jsgf", grammar, "-ctl", control,
         "-cepdir", folder, "-cepext", ".wav", "-adcin", "yes", "-adchdr", "44", "-hyp", hypotheses,
         # A fixed seed: with its own, the recogniser's scores and a few words change from run to run.
         "-seed", "1",
         "-logfn", os.path.join(folder, "pocketsphinx.log")])
    heard = {}
    with open(hypotheses) as f:
        for line in f:
            text, _, rest = line.rstrip("\n").rpartition(" (")
            heard[rest.split()[0]] = text.strip()
    return [heard.get(w, "") for w in words]


def dictionary_lines(words):
    wanted = set(words)
    lines = []
    with open(arpabet.CMUDICT, encoding="latin-1") as f:
        for line in f:
            head = line.split(" ", 1)[0]
            if head.split("(", 1)[0] in wanted:
                lines.append(line)
    missing = wanted - {l.split(" ", 1)[0] for l in lines}
    if missing:
        sys.exit("not in the dictionary: " + " ".join(sorted(missing)))
    return lines


def parse_config(text):
    parts = text.split(":", 3)
    if len(parts) < 3:
        sys.exit("a configuration is LABEL:PRESET:KEY[:ID=VALUE,...], not " + text)
    sets = parts[3].split(",") if len(parts) == 4 and parts[3] else []
    return (parts[0], parts[1], int(parts[2]), sets)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--words", default=os.path.join(HERE, "lyric-words.txt"))
    parser.add_argument("--build", default=os.path.join(HERE, "..", "..", "build"))
    parser.add_argument("--config", action="append", default=[], help="LABEL:PRESET:KEY[:ID=VALUE,...]")
    parser.add_argument("--sweep", action="store_true", help="also run the built-in variants")
    parser.add_argument("--no-espeak", action="store_true")
    parser.add_argument("--show", action="store_true", help="list the words heard wrongly")
    parser.add_argument("--keep", help="keep the audio in this folder")
    args = parser.parse_args()

    words = read_words(args.words)
    lines = dictionary_lines(words)
    configs = [parse_config(c) for c in args.config] or list(DEFAULT_CONFIGS)
    if args.sweep:
        configs += SWEEP_CONFIGS

    runs = [] if args.no_espeak else [("espeak-ng en-us", None, 0, [])]
    runs += configs
    print("%d words; guessing would recognise %.1f %%" % (len(words), 100.0 / len(words)))

    with tempfile.TemporaryDirectory() as scratch:
        base = args.keep or scratch
        for n, (label, preset, key, sets) in enumerate(runs):
            folder = os.path.join(base, "run%02d" % n)
            os.makedirs(folder, exist_ok=True)
            if preset is None:
                render_espeak(words, folder)
            else:
                render_morvanta(words, folder, args.build, preset, key, sets)
            heard = recognise(words, folder, lines)
            right = sum(h == w for h, w in zip(heard, words))
            print("%-52s %3d / %d  %5.1f %%  %s" % (label, right, len(words), 100.0 * right / len(words), " ".join(sets)))
            if args.show:
                print("    heard wrongly: " + ", ".join("%s>%s" % (w, h or "-") for w, h in zip(words, heard) if h != w))
            sys.stdout.flush()


if __name__ == "__main__":
    main()
