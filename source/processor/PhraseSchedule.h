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

    // The phrase (1-8) from the block's start; frames only grow, each inside the block.
    void start (int phrase) noexcept { first = phrase; }
    bool add (int frame, int phrase) noexcept
    {
        if (count == kMaxChanges)
            return false;

        frames[count] = frame;
        phrases[count] = phrase;
        ++count;
        return true;
    }

    // The phrase of the span that began last (the block's start before any change).
    void setLatest (int phrase) noexcept { (count > 0 ? phrases[count - 1] : first) = phrase; }

    int size() const noexcept { return count; }
    int startPhrase() const noexcept { return first; }
    int frameAt (int i) const noexcept { return frames[i]; }
    int phraseAt (int i) const noexcept { return phrases[i]; }

private:
    int first = 1, count = 0;
    int frames[kMaxChanges] {};
    int phrases[kMaxChanges] {};
};

} // namespace morvanta
