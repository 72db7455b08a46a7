#include "params/Params.h"

#include <algorithm>
#include <cmath>

namespace morvanta
{

std::int32_t nearestInt (float v) noexcept
{
    return (std::int32_t) std::lround (v);
}

Params makeParams (const float (&values)[kNumParams]) noexcept
{
    const auto f = [&values] (P p) { return values[(int) p]; };
    const auto n = [&values] (P p) { return nearestInt (values[(int) p]); };

    Params s {};
    s.english   = n (P::lang) == 1;
    s.play      = n (P::play);
    s.rytm      = n (P::rytm);
    s.div       = n (P::div);
    s.hits      = n (P::hits);
    s.steps     = n (P::steps);
    s.bars      = n (P::bars);
    s.stepBeats = divBeats (s.div);
    s.groupBars = barsChoice (s.bars);
    s.swing     = f (P::swing);
    s.gate      = f (P::gate);
    s.stammer   = f (P::stammer);
    s.taltempo  = f (P::taltempo);
    s.root      = n (P::root);
    s.melody    = n (P::melody);
    s.scale     = n (P::scale);
    s.kor       = n (P::kor);
    s.oct       = n (P::oct);
    s.autotune  = f (P::autotune);
    s.glide     = f (P::glide);
    s.vibrato   = f (P::vibrato);
    s.kormix    = f (P::kormix);
    s.spread    = f (P::spread);
    s.input     = n (P::input);
    s.route     = n (P::route);
    s.source    = n (P::source);
    s.formant   = f (P::formant);
    s.flfo      = f (P::flfo);
    s.flfoBeats = fLfoBeatsFor (std::clamp (n (P::flfodiv), 0, 6));
    s.breath    = f (P::breath);
    s.bright    = f (P::bright);
    s.sharp     = f (P::sharp);
    s.bands     = n (P::bands);
    s.bandhits  = n (P::bandhits);
    s.react     = f (P::react);
    s.bandrytm  = f (P::bandrytm);
    s.sibilans  = f (P::sibilans);
    s.frys      = f (P::frys) > 0.5f;
    s.ring      = f (P::ring);
    s.ringhz    = f (P::ringhz);
    s.crush     = f (P::crush);
    s.tonemix   = f (P::tonemix);
    s.korn      = f (P::korn);
    s.tone      = n (P::tone);
    s.ekomix    = f (P::ekomix);
    s.ekoBeats  = ekoBeatsFor (std::clamp (n (P::ekodiv), 0, 7));
    s.ekofb     = f (P::ekofb);
    s.rummix    = f (P::rummix);
    s.rumsize   = f (P::rumsize);
    s.shimmer   = f (P::shimmer);
    s.plat      = f (P::plat);
    s.width     = f (P::width);
    s.drive     = f (P::drive);

    const float vol = f (P::vol);
    s.volGain = vol > -100.0f ? std::pow (10.0f, vol * 0.05f) : 0.0f;
    return s;
}

Params snapshotParams (const std::atomic<float>* const (&raw)[kNumParams]) noexcept
{
    float values[kNumParams];

    for (int i = 0; i < kNumParams; ++i)
        values[i] = raw[i] != nullptr ? raw[i]->load (std::memory_order_relaxed) : paramDefs()[i].defaultValue;

    return makeParams (values);
}

} // namespace morvanta
