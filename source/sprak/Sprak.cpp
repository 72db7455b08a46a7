#include "sprak/Sprak.h"

#include <clocale>
#include <langinfo.h>

namespace sprak
{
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

// The property behallNamn sets.
const juce::Identifier& namnId()
{
    static const juce::Identifier id { "sprakNamn" };
    return id;
}

void oversattEn (juce::Component& c)
{
    if (c.getProperties().contains (namnId()))
        return;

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

        for (int i = 0; i < kOrdlistaAntal; ++i)
            m.emplace (kOrdlista[i].sv, kOrdlista[i].en);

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

void behallNamn (juce::Component& c)
{
    c.getProperties().set (namnId(), true);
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
