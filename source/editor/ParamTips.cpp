#include "editor/ParamTips.h"

#include "params/ParamTable.h"

namespace
{
// Indexed by P; each text is also a key of the interface dictionary, so it must stay byte-exact.
constexpr const char* kTips[morvanta::kNumParams] = {
    "Vilket språk texten läses på",
    "Takt: följer Bitwig (eller håll en tangent). Fras: varje tangent startar texten. Tangent: varje tangent säger nästa stavelse och håller vokalen.",
    "Rak: en stavelse per steg. Euklid: utspridda träffar. Stamning: upprepar stavelser. Baklänges. Slump: blandar orden. Fråga/svar: varannan gång högre.",
    "Hur långa stegen är",
    "Euklid: antal träffar...",
    "...av så här många steg",
    "Texten börjar om var så här många takter. Fri: texten loopar så fort den är slut.",
    "Varannat steg kommer lite senare",
    "Hur länge varje stavelse låter (kort = staccato)",
    "Chans att en stavelse upprepas",
    "Hur snabbt konsonanterna sägs",
    "Grundton när inga tangenter hålls",
    "Rak: samma ton. Prat: talmelodi. Arp: upp eller ner. Studs: oktavhopp. Slump: toner ur skalan.",
    "Skalan som melodin och autotunen håller sig till",
    "0 = naturligt glid. 100 = knivskarpa, trappiga toner.",
    "Hur snabbt tonen glider mellan stavelser",
    "Vibrato som kommer in efter en stund",
    "",
    "Fler röster: oktav, kvint, ackord. Tangenter = ackordet du håller.",
    "Hur starka körens extra röster är",
    "Rösterna svävar isär i stereo",
    "Text: talmotorn. Mik / spår: ljud in i pluginet (sidokedja i Bitwig) går genom vocodern med tonföljning.",
    "Direkt: rösten formas av munnen (talkbox, robot). Vocoder: rösten styr en synth genom banden.",
    "Vad som låter i munnen. Surr: röst. Fyrkant: chip. Supersåg: talkbox och rave. Brus: viskning. Puls: nasal.",
    "Munnens storlek. Ner = monster, upp = chipmunk.",
    "Munnen öppnas och stängs i takt (wah)",
    "Hur snabbt munnen rör sig",
    "Andning och viskning i rösten",
    "Mörk eller ljus röst",
    "Mjuk (bred) eller robotskarp (smal) resonans",
    "Antal vocoderband. Få = grovt 80-tal. Många = tydliga ord.",
    "Hur snabbt banden följer rösten",
    "Banden tänds och släcks i takt",
    "Hur många av 16 steg banden är tända",
    "",
    "S, T och K rakt igenom, så att orden hörs",
    "Ringmodulator: metallisk dalek-röst",
    "Ringmodulatorns ton",
    "Bitkross: gamla datorer",
    "Megafon, telefon, radio eller plåtrör",
    "Hur mycket av luren",
    "Små bitar av ljudet strös ut runt omkring",
    "Eko i takt",
    "Ekots tid",
    "Hur många gånger ekot upprepas (har tak, skenar aldrig)",
    "Rumsklang",
    "Rummets storlek",
    "Rummet växer en oktav uppåt",
    "Plåtväggar som skramlar, som på Kranvik",
    "Bredare stereo",
    "Mättnad",
    "Volym",
};
} // namespace

const char* morvanta::tipFor (int index) noexcept
{
    return index >= 0 && index < kNumParams ? kTips[index] : "";
}
