#include "sprak/Sprak.h"

#include <clocale>
#include <langinfo.h>

namespace sprak
{
// u8 literals: the bytes are UTF-8 whatever the compiler's execution character set.
const Par kOrdlista[] {
    // Parameter labels and choices, and the dice buttons' text.
    { u8"Slumpa", u8"Randomize" },
    { u8"SPRÅK", u8"LANGUAGE" },
    { u8"SPELA", u8"PLAY" },
    { u8"Takt", u8"Rate" },
    { u8"Fras", u8"Phrase" },
    { u8"Tangent", u8"Key" },
    { u8"RYTM", u8"RHYTHM" },
    { u8"Rak", u8"Straight" },
    { u8"Euklid", u8"Euclid" },
    { u8"Stamning", u8"Stutter" },
    { u8"Baklänges", u8"Reverse" },
    { u8"Slump", u8"Random" },
    { u8"Fråga/svar", u8"Call/answer" },
    { u8"STEG", u8"STEPS" },
    { u8"TRÄFFAR", u8"HITS" },
    { u8"AV", u8"OF" },
    { u8"TAKTER", u8"BARS" },
    { u8"Fri", u8"Free" },
    { u8"1 takt", u8"1 bar" },
    { u8"2 takter", u8"2 bars" },
    { u8"4 takter", u8"4 bars" },
    { u8"8 takter", u8"8 bars" },
    { u8"SVÄNG", u8"GROOVE" },
    { u8"LÄNGD", u8"LENGTH" },
    { u8"STAMNING", u8"STUTTER" },
    { u8"TALTEMPO", u8"SPEECH RATE" },
    { u8"GRUNDTON", u8"ROOT" },
    { u8"MELODI", u8"MELODY" },
    { u8"Prat", u8"Speech" },
    { u8"Arp upp", u8"Arp up" },
    { u8"Arp ner", u8"Arp down" },
    { u8"Studs", u8"Bounce" },
    { u8"SKALA", u8"SCALE" },
    { u8"Moll", u8"Minor" },
    { u8"Dur", u8"Major" },
    { u8"Frygisk", u8"Phrygian" },
    { u8"Dorisk", u8"Dorian" },
    { u8"Pentaton", u8"Pentatonic" },
    { u8"Harmonisk", u8"Harmonic" },
    { u8"Kromatisk", u8"Chromatic" },
    { u8"GLID", u8"GLIDE" },
    { u8"OKTAV", u8"OCTAVE" },
    { u8"KÖR", u8"CHOIR" },
    { u8"Av", u8"Off" },
    { u8"Oktav", u8"Octave" },
    { u8"Kvint", u8"Fifth" },
    { u8"Moll 7", u8"Minor 7" },
    { u8"Kluster", u8"Cluster" },
    { u8"Oktaver", u8"Octaves" },
    { u8"Tangenter", u8"Keys" },
    { u8"KÖR-NIVÅ", u8"CHOIR LEVEL" },
    { u8"SVÄV", u8"DRIFT" },
    { u8"INGÅNG", u8"INPUT" },
    { u8"Mik / spår", u8"Mic / track" },
    { u8"VÄG", u8"PATH" },
    { u8"Direkt", u8"Direct" },
    { u8"KÄLLA", u8"SOURCE" },
    { u8"Surr", u8"Buzz" },
    { u8"Fyrkant", u8"Square" },
    { u8"Supersåg", u8"Supersaw" },
    { u8"Brus", u8"Noise" },
    { u8"Puls", u8"Pulse" },
    { u8"MUN-LFO", u8"MOUTH LFO" },
    { u8"MUN-TAKT", u8"MOUTH RATE" },
    { u8"ANDNING", u8"BREATHING" },
    { u8"LJUS", u8"BRIGHT" },
    { u8"SKÄRPA", u8"SHARPNESS" },
    { u8"BAND", u8"BANDS" },
    { u8"REAKTION", u8"RESPONSE" },
    { u8"BAND-RYTM", u8"BAND RHYTHM" },
    { u8"BAND-TRÄFF", u8"BAND HITS" },
    { u8"FRYS", u8"FREEZE" },
    { u8"SIBILANS", u8"SIBILANCE" },
    { u8"RING-TON", u8"RING TONE" },
    { u8"KROSS", u8"CRUSH" },
    { u8"LUR", u8"HORN" },
    { u8"Megafon", u8"Megaphone" },
    { u8"Plåtrör", u8"Tin pipe" },
    { u8"LUR-MÄNGD", u8"HORN AMOUNT" },
    { u8"KORN", u8"GRAINS" },
    { u8"EKO", u8"ECHO" },
    { u8"EKO-TID", u8"ECHO TIME" },
    { u8"1/8 punkt", u8"1/8 dotted" },
    { u8"1/4 punkt", u8"1/4 dotted" },
    { u8"EKO-ÅTER", u8"ECHO FEEDBACK" },
    { u8"RUM", u8"ROOM" },
    { u8"STORLEK", u8"SIZE" },
    { u8"PLÅT", u8"SHEET METAL" },
    { u8"BREDD", u8"WIDTH" },
    { u8"DRIV", u8"DRIVE" },
    { u8"VOLYM", u8"VOLUME" },

    // The parameters' tooltips.
    { u8"Vilket språk texten läses på", u8"Which language the text is read in" },
    { u8"Takt: följer Bitwig (eller håll en tangent). Fras: varje tangent startar texten. Tangent: varje tangent säger nästa stavelse och håller vokalen.", u8"Rate: follows your DAW (or hold a key). Phrase: every key starts the text. Key: every key says the next syllable and holds the vowel." },
    { u8"Rak: en stavelse per steg. Euklid: utspridda träffar. Stamning: upprepar stavelser. Baklänges. Slump: blandar orden. Fråga/svar: varannan gång högre.", u8"Straight: one syllable per step. Euclid: spread-out hits. Stutter: repeats syllables. Reverse. Random: mixes the words. Call/answer: every other time higher." },
    { u8"Hur långa stegen är", u8"How long the steps are" },
    { u8"Euklid: antal träffar...", u8"Euclid: number of hits..." },
    { u8"...av så här många steg", u8"...out of this many steps" },
    { u8"Texten börjar om var så här många takter. Fri: texten loopar så fort den är slut.", u8"The text restarts every this many bars. Free: the text loops as soon as it ends." },
    { u8"Varannat steg kommer lite senare", u8"Every other step comes a little later" },
    { u8"Hur länge varje stavelse låter (kort = staccato)", u8"How long each syllable sounds (short = staccato)" },
    { u8"Chans att en stavelse upprepas", u8"Chance that a syllable repeats" },
    { u8"Hur snabbt konsonanterna sägs", u8"How fast the consonants are said" },
    { u8"Grundton när inga tangenter hålls", u8"Root when no keys are held" },
    { u8"Rak: samma ton. Prat: talmelodi. Arp: upp eller ner. Studs: oktavhopp. Slump: toner ur skalan.", u8"Straight: the same note. Speech: speech melody. Arp: up or down. Bounce: octave jumps. Random: notes from the scale." },
    { u8"Skalan som melodin och autotunen håller sig till", u8"The scale the melody and autotune stick to" },
    { u8"0 = naturligt glid. 100 = knivskarpa, trappiga toner.", u8"0 = natural glide. 100 = razor-sharp, stepped notes." },
    { u8"Hur snabbt tonen glider mellan stavelser", u8"How fast the pitch glides between syllables" },
    { u8"Vibrato som kommer in efter en stund", u8"Vibrato that comes in after a while" },
    { u8"Fler röster: oktav, kvint, ackord. Tangenter = ackordet du håller.", u8"More voices: octave, fifth, chord. Keys = the chord you hold." },
    { u8"Hur starka körens extra röster är", u8"How strong the choir's extra voices are" },
    { u8"Rösterna svävar isär i stereo", u8"The voices drift apart in stereo" },
    { u8"Text: talmotorn. Mik / spår: ljud in i pluginet (sidokedja i Bitwig) går genom vocodern med tonföljning.", u8"Text: the speech engine. Mic / track: sound into the plugin (sidechain in your DAW) goes through the vocoder with pitch tracking." },
    { u8"Direkt: rösten formas av munnen (talkbox, robot). Vocoder: rösten styr en synth genom banden.", u8"Direct: the voice is shaped by the mouth (talkbox, robot). Vocoder: the voice drives a synth through the bands." },
    { u8"Vad som låter i munnen. Surr: röst. Fyrkant: chip. Supersåg: talkbox och rave. Brus: viskning. Puls: nasal.", u8"What sounds in the mouth. Buzz: voice. Square: chip. Supersaw: talkbox and rave. Noise: whisper. Pulse: nasal." },
    { u8"Munnens storlek. Ner = monster, upp = chipmunk.", u8"The mouth's size. Down = monster, up = chipmunk." },
    { u8"Munnen öppnas och stängs i takt (wah)", u8"The mouth opens and closes in time (wah)" },
    { u8"Hur snabbt munnen rör sig", u8"How fast the mouth moves" },
    { u8"Andning och viskning i rösten", u8"Breath and whisper in the voice" },
    { u8"Mörk eller ljus röst", u8"Dark or bright voice" },
    { u8"Mjuk (bred) eller robotskarp (smal) resonans", u8"Soft (wide) or robot-sharp (narrow) resonance" },
    { u8"Antal vocoderband. Få = grovt 80-tal. Många = tydliga ord.", u8"Number of vocoder bands. Few = rough 80s. Many = clear words." },
    { u8"Hur snabbt banden följer rösten", u8"How fast the bands follow the voice" },
    { u8"Banden tänds och släcks i takt", u8"The bands switch on and off in time" },
    { u8"Hur många av 16 steg banden är tända", u8"How many of 16 steps the bands are lit" },
    { u8"S, T och K rakt igenom, så att orden hörs", u8"S, T and K straight through, so the words are heard" },
    { u8"Ringmodulator: metallisk dalek-röst", u8"Ring modulator: metallic dalek voice" },
    { u8"Ringmodulatorns ton", u8"The ring modulator's tone" },
    { u8"Bitkross: gamla datorer", u8"Bitcrush: old computers" },
    { u8"Megafon, telefon, radio eller plåtrör", u8"Megaphone, telephone, radio or tin pipe" },
    { u8"Hur mycket av luren", u8"How much of the horn" },
    { u8"Små bitar av ljudet strös ut runt omkring", u8"Small bits of the sound are scattered around" },
    { u8"Eko i takt", u8"Echo in time" },
    { u8"Ekots tid", u8"The echo's time" },
    { u8"Hur många gånger ekot upprepas (har tak, skenar aldrig)", u8"How many times the echo repeats (capped, never runs away)" },
    { u8"Rumsklang", u8"Room reverb" },
    { u8"Rummets storlek", u8"The room's size" },
    { u8"Rummet växer en oktav uppåt", u8"The room grows an octave upward" },
    { u8"Plåtväggar som skramlar, som på Kranvik", u8"Metal walls that rattle, like at Kranvik" },
    { u8"Bredare stereo", u8"Wider stereo" },
    { u8"Mättnad", u8"Saturation" },
    { u8"Volym", u8"Volume" },

    // The rest of the editor: titles, buttons, tooltips, status texts, group names.
    { u8"Klicka för att stänga", u8"Click to close" },
    { u8"Skriv något i rutan ovan", u8"Type something in the box above" },
    { u8"Slumpa RYTM", u8"Randomize RHYTHM" },
    { u8"Slumpa TONHÖJD", u8"Randomize PITCH" },
    { u8"Slumpa RÖST", u8"Randomize VOICE" },
    { u8"Slumpa VOCODER", u8"Randomize VOCODER" },
    { u8"Slumpa EFFEKT", u8"Randomize EFFECT" },
    { u8"ÅNGRA", u8"UNDO" },
    { u8"Backar senaste tärningsslaget, ljudbytet eller texten", u8"Undoes the last dice roll, sound change or text" },
    { u8"skriv här...", u8"type here..." },
    { u8"Skriv text. Tecken:  -  paus   *  stamning   ~  dra ut   !  hårt   ?  fråga", u8"Type text. Signs:  -  pause   *  stutter   ~  stretch   !  hard   ?  question" },
    { u8"ORD-TÄRNING", u8"WORD DICE" },
    { u8"Hittar på en ny techno-fras", u8"Makes up a new techno phrase" },
    { u8"Rösten fastnar på nästa vokal och ligger kvar tills du släpper FRYS", u8"The voice gets stuck on the next vowel and stays until you release FREEZE" },
    { u8"SÄNDNINGAR", u8"SENDS" },
    { u8"ljud", u8"sounds" },
    { u8"-  paus     *  stamning     ~  dra ut     !  hårt     ?  fråga", u8"-  pause     *  stutter     ~  stretch     !  hard     ?  question" },
    { u8"RÖST", u8"VOICE" },
    { u8"TONHÖJD", u8"PITCH" },
    { u8"EFFEKT", u8"EFFECT" },
    { u8"NIVÅ · VENTIL", u8"LEVEL · VENTIL" },
    { u8"NIVÅ", u8"LEVEL" },
    { u8"Slumpat ljud ·", u8"Random sound ·" },
    { u8"SLUMPA: blandar två ljud ur gruppen till ett nytt", u8"RANDOMIZE: blends two sounds from the group into a new one" },
    { u8"Röstmaskin: text, vocoder, talkbox och autotune", u8"Voice machine: text, vocoder, talkbox and autotune" },
    { u8"Ingång", u8"Input" },
    { u8"baklänges", u8"reverse" },
    { u8"SPÖKE", u8"GHOST" },

    // The About overlay: its heading and the plain runs of the story between the highlighted names.
    { u8"Ett ljud från betongen", u8"A sound from the concrete" },
    { u8"Det började en vinternatt på klubben ", u8"It started one winter night at the club " },
    { u8", en gammal hamnlagerlokal vars plåtväggar skramlade när basen gick. Där byggde vi trummaskinen ", u8", an old harbour warehouse whose metal walls rattled when the bass hit. There we built the drum machine " },
    { u8" av trasiga radioapparater och ett gammalt talsyntes-chip. ", u8" from broken radios and an old speech-synthesis chip. " },
    { u8" är dess röst: den läser det du skriver, i takt, som en robot som har lärt sig sjunga. ", u8" is its voice: it reads what you type, in time, like a robot that has learnt to sing. " },
    { u8" bygger fortfarande allt för hand, för dem som gör musik när alla andra sover.", u8" still builds everything by hand, for those who make music while everyone else sleeps." },
};

const int kOrdlistaAntal = (int) std::size (kOrdlista);

namespace
{
// The two-letter language of the locale the user's environment configures. Setting the locale
// from the environment is the only way the C library answers, and it changes the whole
// process's locale, so the previous one (possibly a different locale per category) is restored.
juce::String miljonsSprak()
{
    const char* fore = std::setlocale (LC_ALL, nullptr);
    const std::string forut = fore != nullptr ? fore : "C";
    juce::String kod;

    if (std::setlocale (LC_ALL, "") != nullptr)
        if (const char* ab = nl_langinfo (_NL_ADDRESS_LANG_AB))
            kod = juce::String::fromUTF8 (ab);

    // JUCE's display-language query sets the locale from the environment and does not set it
    // back either; it runs inside the same save and restore.
    if (! kod.startsWithIgnoreCase ("sv"))
        kod = juce::SystemStats::getDisplayLanguage();

    std::setlocale (LC_ALL, forut.c_str());
    return kod;
}

// Asked once per process: a settings file without a value falls back to it again later.
bool miljonVillEngelska()
{
    static const bool engelsk = ! miljonsSprak().startsWithIgnoreCase ("sv");
    return engelsk;
}

void spara (bool engelsk)
{
    juce::PropertiesFile fil (installningar());
    fil.setValue ("sprak", engelsk ? "en" : "sv");
    fil.save();
    // An unwritable file is left as it was; the destructor's retry fails as quietly.
}

void oversattEn (juce::Component& c)
{
    if (auto* b = dynamic_cast<juce::Button*> (&c))
        b->setButtonText (tr (b->getButtonText()));

    if (auto* l = dynamic_cast<juce::Label*> (&c))
        l->setText (tr (l->getText()), juce::dontSendNotification);

    if (auto* box = dynamic_cast<juce::ComboBox*> (&c))
    {
        for (int i = 0; i < box->getNumItems(); ++i)
            box->changeItemText (box->getItemId (i), tr (box->getItemText (i)));

        box->setTextWhenNothingSelected (tr (box->getTextWhenNothingSelected()));
        box->setTextWhenNoChoicesAvailable (tr (box->getTextWhenNoChoicesAvailable()));
        // Selects the same item again under its new text, silently.
        box->setText (tr (box->getText()), juce::dontSendNotification);
    }

    if (auto* t = dynamic_cast<juce::SettableTooltipClient*> (&c))
        t->setTooltip (tr (t->getTooltip()));

    for (int i = 0; i < c.getNumChildComponents(); ++i)
        if (auto* kind = c.getChildComponent (i))
            oversattEn (*kind);
}

// Length of the well-formed UTF-8 sequence at p, or 0: no stray continuation bytes, no overlong
// forms, no surrogates, nothing above U+10FFFF (JUCE's own check lets the last three through).
int sekvens (const unsigned char* p)
{
    const unsigned c = p[0];
    const int n = c < 0x80 ? 1 : (c >= 0xC2 && c <= 0xDF) ? 2 : (c >= 0xE0 && c <= 0xEF) ? 3 : (c >= 0xF0 && c <= 0xF4) ? 4 : 0;

    for (int i = 1; i < n; ++i)
        if ((p[i] & 0xC0) != 0x80)
            return 0;

    if ((c == 0xE0 && p[1] < 0xA0) || (c == 0xED && p[1] >= 0xA0) || (c == 0xF0 && p[1] < 0x90) || (c == 0xF4 && p[1] >= 0x90))
        return 0;

    return n;
}

// The text with U+FFFD for every byte that starts no well-formed sequence.
juce::String tolkaUtf8 (const char* s)
{
    const auto* p = reinterpret_cast<const unsigned char*> (s);
    bool hel = true;

    for (const auto* q = p; *q != 0 && hel; )
    {
        const int n = sekvens (q);
        hel = n > 0;
        q += n;
    }

    if (hel)
        return juce::String (juce::CharPointer_UTF8 (s));

    juce::String ut;

    while (*p != 0)
    {
        if (const int n = sekvens (p); n > 0)
        {
            ut += juce::String (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (p)), (size_t) 1);
            p += n;
        }
        else
        {
            ut += (juce::juce_wchar) 0xFFFD;
            ++p;
        }
    }

