#pragma once

// What the validation suite demands of every block the plugin renders: finite output without
// denormals that never passes the limiter's ceiling, and a run() that neither touches the heap
// nor waits. A Rig runs an instance through both checks on every call.

#include "BundleFixture.h"

#include <cstdint>
#include <memory>
#include <string>

namespace morvanta::lv2test
{

inline constexpr float outputCeiling = 0.98f;

// The latency a host reads from the plugin: the limiter's look-ahead of 1.5 ms.
float expectedLatency (double sampleRate);

struct SignalCheck
{
    std::size_t samples = 0, nonFinite = 0, denormal = 0, overCeiling = 0;
    float peak = 0.0f;
    std::string firstFault; // block number, channel, frame and value of the first bad sample

    void add (const Instance& instance, uint32_t frames);
    void add (const float* const* channels, size_t numChannels, uint32_t frames);
    bool clean() const { return nonFinite == 0 && denormal == 0 && overCeiling == 0; }
    std::string describe() const;

private:
    std::size_t blocks = 0;
};

// Heap calls and waits inside the plugin's run(), with exactly two things of JUCE 7.0.5's LV2
// wrapper let through:
// - its AudioBuffer is resized to every block with keepExistingContent, which reallocates
//   (1 allocation, 1 free) when a block is longer than the one before;
// - it holds the processor's callback lock around processBlock, and before that it hands
//   patch:Set to the parameters, whose listener notification takes the framework's listener
//   locks. Nothing else in the plugin takes those locks while audio runs.
// Any mutex locked while the callback lock is held is processBlock's own, and any other kind of
// wait is an offence wherever it happens.
class RunAudit
{
public:
    void watch (Instance& instance); // installs the run hooks
    // For a host that brackets the plugin's call with the counters itself: the buffer size the
    // wrapper starts with.
    void startWith (uint32_t maxBlockLength) { previousFrames = maxBlockLength; }
    void afterRun (uint32_t frames);

    std::size_t runs = 0, allocations = 0, frees = 0, waits = 0;
    std::size_t wrapperLocks = 0, wrapperReallocations = 0;
    bool clean() const { return allocations == 0 && frees == 0 && waits == 0; }
    std::string describe() const;

private:
    void offence (const std::string& what);

    uint32_t previousFrames = 0;
    std::string offences;
    std::size_t offencesListed = 0;
};

// An activated instance whose every run() is audited and whose output is checked.
class Rig
{
public:
    explicit Rig (double sampleRate = 48000.0, uint32_t maxBlockLength = 512);

    Instance& operator*() { return *instance; }
    Instance* operator->() { return instance.get(); }

    void run (uint32_t frames);

    std::unique_ptr<Instance> instance;
    SignalCheck signal;
    RunAudit audit;
};

// Adds a failure for each of the rig's checks that saw a fault.
void expectClean (const Rig& rig);
void expectClean (const SignalCheck& signal, const RunAudit& audit);

// The two channels of the last run(), appended to `into` (interleaved per frame).
void appendOutput (const Instance& instance, uint32_t frames, std::vector<float>& into);

} // namespace morvanta::lv2test
