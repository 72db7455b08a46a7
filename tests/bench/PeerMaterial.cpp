// The peer bench's input: a voice-like buzz through moving formants and a saw at the held key.

#include "PeerHost.h"

#include <algorithm>
#include <cmath>

namespace morvanta::peerbench
{

namespace
{

constexpr double pi = 3.14159265358979323846;

// Sum of harmonics 1/k up to maxHz, the fundamental following hz(i).
std::vector<float> buzz (const std::function<double (size_t)>& hz, double maxHz)
{
    std::vector<float> out (Material::length);
    double phase = 0.0;

    for (size_t i = 0; i < out.size(); ++i)
    {
        const double f0 = hz (i);
        double x = 0.0;

        for (int k = 1; k * f0 < maxHz; ++k)
            x += std::sin (k * phase) / k;

        out[i] = (float) x;
        phase = std::fmod (phase + 2.0 * pi * f0 / rate, 2.0 * pi);
    }

    return out;
}

void normalise (std::vector<float>& x, float peak)
{
    float most = 0.0f;

    for (const float v : x)
        most = std::max (most, std::abs (v));

    for (auto& v : x)
        v *= peak / most;
}

} // namespace

Material makeMaterial()
{
    Material m;
    constexpr double syllable = 0.2 * rate;
    constexpr double formants[5][3] { { 730, 1090, 2440 }, { 270, 2290, 3010 }, { 300, 870, 2240 },
                                      { 530, 1840, 2480 }, { 570, 840, 2410 } };

    auto source = buzz ([] (size_t i) { return 120.0 + 20.0 * std::sin (2.0 * pi * 0.7 * (double) i / rate); }, 5000.0);

    // Two-pole resonators, one per formant, their centres jumping with each syllable.
    double state[3][2] {};
    m.voice.resize (Material::length);

    for (size_t i = 0; i < Material::length; ++i)
    {
        const auto s = (size_t) ((double) i / syllable);
        const double within = std::fmod ((double) i, syllable) / syllable;
        const double envelope = 0.15 + 0.85 * std::pow (std::sin (pi * within), 2.0);
        double y = 0.0;

        for (int f = 0; f < 3; ++f)
        {
            const double r = std::exp (-pi * (80.0 + 40.0 * f) / rate);
            const double w = 2.0 * pi * formants[s % 5][f] / rate;
            const double out = source[i] * (1.0 - r) + 2.0 * r * std::cos (w) * state[f][0] - r * r * state[f][1];
            state[f][1] = state[f][0];
            state[f][0] = out;
            y += out / (1.0 + f);
        }

        m.voice[i] = (float) (envelope * y);
    }

    normalise (m.voice, 0.5f);
    m.saw = buzz ([] (size_t) { return 220.0; }, 12000.0);
    normalise (m.saw, 0.5f);
    return m;
}

} // namespace morvanta::peerbench