    return ut;
}
} // namespace

bool& lage()
{
    static bool en = miljonVillEngelska();
    return en;
}

bool& laddat()
{
    static bool l = false;
    return l;
}

bool engelska()
{
    return laddat() && lage();
}

const std::unordered_map<std::string, const char*>& karta()
{
    static const auto k = []
    {
        std::unordered_map<std::string, const char*> m;
        m.reserve ((size_t) kOrdlistaAntal);

        for (const auto& par : kOrdlista)
            m.emplace (par.sv, par.en);

        return m;
    }();

    return k;
}

juce::String tr (const juce::String& s)
{
    if (! engelska() || s.isEmpty())
        return s;

    const auto& k = karta();

    if (auto it = k.find (s.toStdString()); it != k.end())
        return juce::String::fromUTF8 (it->second);

    // A known text with white space around it keeps that white space.
    const auto t = s.trim();

    if (t.isEmpty() || t == s)
        return s;

    const auto it = k.find (t.toStdString());

    if (it == k.end())
        return s;

    const int i = s.indexOf (t);
    return s.substring (0, i) + juce::String::fromUTF8 (it->second) + s.substring (i + t.length());
}

juce::String trU (const char* utf8)
{
    if (utf8 == nullptr)
        return {};

    return tr (tolkaUtf8 (utf8));
}

