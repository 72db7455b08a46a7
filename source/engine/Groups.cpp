#include "engine/Engine.h"
#include "effects/Hash.h"

#include <algorithm>
#include <cmath>

namespace morvanta
{
namespace
{

// Whole words (and pauses) trade places: the list is cut where a gap or a word starts, and the
// chunks are shuffled with a seed of the group number.
int shuffleWords (const Phrase& phrase, PhraseEvent (&work)[kMaxEvents], int count, int group) noexcept
{
    int starts[kMaxEvents + 1];
    int numChunks = 0;

    for (int i = 0; i < count; ++i)
    {
        const int s = work[i].syllable;
        const bool wordStart = s >= 0 && s < phrase.numSyllables && phrase.syllables[s].wordStart;

        if (s < 0 || wordStart)
            starts[numChunks++] = i;
    }

    if (numChunks == 0)
        return 0;

    starts[numChunks] = count;
    int order[kMaxEvents];

    for (int c = 0; c < numChunks; ++c)
        order[c] = c;

    std::uint32_t t = hash32 ((std::uint32_t) group * 2654435761u + 17u);

    for (int i = numChunks - 1; i >= 1; --i)
    {
        t = hash32 (t);
        std::swap (order[i], order[(int) (t % (std::uint32_t) (i + 1))]);
    }

    PhraseEvent joined[kMaxEvents];
    int n = 0;

    for (int c = 0; c < numChunks && n < kMaxEvents; ++c)
        for (int i = starts[order[c]]; i < starts[order[c] + 1] && n < kMaxEvents; ++i)
            joined[n++] = work[i];

    std::copy (joined, joined + n, work);
    return n;
}

} // namespace

void Engine::buildGroup (int group, const Params& p) noexcept
{
    groupLength = 0;
    std::fill (std::begin (steps), std::end (steps), StepSlot {});

    if (phrase == nullptr || phrase->numEvents <= 0)
        return;

    PhraseEvent work[kMaxEvents];
    int count = std::min (phrase->numEvents, kMaxEvents);
    std::copy (phrase->events, phrase->events + count, work);

    if (p.rytm == rytm::baklanges)
        std::reverse (work, work + count);
    else if (p.rytm == rytm::slump)
        count = shuffleWords (*phrase, work, count, group);

    const int bars = p.groupBars;
    const int fixed = bars > 0 ? (int) std::lround (bars * 4.0 / p.stepBeats) : 0;
    const bool euclid = p.rytm == rytm::euklid;
    // The Euclidean pattern: `hits` onsets spread as evenly as whole steps allow over a cycle of
    // `cycle` steps, repeating.
    const int cycle = std::max (p.steps, 1);
    const int hits = std::max (std::min (p.hits, cycle), 0);
    const auto isHit = [cycle, hits] (int j) { return ((j % cycle) * hits) % cycle < hits; };

    int j = 0;

    if (euclid)
    {
        while (j < kMaxSteps && ! isHit (j))
            ++j;

        if (j >= kMaxSteps)
        {
            groupLength = fixed > 0 ? fixed : kMaxSteps;
            return;
        }
    }

    std::uint32_t s = hash32 ((std::uint32_t) group * 40503u + 7u);

    for (int k = 0; k < count && j < kMaxSteps; ++k)
    {
        const PhraseEvent& ev = work[k];
        const bool isSyllable = ev.syllable >= 0;
        int copies = isSyllable && ev.stutter ? 3 : 1;

        // The hash advances for every event, so a gap does not reshuffle the repeats after it;
        // only syllables stutter.
        float amount = -1.0f;

        if (p.rytm == rytm::stamning)
        {
            s = hash32 (s + (std::uint32_t) k);
            amount = std::max (p.stammer, 0.45f);
        }
        else if (p.stammer > 0.001f)
        {
            s = hash32 (s + (std::uint32_t) k);
            amount = p.stammer;
        }

        if (isSyllable && amount >= 0.0f && amount > (float) (s & 0xFFFFu) / 65535.0f)
            copies += 1 + (int) ((s >> 16) % 3u);

        for (int c = 0; c < copies; ++c)
        {
            const bool last = c == copies - 1;
            int next = last ? j + ev.stretch + 1 : j + 1;
            int length;

            if (euclid)
            {
                while (next < kMaxSteps && ! isHit (next))
                    ++next;

                if (next >= kMaxSteps)
                {
                    steps[j] = { ev.syllable, (std::uint8_t) std::clamp (kMaxSteps - j, 1, 16), 0 };
                    groupLength = fixed > 0 ? fixed : kMaxSteps;
                    return;
                }

                length = next - j;
            }
            else
            {
                length = last ? ev.stretch + 1 : 1;
            }

            steps[j] = { ev.syllable, (std::uint8_t) std::clamp (length, 1, 16), (std::uint8_t) (p.rytm == rytm::baklanges) };
            j = next;

            if (j >= kMaxSteps)
                break;
        }
    }

    groupLength = fixed > 0 ? fixed : j;
}

} // namespace morvanta
