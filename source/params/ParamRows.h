// The parameters, one row each, in host order. Included several times with MORVANTA_PARAM defined
// to take the columns it needs: the enumeration P, the table hosts see, the tooltips and the
// snapshot record Params with the code that fills it all come from here. No include guard, no
// includes: the engine reads this through params/Params.h.
//
// MORVANTA_PARAM (id, label, kind, min, max, default, skew, unit, choices, type, field, conversion, tip)
//   id          ASCII, stored in projects and presets: never rename, never reorder; new rows go
//               at the end. It is also the enumerator P::id.
//   label       UTF-8, Swedish; the name hosts show
//   kind        F real, I whole number, C choice, T toggle
//   min, max, default
//   skew        0 = linear; else the value at mid-travel
//   unit        selects the display rule of formatValue
//   choices     MV_NONE, or MV_CHOICES ("first", ...) naming 0 to max for a choice
//   type, field the member of Params that carries the value to the engine
//   conversion  from the plain value to the field, defined in Params.cpp: f as is, n nearest whole
//               number, on above one half, secondChoice n == 1, flfoBeats and ekoBeats the
//               rhythmic length of the choice, gain decibels as a factor
//   tip         the control's tooltip, UTF-8 Swedish, "" for none
//
// The label, the choices and the tip are keys of the interface dictionary (source/sprak), which
// needs their English; the panel places the control (source/editor).

#ifndef MORVANTA_PARAM
 #error "define MORVANTA_PARAM before including the parameter rows"
#endif

MORVANTA_PARAM (lang,     "SPR\xc3\x85K",          C, 0,      1,     0,     0,     "",
                MV_CHOICES ("Svenska", "English"),
                bool, english, secondChoice,
                "Vilket språk texten läses på")
MORVANTA_PARAM (play,     "SPELA",                 C, 0,      2,     0,     0,     "",
                MV_CHOICES ("Takt", "Fras", "Tangent"),
                std::int32_t, play, n,
                "Takt: följer Bitwig (eller håll en tangent). Fras: varje tangent startar texten. Tangent: "
                "varje tangent säger nästa stavelse och håller vokalen.")
MORVANTA_PARAM (rytm,     "RYTM",                  C, 0,      5,     0,     0,     "",
                MV_CHOICES ("Rak", "Euklid", "Stamning", "Bakl\xc3\xa4nges", "Slump", "Fr\xc3\xa5ga/svar"),
                std::int32_t, rytm, n,
                "Rak: en stavelse per steg. Euklid: utspridda träffar. Stamning: upprepar stavelser. "
                "Baklänges. Slump: blandar orden. Fråga/svar: varannan gång högre.")
MORVANTA_PARAM (div,      "STEG",                  C, 0,      4,     1,     0,     "",
                MV_CHOICES ("1/8", "1/16", "1/8 T", "1/16 T", "1/32"),
                std::int32_t, div, n,
                "Hur långa stegen är")
MORVANTA_PARAM (hits,     "TR\xc3\x84" "FFAR",     I, 1,      16,    5,     0,     "",     MV_NONE,
                std::int32_t, hits, n,
                "Euklid: antal träffar...")
MORVANTA_PARAM (steps,    "AV",                    I, 2,      16,    8,     0,     "",     MV_NONE,
                std::int32_t, steps, n,
                "...av så här många steg")
MORVANTA_PARAM (bars,     "TAKTER",                C, 0,      4,     2,     0,     "",
                MV_CHOICES ("Fri", "1 takt", "2 takter", "4 takter", "8 takter"),
                std::int32_t, bars, n,
                "Texten börjar om var så här många takter. Fri: texten loopar så fort den är slut.")
MORVANTA_PARAM (swing,    "SV\xc3\x84NG",          F, 0,      0.6f,  0,     0,     "",     MV_NONE,
                float, swing, f,
                "Varannat steg kommer lite senare")