void oversattAllt (juce::Component& c)
{
    if (engelska())
        oversattEn (c);
}

juce::PropertiesFile::Options installningar()
{
    juce::PropertiesFile::Options o;
    o.applicationName = "TORNHAGGARNA";
    o.filenameSuffix = ".settings";
    o.folderName = ".config/Trundelvik";
    o.osxLibrarySubFolder = "Application Support";
    o.commonToAllUsers = false;
    o.ignoreCaseOfKeyNames = false;
    o.doNotSave = false;
    o.millisecondsBeforeSaving = 3000;
    o.storageFormat = juce::PropertiesFile::storeAsXML;
    o.processLock = nullptr;
    return o;
}

void laddaOm()
{
    bool engelsk;

    {
        const juce::PropertiesFile fil (installningar());
        const auto varde = fil.getValue ("sprak");
        engelsk = varde.isNotEmpty() ? varde == "en" : miljonVillEngelska();
    }

    // The first call's environment decision must not overwrite the loaded choice later.
    lage();
    lage() = engelsk;
    laddat() = true;
}

void vaxla (juce::Component& editor, std::function<void (juce::Component&)> byggOm)
{
    const bool engelsk = laddat() ? ! lage() : true;
    lage();
    lage() = engelsk;
    laddat() = true;
    spara (engelsk);

    juce::Component::SafePointer<juce::Component> vakt (&editor);
    juce::MessageManager::callAsync ([vakt, bygg = std::move (byggOm)]
    {
        if (auto* e = vakt.getComponent(); e != nullptr && bygg)
            bygg (*e);
    });
}

