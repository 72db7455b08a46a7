#pragma once

namespace morvanta
{

// Where the phrase selection changes inside the coming block, for a host format whose framework
// applies parameter changes a whole block at a time. The format fills it right before the block
// and the processor renders the block in spans between the changes, each as if the host had cut
// its cycle there. Audio thread only; bounded, so it never allocates: changes past the last slot
// take effect at the last one.
class PhraseSchedule
{
public:
    static constexpr int kMaxChanges = 32;

    void clear() noexcept { count = 0; }
    bool empty() const noexcept { return count == 0; }

    // A block of `length` frames, whose phrase (1-8) at its start is `phrase`.
    void begin (int phrase, int length) noexcept
    {
        clear();
        first = latest = phrase;
        blockLength = length;
        lastCut = 0;
    }

    // The phrase the host gives at `frame`, in the host's order. A change inside the block after
    // the last cut starts a span; anything else (unchanged, out of order, on a frame already cut,
    // outside the block, past the last slot) belongs to the span that began last.
    void point (int frame, int phrase) noexcept
    {
        if (frame > lastCut && frame < blockLength && phrase != latest && count < kMaxChanges)
        {
            frames[count] = frame;
            phrases[count] = phrase;
            ++count;
            lastCut = frame;
        }
        else
        {
            (count > 0 ? phrases[count - 1] : first) = phrase;
        }

        latest = phrase;
    }

    int size() const noexcept { return count; }
    int startPhrase() const noexcept { return first; }
    int frameAt (int i) const noexcept { return frames[i]; }
    int phraseAt (int i) const noexcept { return phrases[i]; }

private:
    int first = 1, latest = 1, count = 0, blockLength = 0, lastCut = 0;
    int frames[kMaxChanges] {};
    int phrases[kMaxChanges] {};
};

} // namespace morvanta
