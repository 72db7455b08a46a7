"""The sound of a run: the exports and renders as 32-bit float WAV files, their level per second and
their phrase onsets, and the comparisons run_ardour_test.py makes of them."""

import array
import math
import struct
import sys

RATE = 48000
BLOCK = 256
BPM = 120
BARS = 4
FRAMES = BARS * 4 * 60 * RATE // BPM

# A phrase onset: the first sample above -20 dBFS after a whole second below it. The phrase peaks
# near -3 dBFS; its reverb tail stays below -25 dBFS.
ONSET_THRESHOLD = 0.1
ONSET_QUIET_S = 1.0
# Both run the processor in 256-sample blocks from beat 0, so a step falls on the same sample in
# both. What may differ: the block in which the host's position first reaches the plugin (one
# block, 5.3 ms), Ardour's rounding of that position to 1/1920 beat (0.26 ms at 120 BPM), and the
# limiter's lookahead the plugin reports (1.5 ms at 48 kHz), which the render takes out and
# Ardour's export of an instrument track leaves in (Ardour's onsets come 1.3 ms later). Together
# 7.1 ms; 8 ms.
ONSET_TOLERANCE_S = 0.008
# Seconds in which the render is louder than this are compared; the tails (-45 dBFS and below)
# hold mostly reverb that started from another state.
SPEAKING_DBFS = -30.0
LEVEL_TOLERANCE_DB = 2.0

# The reopened project against the same project before saving: both are Ardour's exports of the
# same session from position 0, so they differ only if the plugin came back in another state.
# Preset 1 is a ROBOT preset in "Takt" that speaks twice in four bars, and -6 dB on VOLYM moves
# its level by about 5 dB (its limiter takes some): a lost preset or a lost setting shows in every
# speaking second. Seconds down to -60 dBFS (the voice and its echo and reverb) are compared;
# below that only the reverb's last tail. Onsets: the same samples but for the limiter's
# lookahead, should Ardour compensate it in one run and not the other (1.5 ms); 2 ms.
REOPEN_PRESET = 1
REOPEN_SET = ("vol", -6.0)
REOPEN_COMPARED_DBFS = -60.0
REOPEN_LEVEL_TOLERANCE_DB = 0.5
REOPEN_ONSET_TOLERANCE_S = 0.002


def read_wav(path):
    """Returns (rate, channels, interleaved float samples) of a 32-bit float WAV, or raises."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError("not a WAV file")
    fmt = None
    samples = None
    pos = 12
    while pos + 8 <= len(data):
        chunk, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if len(body) < size:
            raise ValueError("chunk '%s' cut short" % chunk.decode("latin-1"))
        if chunk == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
            if fmt[0] == 0xFFFE and len(body) >= 26:   # extensible: the sub-format's tag
                fmt = (struct.unpack("<H", body[24:26])[0],) + fmt[1:]
        elif chunk == b"data":
            samples = body
        pos += 8 + size + (size & 1)
    if fmt is None or samples is None:
        raise ValueError("no fmt or data chunk")
    tag, channels, rate, _, _, bits = fmt
    if tag != 3 or bits != 32:
        raise ValueError("not 32-bit float (format %d, %d bits)" % (tag, bits))
    values = array.array("f")
    values.frombytes(samples[:len(samples) - len(samples) % 4])
    if sys.byteorder != "little":
        values.byteswap()
    return rate, channels, values


def levels_per_second(channels, samples):
    frames = len(samples) // channels
    levels = []
    for start in range(0, frames, RATE):
        end = min(frames, start + RATE)
        chunk = samples[start * channels:end * channels]
        mean_square = sum(x * x for x in chunk) / max(1, len(chunk))
        levels.append(10.0 * math.log10(mean_square) if mean_square > 0 else -math.inf)
    return levels


def onsets(channels, samples):
    quiet = int(ONSET_QUIET_S * RATE)
    last_loud = -quiet - 1
    found = []
    for frame in range(len(samples) // channels):
        base = frame * channels
        if max(abs(samples[base + c]) for c in range(channels)) > ONSET_THRESHOLD:
            if frame - last_loud > quiet:
                found.append(frame / RATE)
            last_loud = frame
    return found


def format_db(value):
    return "  -inf" if value == -math.inf else "%6.1f" % value


def compare_sound(label, ardour_wav, reference_wav, failures):
    """The "sound" comparison of an Ardour export with a render; appends failures."""
    _, _, ardour_samples = read_wav(ardour_wav)
    _, ref_channels, ref_samples = read_wav(reference_wav)
    ardour_levels = levels_per_second(2, ardour_samples)
    ref_levels = levels_per_second(ref_channels, ref_samples)
    print("\nLevel per second, dBFS RMS (s: %s / morvanta-render):" % label)
    print("  " + "  ".join("%d: %s / %s" % (s, format_db(a).strip(), format_db(r).strip())
                           for s, (a, r) in enumerate(zip(ardour_levels, ref_levels))))
    for second, (a, r) in enumerate(zip(ardour_levels, ref_levels)):
        if r > SPEAKING_DBFS and not abs(a - r) <= LEVEL_TOLERANCE_DB:
            failures.append("second %d: %s %s dBFS, the render %s dBFS" % (
                second, label, format_db(a).strip(), format_db(r).strip()))

    ardour_onsets = onsets(2, ardour_samples)
    ref_onsets = onsets(ref_channels, ref_samples)
    print("Phrase onsets, s: %s %s; morvanta-render %s" % (
        label, ", ".join("%.4f" % t for t in ardour_onsets) or "none",
        ", ".join("%.4f" % t for t in ref_onsets) or "none"))
    if len(ref_onsets) < 2:
        failures.append("the render speaks %d time(s) in %d bars: no repeat to compare" % (
            len(ref_onsets), BARS))
    for t in ref_onsets:
        if not any(abs(a - t) <= ONSET_TOLERANCE_S for a in ardour_onsets):
            failures.append("the render's phrase at %.3f s is missing in %s" % (t, label))
    for a in ardour_onsets:
        if not any(abs(a - t) <= ONSET_TOLERANCE_S for t in ref_onsets):
            failures.append("%s starts a phrase at %.3f s, the render does not" % (label, a))


def compare_reopened(before_wav, after_wav, failures):
    """The reopened project's export against the export before saving; appends failures."""
    _, _, before = read_wav(before_wav)
    _, _, after = read_wav(after_wav)
    before_levels = levels_per_second(2, before)
    after_levels = levels_per_second(2, after)
    print("\nLevel per second, dBFS RMS (s: before saving / reopened):")
    print("  " + "  ".join("%d: %s / %s" % (s, format_db(b).strip(), format_db(a).strip())
                           for s, (b, a) in enumerate(zip(before_levels, after_levels))))
    for second, (b, a) in enumerate(zip(before_levels, after_levels)):
        if max(b, a) > REOPEN_COMPARED_DBFS and not abs(a - b) <= REOPEN_LEVEL_TOLERANCE_DB:
            failures.append("second %d: %s dBFS before saving, %s dBFS reopened" % (
                second, format_db(b).strip(), format_db(a).strip()))

    before_onsets = onsets(2, before)
    after_onsets = onsets(2, after)
    print("Phrase onsets, s: before saving %s; reopened %s" % (
        ", ".join("%.4f" % t for t in before_onsets) or "none",
        ", ".join("%.4f" % t for t in after_onsets) or "none"))
    if len(before_onsets) != len(after_onsets) or any(
            abs(a - b) > REOPEN_ONSET_TOLERANCE_S for a, b in zip(before_onsets, after_onsets)):
        failures.append("the phrases start at other times after reopening")

