#pragma once

#include <juce_core/juce_core.h>

#include <deque>
#include <optional>

namespace morvanta
{

// Saved-state blocks to go back to, newest last, at most kMaxUndo of them: the oldest goes first.
// Message thread only.
class UndoStack
{
public:
    static constexpr int kMaxUndo = 30;

    void push (juce::MemoryBlock block)
    {
        blocks.push_back (std::move (block));

        while ((int) blocks.size() > kMaxUndo)
            blocks.pop_front();
    }

    std::optional<juce::MemoryBlock> pop()
    {
        if (blocks.empty())
            return std::nullopt;

        auto block = std::move (blocks.back());
        blocks.pop_back();
        return block;
    }

    bool empty() const noexcept { return blocks.empty(); }
    int depth() const noexcept { return (int) blocks.size(); }

private:
    std::deque<juce::MemoryBlock> blocks;
};

} // namespace morvanta