MORVANTA_PARAM (gate,     "L\xc3\x84NGD",          F, 0.1f,   1,     0.85f, 0,     "",     MV_NONE,
                float, gate, f,
                "Hur länge varje stavelse låter (kort = staccato)")
MORVANTA_PARAM (stammer,  "STAMNING",              F, 0,      1,     0,     0,     "",     MV_NONE,
                float, stammer, f,
                "Chans att en stavelse upprepas")
MORVANTA_PARAM (taltempo, "TALTEMPO",              F, 0.5f,   2,     1,     1,     "x",    MV_NONE,
                float, taltempo, f,
                "Hur snabbt konsonanterna sägs")
MORVANTA_PARAM (root,     "GRUNDTON",              I, 24,     84,    48,    0,     "note", MV_NONE,
                std::int32_t, root, n,
                "Grundton när inga tangenter hålls")
MORVANTA_PARAM (melody,   "MELODI",                C, 0,      5,     0,     0,     "",
                MV_CHOICES ("Rak", "Prat", "Arp upp", "Arp ner", "Studs", "Slump"),
                std::int32_t, melody, n,
                "Rak: samma ton. Prat: talmelodi. Arp: upp eller ner. Studs: oktavhopp. Slump: toner ur "
                "skalan.")
MORVANTA_PARAM (scale,    "SKALA",                 C, 0,      6,     0,     0,     "",
                MV_CHOICES ("Moll", "Dur", "Frygisk", "Dorisk", "Pentaton", "Harmonisk", "Kromatisk"),
                std::int32_t, scale, n,
                "Skalan som melodin och autotunen håller sig till")
MORVANTA_PARAM (autotune, "AUTOTUNE",              F, 0,      1,     0,     0,     "",     MV_NONE,
                float, autotune, f,
                "0 = naturligt glid. 100 = knivskarpa, trappiga toner.")
MORVANTA_PARAM (glide,    "GLID",                  F, 0.002f, 0.5f,  0.03f, 0.06f, "s",    MV_NONE,
                float, glide, f,
                "Hur snabbt tonen glider mellan stavelser")
MORVANTA_PARAM (vibrato,  "VIBRATO",               F, 0,      1,     0,     0,     "",     MV_NONE,
                float, vibrato, f,
                "Vibrato som kommer in efter en stund")
MORVANTA_PARAM (oct,      "OKTAV",                 I, -2,     2,     0,     0,     "",     MV_NONE,
                std::int32_t, oct, n,
                "")
MORVANTA_PARAM (kor,      "K\xc3\x96R",            C, 0,      9,     0,     0,     "",
                MV_CHOICES ("Av", "Oktav", "Kvint", "Moll", "Dur", "Sus4", "Moll 7", "Kluster", "Oktaver",
                            "Tangenter"),
                std::int32_t, kor, n,
                "Fler röster: oktav, kvint, ackord. Tangenter = ackordet du håller.")
MORVANTA_PARAM (kormix,   "K\xc3\x96R-NIV\xc3\x85", F, 0,      1,     0.6f,  0,     "",     MV_NONE,
                float, kormix, f,
                "Hur starka körens extra röster är")
MORVANTA_PARAM (spread,   "SV\xc3\x84V",           F, 0,      50,    10,    0,     "c",    MV_NONE,
                float, spread, f,
                "Rösterna svävar isär i stereo")
MORVANTA_PARAM (input,    "ING\xc3\x85NG",         C, 0,      1,     0,     0,     "",
                MV_CHOICES ("Text", "Mik / sp\xc3\xa5r"),
                std::int32_t, input, n,
                "Text: talmotorn. Mik / spår: ljud in i pluginet (sidokedja i Bitwig) går genom vocodern med "
                "tonföljning.")
MORVANTA_PARAM (route,    "V\xc3\x84G",            C, 0,      1,     0,     0,     "",
                MV_CHOICES ("Direkt", "Vocoder"),
                std::int32_t, route, n,
                "Direkt: rösten formas av munnen (talkbox, robot). Vocoder: rösten styr en synth genom banden.")
