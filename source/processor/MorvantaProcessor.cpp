#include "processor/MorvantaProcessor.h"

#include "params/ParamLayout.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

using namespace morvanta;

namespace
{

// More input channels than any layout the processor accepts.
constexpr int kMaxInputs = 8;

// The largest magnitude, compared as bit patterns: for any magnitude but NaN their order is the
// floats' order, and an integer maximum vectorises where a float one (NaN rules) would not.
float peakOf (const float* x, int n) noexcept
{
    std::uint32_t top = 0;

    for (int i = 0; i < n; ++i)
    {
        std::uint32_t bits;
        std::memcpy (&bits, x + i, sizeof bits);
        top = std::max (top, bits & 0x7fffffffu);
    }

    float peak;
    std::memcpy (&peak, &top, sizeof peak);
    return peak;
}

} // namespace

MorvantaProcessor::BusesProperties MorvantaProcessor::makeBuses()
{
    return BusesProperties()
        .withInput (juce::String::fromUTF8 ("Ing\xc3\xa5ng"), juce::AudioChannelSet::stereo(), true)
        .withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}

MorvantaProcessor::MorvantaProcessor()
    : juce::AudioProcessor (makeBuses()),
      apvts (*this, nullptr, "MORVANTA", createLayout()),
      // Not from the framework's shared generator: hosts may create instances on several threads
      // at once, and that one is unguarded.
      random (juce::Time::getHighResolutionTicks() ^ (juce::int64) (juce::pointer_sized_int) this)
{
    scratchRight.assign (16, 0.0f);
    // As much as the framework's own block buffer holds.
    spanMidi.ensureSize (8192);

    static_assert (kNumPhrases == StepClock::kPhraseSlots);

    for (int i = 0; i < kNumPhrases; ++i)
        playingPhrases[i] = &phrases[i].playing();

    instrument.setPhrases (playingPhrases);

    for (int i = 0; i < kNumParams; ++i)
    {
        rawValues[i] = apvts.getRawParameterValue (paramDefs()[i].id);
        jassert (rawValues[i] != nullptr);
    }

    loadPreset (0);
}

MorvantaProcessor::~MorvantaProcessor()
{
    // The parameter tree's timer fires on the message thread, and hosts destroy instances on
    // threads of their own: a callback already running would go on inside a half-destroyed tree.
    teardownPark.park();
}

double MorvantaProcessor::getTailLengthSeconds() const
{
    return std::numeric_limits<double>::infinity();
}

bool MorvantaProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    if (layout.getMainOutputChannelSet() != juce::AudioChannelSet::stereo())
        return false;

    if (layout.inputBuses.isEmpty())
        return true;

    const auto in = layout.getMainInputChannelSet();
    return in.isDisabled() || in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo();
}

//==================================================================================================
void MorvantaProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    preparedSamples = std::max (16, maximumBlockSize);
    instrument.prepare (sampleRate, preparedSamples);
    scratchRight.assign ((size_t) preparedSamples, 0.0f);

    const int latency = Instrument::latencyFor (sampleRate);

    if (latency != getLatencySamples())
        setLatencySamples (latency);

    // Not keyboardState.reset(): that clears the keys with a plain memset while the editor may be
    // reading them, and the keyboard belongs to the message thread. Only the host's keys go.
    keyboardBridge.releaseHostKeys();
}

void MorvantaProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    phraseSchedule.clear();
    midi.clear();
    // An instrument bypassed is silent; passing the input through would also skip the latency the
    // host compensates for.
    buffer.clear();
    gainReduction.store (0.0f, std::memory_order_relaxed);
    outputPeak.store (0.0f, std::memory_order_relaxed);
}

void MorvantaProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;

    const int n = buffer.getNumSamples();

    const auto* head = getPlayHead();
    const auto position = head != nullptr ? head->getPosition() : juce::Optional<juce::AudioPlayHead::PositionInfo>();

    if (phraseSchedule.empty())
    {
        renderSpan (buffer, 0, n, midi, position, 0);
    }
    else
    {
        // Spans as the host would have cut them: the block's position belongs to the first, the
        // transport rolls on into the others as into a block without one.
        int start = 0, phrase = phraseSchedule.startPhrase();
        bool first = true;

        for (int i = 0; i <= phraseSchedule.size(); ++i)
        {
            const bool last = i == phraseSchedule.size();
            const int end = last ? n : std::clamp (phraseSchedule.frameAt (i), start, n);

            if (end > start || (last && first))
            {
                spanMidi.clear();

                for (const auto meta : midi)
                    if ((meta.samplePosition >= start || start == 0) && (meta.samplePosition < end || last))
                        spanMidi.addEvent (meta.data, meta.numBytes, meta.samplePosition - start);

                renderSpan (buffer, start, end - start, spanMidi, first ? position : juce::Optional<juce::AudioPlayHead::PositionInfo>(),
                            phrase);
                start = end;
                first = false;
            }

            if (! last)
                phrase = phraseSchedule.phraseAt (i);
        }

        phraseSchedule.clear();
    }

    // An instrument makes no MIDI: left in the buffer, the framework would echo every key back to
    // the host on the LV2 output, crowding out the parameter messages it carries.
    midi.clear();
}

void MorvantaProcessor::renderSpan (juce::AudioBuffer<float>& buffer, int start, int n, juce::MidiBuffer& midi,
                                    const juce::Optional<juce::AudioPlayHead::PositionInfo>& position,
                                    int phrase) noexcept
{
    transportNow = transport.next (position, n, instrument.getSampleRate());

    // Never waits: a busy lock just means the next block tries again.
    phrases.takeOver();
    keyboardBridge.exchange (midi);

    if (resetRequested.exchange (false))
        instrument.presetReset();

    Params params = snapshotParams (rawValues);

    if (phrase > 0)
        params.phraseSlot = phrase;

    const int numChannels = buffer.getNumChannels();
    float reduction = 0.0f;

    if (numChannels > 0)
    {
        // Samples past the prepared size lie outside the host's contract: they stay silent and
        // are never rendered.
        const int renderable = std::min (n, preparedSamples);

        float* left = buffer.getWritePointer (0, start);

        // A one-channel buffer still gets a stereo render; its right half is dropped.
        float* right = numChannels > 1 ? buffer.getWritePointer (1, start) : scratchRight.data();

        // The input shares the buffer's channels with the output; the instrument reads it first.
        const int numInputs = std::min ({ numChannels, getTotalNumInputChannels(), kMaxInputs });
        const float* inputs[kMaxInputs] {};

        for (int ch = 0; ch < numInputs; ++ch)
            inputs[ch] = buffer.getReadPointer (ch, start);

        reduction = instrument.render (inputs, numInputs, left, right, renderable, midi, params, transportNow);

        playingPhrase.store (instrument.playingSlot(), std::memory_order_relaxed);

        for (int ch = 0; ch < numChannels; ++ch)
            buffer.clear (ch, start + (ch < 2 ? renderable : 0), ch < 2 ? n - renderable : n);
    }

    gainReduction.store (reduction, std::memory_order_relaxed);
    outputPeak.store (n > 0 && numChannels > 0 ? peakOf (buffer.getReadPointer (0, start), n) : 0.0f,
                      std::memory_order_relaxed);
}
