#pragma once

// What the entry point keeps per instance, found from the framework's handle without a lock:
// run() looks it up every block on the audio thread while other instances come and go on other
// threads. Open addressing over a fixed table; a removed entry leaves a marker so that lookups
// for the entries after it still find them.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace morvanta
{

template <typename Value, size_t Slots = 1024>
class InstanceTable
{
public:
    // Any thread but the audio thread. False when the table is full: that instance simply goes
    // without what the table carries.
    bool add (const void* handle, Value* value)
    {
        const std::lock_guard<std::mutex> lock (writers);

        for (size_t i = 0, slot = first (handle); i < Slots; ++i, slot = (slot + 1) % Slots)
        {
            const void* current = handles[slot].load (std::memory_order_relaxed);

            if (current == nullptr || current == removed())
            {
                values[slot] = value;
                handles[slot].store (handle, std::memory_order_release);
                return true;
            }
        }

        return false;
    }

    // Any thread, the audio thread included: no lock, no allocation.
    Value* find (const void* handle) const noexcept
    {
        for (size_t i = 0, slot = first (handle); i < Slots; ++i, slot = (slot + 1) % Slots)
        {
            const void* current = handles[slot].load (std::memory_order_acquire);

            if (current == handle)
                return values[slot];

            if (current == nullptr)
                return nullptr;
        }

        return nullptr;
    }

    // Returns what was stored, for the caller to delete; null when the handle is unknown.
    Value* remove (const void* handle)
    {
        const std::lock_guard<std::mutex> lock (writers);

        for (size_t i = 0, slot = first (handle); i < Slots; ++i, slot = (slot + 1) % Slots)
        {
            const void* current = handles[slot].load (std::memory_order_relaxed);

            if (current == handle)
            {
                handles[slot].store (removed(), std::memory_order_release);
                return values[slot];
            }

            if (current == nullptr)
                return nullptr;
        }

        return nullptr;
    }

private:
    static size_t first (const void* handle) noexcept
    {
        // Heap addresses share their low bits; the multiplication spreads the rest.
        return (size_t) (((uintptr_t) handle >> 4) * 0x9e3779b97f4a7c15ull >> 20) % Slots;
    }

    static const void* removed() noexcept
    {
        static const char marker = 0;
        return &marker;
    }

    std::array<std::atomic<const void*>, Slots> handles {};
    std::array<Value*, Slots> values {};
    std::mutex writers;
};

} // namespace morvanta
