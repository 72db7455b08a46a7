#include "engine/SpeechVoice.h"

#include "engine/Phonemes.h"

#include <algorithm>
#include <cmath>

namespace morvanta
{
namespace
{

constexpr VoiceTargets neutralTargets { 500.0f, 1500.0f, 2500.0f, 80.0f, 100.0f, 140.0f, 0.0f, 0.0f, 0.0f, 3000.0f, 2000.0f };
constexpr int schwa = 17;

int classOf (int id) noexcept { return (int) phDef (std::min (id, 42)).phClass; }
bool isVowelId (int id) noexcept { return classOf (id) == (int) PhonemeClass::Vowel; }

bool isStopClass (int c) noexcept
{
    return c == (int) PhonemeClass::VoicelessStop || c == (int) PhonemeClass::VoicedStop;
}

void copyFormants (VoiceTargets& t, const PhonemeDef& row) noexcept
{
    t.f1 = row.f1;
    t.f2 = row.f2;
    t.f3 = row.f3;
    t.bw1 = row.bw1;
    t.bw2 = row.bw2;
    t.bw3 = row.bw3;
}

} // namespace

void SpeechVoice::reset (float newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    segmentCount = 0;
    segmentIndex = 0;
    segmentElapsed = 0.0f;
    gate = 0.0f;
    gateTarget = 0.0f;
    active = false;
    hold = false;
    released = false;
    sonorant = false;
    current = neutralTargets;
    target = neutralTargets;
    sources[0].reset (0.0f, 19088743u);
    sources[1].reset (0.37f, 124076833u);
    clearFilterStates();
    tilt[0] = tilt[1] = 0.0f;
    noiseState = 11259375u;
}

void SpeechVoice::clearFilterStates() noexcept
{
    for (auto& channel : formants)
        for (auto& r : channel)
            r.y1 = r.y2 = 0.0f;

    noiseFilters[0].reset();
    noiseFilters[1].reset();
}

bool SpeechVoice::append (const Segment& s) noexcept
{
    if (segmentCount >= kMaxSegments)
        return false;

    segments[segmentCount++] = s;
    return true;
}

void SpeechVoice::expand (const Syllable& syllable, float stepSeconds, const VoiceSettings& settings, bool reversed) noexcept
{
    hold = ! (stepSeconds > 0.0f);
    released = false;
    segmentCount = 0;

    const float tempo = settings.tempo;
    // Durations stretch by the inverse of the speaking tempo, held to 0.4..2.5.
    const float stretch = tempo < 0.4f ? 2.5f : (tempo > 2.5f ? 0.4f : 1.0f / tempo);
    const float sr = sampleRate;
    const int n = std::min<int> (syllable.count, kMaxPhonemesPerSyllable);

    if (n <= 0)
        return;

    int ids[kMaxPhonemesPerSyllable];
    int marks[kMaxPhonemesPerSyllable];

    for (int i = 0; i < n; ++i)
    {
        const int from = reversed ? n - 1 - i : i;
        ids[i] = syllable.ph[from];
        marks[i] = syllable.marks[from];
    }

    const auto contextVowel = [&] (int i)
    {
        for (int k = i + 1; k < n; ++k)
            if (isVowelId (ids[k]))
                return ids[k];

        for (int k = i - 1; k >= 0; --k)
            if (isVowelId (ids[k]))
                return ids[k];

        return schwa;
    };

    bool sustainGiven = false;

    for (int i = 0; i < n; ++i)
    {
        const int p = ids[i];
        const auto& row = phDef (std::min (p, 42));
        const int c = (int) row.phClass;
        float d = row.durMs * 0.001f * stretch * sr;
        const auto id = (std::uint8_t) p;

        if (c == (int) PhonemeClass::Vowel)
        {
            if (marks[i] == markLong)
                d *= 1.35f;
            else if (marks[i] == markShort)
                d *= 0.75f;

            if (syllable.emphasis)
                d *= 1.15f;

            const bool sustain = hold && ! sustainGiven;

            if (append ({ id, SegmentPart::Whole, 0, 1, (std::uint8_t) sustain, d }) && sustain)
                sustainGiven = true;
        }
        else if (isStopClass (c))
        {
            const auto ctx = (std::uint8_t) contextVowel (i);

            if (! append ({ id, SegmentPart::Closure, ctx, 0, 0, 0.6f * d }))
                continue;

            append ({ id, SegmentPart::Burst, ctx, 0, 0, std::max (0.4f * d, 0.008f * sr) });

            if (c == (int) PhonemeClass::VoicelessStop && i + 1 < n && isVowelId (ids[i + 1]))
                append ({ id, SegmentPart::AspirationTail, ctx, 0, 0, 0.028f * sr * stretch });
        }
        else
        {
            const bool nasalOrLiquid = c == (int) PhonemeClass::Nasal || c == (int) PhonemeClass::Liquid;
            const bool sustain = hold && ! sustainGiven && nasalOrLiquid && i == n - 1;

            if (append ({ id, SegmentPart::Whole, (std::uint8_t) contextVowel (i), 0, (std::uint8_t) sustain, d }) && sustain)
                sustainGiven = true;
        }
    }

    if (hold)
    {
        if (! sustainGiven && segmentCount > 0)
            segments[segmentCount - 1].sustain = 1;

        return;
    }

    double vowels = 0.0, others = 0.0;

    for (int s = 0; s < segmentCount; ++s)
        (segments[s].isVowel ? vowels : others) += segments[s].duration;

    const double avail = std::max ((double) stepSeconds * sr - 0.01 * sr, 0.02 * sr);

    if (vowels > 0.0 && avail > 0.35 * vowels + others)
    {
        const auto scale = (float) ((avail - others) / vowels);

        for (int s = 0; s < segmentCount; ++s)
            if (segments[s].isVowel)
                segments[s].duration *= scale;
    }
    else
    {
        const double sum = 0.35 * vowels + others;
        const double scale = sum > 0.0 ? avail / sum : 1.0;

        for (int s = 0; s < segmentCount; ++s)
            segments[s].duration *= (float) (segments[s].isVowel ? 0.35 * scale : scale);
    }
}

void SpeechVoice::applySegment() noexcept
{
    if (segmentIndex >= segmentCount)
    {
        gateTarget = 0.0f;
        return;
    }

    const Segment& e = segments[segmentIndex];
    const auto& P = phDef (std::min<int> (e.phoneme, 42));
    const auto& X = phDef (std::min<int> (e.contextVowel, 42));
    const int c = (int) P.phClass;

    sonorant = c >= (int) PhonemeClass::Vowel && c <= (int) PhonemeClass::Glide;

    switch (e.part)
    {
        case SegmentPart::Burst:
            copyFormants (target, X);
            target.noise = P.noise;
            target.noiseHz = P.noiseHz;
            target.noiseBw = P.noiseBw;
            target.aspiration = 0.0f;
            target.voice = c == (int) PhonemeClass::VoicedStop ? 0.45f : 0.0f;
            break;

        case SegmentPart::AspirationTail:
            copyFormants (target, X);
            target.aspiration = 0.45f;
            target.voice = 0.0f;
            target.noise = 0.0f;
            break;

        case SegmentPart::Closure:
            target.noise = 0.0f;
            target.aspiration = 0.0f;

            if (c == (int) PhonemeClass::VoicedStop)
            {
                target.voice = 0.22f;   // a voice bar under the closure
                target.f1 = 220.0f;
            }
            else
            {
                target.voice = 0.0f;
            }
            break;

        case SegmentPart::Whole:
        default:
            if (c == (int) PhonemeClass::Aspirate)
            {
                copyFormants (target, X);
                target.voice = 0.0f;
                target.noise = 0.0f;
                target.aspiration = P.noise;
            }
            else
            {
                copyFormants (target, P);
                target.voice = P.voice;
                target.noise = P.noise;
                target.aspiration = 0.0f;

                // A phoneme without noise leaves the last noise band where it was.
                if (P.noise > 0.0f)
                {
                    target.noiseHz = P.noiseHz;
                    target.noiseBw = P.noiseBw;
                }
            }
            break;
    }
}

void SpeechVoice::start() noexcept
{
    segmentIndex = 0;
    segmentElapsed = 0.0f;
    gateTarget = 1.0f;

    if (! active)
    {
        current = target;
        clearFilterStates();
    }

    active = true;

    if (segmentCount > 0)
        applySegment();
    else
        gateTarget = 0.0f;
}

void SpeechVoice::stop() noexcept
{
    segmentCount = 0;
    gateTarget = 0.0f;
    released = true;
}

void SpeechVoice::advance (int n, bool freeze) noexcept
{
    if (! active)
        return;

    if (segmentIndex < segmentCount)
    {
        const Segment& e = segments[segmentIndex];
        const bool heldHere = e.sustain != 0 && ! released;
        const bool frozenHere = freeze && e.isVowel != 0;

        if (! heldHere && ! frozenHere)
        {
            segmentElapsed += (float) n;

            if (segmentElapsed >= e.duration)
            {
                segmentElapsed = 0.0f;
                ++segmentIndex;
                applySegment();
            }
        }
    }

    if (segmentIndex >= segmentCount && ! freeze)
        gateTarget = 0.0f;

    const float sr = sampleRate;
    const float a = std::exp (-(float) n / ((sonorant ? 0.020f : 0.007f) * sr));
    const float b = std::exp (-(float) n / (0.004f * sr));
    const float g = std::exp (-(float) n / (0.010f * sr));

    const auto glide = [] (float& cur, float tgt, float k) { cur += (tgt - cur) * (1.0f - k); };

    glide (current.f1, target.f1, a);
    glide (current.f2, target.f2, a);
    glide (current.f3, target.f3, a);
    glide (current.bw1, target.bw1, a);
    glide (current.bw2, target.bw2, a);
    glide (current.bw3, target.bw3, a);
    glide (current.noiseHz, target.noiseHz, a);
    glide (current.noiseBw, target.noiseBw, a);
    glide (current.voice, target.voice, b);
    glide (current.noise, target.noise, b);
    glide (current.aspiration, target.aspiration, b);
    glide (gate, gateTarget, g);

    if (gateTarget <= 0.0f && gate < 0.0003f)
    {
        active = false;
        gate = 0.0f;
    }
}

} // namespace morvanta