Knapp::Knapp() : juce::Button ({})
{
    setColour (aktivTextColourId, juce::Colour (0xFFFF8A1F));
    setColour (inaktivTextColourId, juce::Colour (0xFF8B8E91));
    setColour (kantColourId, juce::Colour (0xFF34383B));
}

void Knapp::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const auto w = (float) juce::jmax (0, getWidth() - 1);
    const auto h = (float) juce::jmax (0, getHeight() - 1);
    const auto aktiv = findColour (aktivTextColourId);
    const auto inaktiv = findColour (inaktivTextColourId);

    g.setColour (highlighted ? aktiv.withAlpha (0.7f) : findColour (kantColourId));
    g.drawRoundedRectangle (0.5f, 0.5f, w, h, 3.0f, 1.0f);

    g.setFont (juce::Font (juce::jmin (0.72f * h, 11.0f), juce::Font::bold));
    const bool en = engelska();
    g.setColour (en ? inaktiv : aktiv);
    g.drawText ("SV", juce::Rectangle<float> (0.5f, 0.5f, w / 2, h), juce::Justification::centred, false);
    g.setColour (en ? aktiv : inaktiv);
    g.drawText ("EN", juce::Rectangle<float> (0.5f + w / 2, 0.5f, w / 2, h), juce::Justification::centred, false);
}
} // namespace sprak