MORVANTA_PARAM (source,   "K\xc3\x84LLA",          C, 0,      4,     0,     0,     "",
                MV_CHOICES ("Surr", "Fyrkant", "Supers\xc3\xa5g", "Brus", "Puls"),
                std::int32_t, source, n,
                "Vad som låter i munnen. Surr: röst. Fyrkant: chip. Supersåg: talkbox och rave. Brus: "
                "viskning. Puls: nasal.")
MORVANTA_PARAM (formant,  "FORMANT",               F, -12,    12,    0,     0,     "st",   MV_NONE,
                float, formant, f,
                "Munnens storlek. Ner = monster, upp = chipmunk.")
MORVANTA_PARAM (flfo,     "MUN-LFO",               F, 0,      1,     0,     0,     "",     MV_NONE,
                float, flfo, f,
                "Munnen öppnas och stängs i takt (wah)")
MORVANTA_PARAM (flfodiv,  "MUN-TAKT",              C, 0,      6,     4,     0,     "",
                MV_CHOICES ("4 takter", "2 takter", "1 takt", "1/2", "1/4", "1/8", "1/16"),
                float, flfoBeats, flfoBeats,
                "Hur snabbt munnen rör sig")
MORVANTA_PARAM (breath,   "ANDNING",               F, 0,      1,     0,     0,     "",     MV_NONE,
                float, breath, f,
                "Andning och viskning i rösten")
MORVANTA_PARAM (bright,   "LJUS",                  F, 0,      1,     0.5f,  0,     "",     MV_NONE,
                float, bright, f,
                "Mörk eller ljus röst")
MORVANTA_PARAM (sharp,    "SK\xc3\x84RPA",         F, 0,      1,     0.5f,  0,     "",     MV_NONE,
                float, sharp, f,
                "Mjuk (bred) eller robotskarp (smal) resonans")
MORVANTA_PARAM (bands,    "BAND",                  I, 6,      40,    20,    0,     "",     MV_NONE,
                std::int32_t, bands, n,
                "Antal vocoderband. Få = grovt 80-tal. Många = tydliga ord.")
MORVANTA_PARAM (react,    "REAKTION",              F, 2,      200,   15,    25,    "ms",   MV_NONE,
                float, react, f,
                "Hur snabbt banden följer rösten")
MORVANTA_PARAM (bandrytm, "BAND-RYTM",             F, 0,      1,     0,     0,     "",     MV_NONE,
                float, bandrytm, f,
                "Banden tänds och släcks i takt")
MORVANTA_PARAM (bandhits, "BAND-TR\xc3\x84" "FF",  I, 1,      15,    5,     0,     "",     MV_NONE,
                std::int32_t, bandhits, n,
                "Hur många av 16 steg banden är tända")
MORVANTA_PARAM (frys,     "FRYS",                  T, 0,      1,     0,     0,     "",     MV_NONE,
                bool, frys, on,
                "")
MORVANTA_PARAM (sibilans, "SIBILANS",              F, 0,      1,     0.4f,  0,     "",     MV_NONE,
                float, sibilans, f,
                "S, T och K rakt igenom, så att orden hörs")
MORVANTA_PARAM (ring,     "RING",                  F, 0,      1,     0,     0,     "",     MV_NONE,
                float, ring, f,
                "Ringmodulator: metallisk dalek-röst")
MORVANTA_PARAM (ringhz,   "RING-TON",              F, 10,     1200,  60,    120,   "Hz",   MV_NONE,
                float, ringhz, f,
                "Ringmodulatorns ton")
MORVANTA_PARAM (crush,    "KROSS",                 F, 0,      1,     0,     0,     "",     MV_NONE,
                float, crush, f,
                "Bitkross: gamla datorer")
MORVANTA_PARAM (tone,     "LUR",                   C, 0,      4,     0,     0,     "",
                MV_CHOICES ("Av", "Megafon", "Telefon", "Radio", "Pl\xc3\xa5tr\xc3\xb6r"),
                std::int32_t, tone, n,
                "Megafon, telefon, radio eller plåtrör")
MORVANTA_PARAM (tonemix,  "LUR-M\xc3\x84NGD",      F, 0,      1,     0.7f,  0,     "",     MV_NONE,
                float, tonemix, f,
                "Hur mycket av luren")
MORVANTA_PARAM (korn,     "KORN",                  F, 0,      1,     0,     0,     "",     MV_NONE,
                float, korn, f,
                "Små bitar av ljudet strös ut runt omkring")
MORVANTA_PARAM (ekomix,   "EKO",                   F, 0,      1,     0,     0,     "",     MV_NONE,
                float, ekomix, f,
                "Eko i takt")
MORVANTA_PARAM (ekodiv,   "EKO-TID",               C, 0,      7,     2,     0,     "",
                MV_CHOICES ("1/16", "1/8", "1/8 punkt", "1/4", "1/4 punkt", "1/8 T", "1/4 T", "3/16"),
                float, ekoBeats, ekoBeats,
                "Ekots tid")
MORVANTA_PARAM (ekofb,    "EKO-\xc3\x85TER",       F, 0,      0.7f,  0.35f, 0,     "",     MV_NONE,
                float, ekofb, f,
                "Hur många gånger ekot upprepas (har tak, skenar aldrig)")
MORVANTA_PARAM (rummix,   "RUM",                   F, 0,      1,     0.15f, 0,     "",     MV_NONE,
                float, rummix, f,
                "Rumsklang")
MORVANTA_PARAM (rumsize,  "STORLEK",               F, 0,      1,     0.6f,  0,     "",     MV_NONE,
                float, rumsize, f,
                "Rummets storlek")
MORVANTA_PARAM (shimmer,  "SHIMMER",               F, 0,      1,     0,     0,     "",     MV_NONE,
                float, shimmer, f,
                "Rummet växer en oktav uppåt")
MORVANTA_PARAM (plat,     "PL\xc3\x85T",           F, 0,      1,     0,     0,     "",     MV_NONE,
                float, plat, f,
                "Plåtväggar som skramlar, som på Kranvik")
MORVANTA_PARAM (width,    "BREDD",                 F, 0,      1,     0.3f,  0,     "",     MV_NONE,
                float, width, f,
                "Bredare stereo")
MORVANTA_PARAM (drive,    "DRIV",                  F, 0,      1,     0,     0,     "",     MV_NONE,
                float, drive, f,
                "Mättnad")
MORVANTA_PARAM (vol,      "VOLYM",                 F, -24,    12,    0,     0,     "dB",   MV_NONE,
                float, volGain, gain,
                "Volym")
MORVANTA_PARAM (bend,     "B\xc3\x96J",            I, 0,      24,    2,     0,     "",     MV_NONE,
                std::int32_t, bendRange, n,
                "Hur många halvtoner pitchhjulet böjer tonen upp och ner. 0: hjulet gör ingenting.")
MORVANTA_PARAM (anslag,   "ANSLAG",                F, 0,      1,     0,     0,     "",     MV_NONE,
                float, anslag, f,
                "Hårdare anslag låter starkare. 0: alla anslag lika starka.")
MORVANTA_PARAM (uttal,    "UTTAL",                 C, 0,      1,     1,     0,     "",
                MV_CHOICES ("Regler", "Ordbok"),
                bool, dictionary, secondChoice,
                "Regler: stavningsreglerna, som förr. Ordbok: engelska ur ett uttalslexikon, svenska som den "
                "sjungs, och ljud du skriver själv inom hakparentes, t.ex. [h e: j] eller [l a v].")
MORVANTA_PARAM (fras,     "FRAS",                  I, 1,      8,     1,     0,     "",     MV_NONE,
                std::int32_t, phraseSlot, n,
                "Vilken av de åtta fraserna rösten säger. Tangenterna 0–7 (lägsta oktaven) väljer också fras.")
