# Source lists, one per library; paths relative to the project root.
set(S "${CMAKE_CURRENT_LIST_DIR}/../source")

# The signal path: DSP building blocks and effect stages, then the speech engine on them.
set(MORVANTA_DSP_SOURCES
    ${S}/effects/BandPass.cpp
    ${S}/effects/BandPassBank.cpp
    ${S}/effects/ToneBox.cpp
    ${S}/effects/ShimmerVerb.cpp
    ${S}/effects/OctaveShifter.cpp
    ${S}/effects/RoomReverb.cpp
    ${S}/effects/CombBank.cpp
    ${S}/effects/AllPassChain.cpp
    ${S}/effects/Grains.cpp
    ${S}/effects/DcBlocker.cpp
    ${S}/effects/PingPongEcho.cpp
    ${S}/effects/Plate.cpp
    ${S}/effects/LookAheadLimiter.cpp
    ${S}/effects/InputAnalysis.cpp
    ${S}/engine/Phonemes.cpp
    ${S}/engine/Engine.cpp
    ${S}/engine/SourceBank.cpp
    ${S}/engine/SpeechVoice.cpp
    ${S}/engine/Groups.cpp
    ${S}/engine/Trigger.cpp
    ${S}/engine/FormantChain.cpp
    ${S}/engine/Pitch.cpp
    ${S}/engine/Render.cpp
    ${S}/engine/Vocoder.cpp)

# Text to phonemes, the phrase hand-off and the word dice.
set(MORVANTA_TEXT_SOURCES
    ${S}/text/Phrase.cpp
    ${S}/text/Utf32.cpp
    ${S}/text/CaseFold.cpp
    ${S}/text/Digits.cpp
    ${S}/text/G2pSwedish.cpp
    ${S}/text/G2pSwedishSpoken.cpp
    ${S}/text/SwedishSpokenWords.cpp
    ${S}/text/G2pEnglish.cpp
    ${S}/text/EnglishDictionary.cpp
    ${S}/text/PhonemeNotation.cpp
    ${S}/text/PhraseParser.cpp
    ${S}/text/PhraseSession.cpp
    ${S}/text/WordDice.cpp)

# The parameter table and snapshot, presets, saved state, undo and the sound dice.
set(MORVANTA_PARAMS_SOURCES
    ${S}/params/ParamTable.cpp
    ${S}/params/FormatValue.cpp
    ${S}/params/ParamLayout.cpp
    ${S}/params/ParamGuard.cpp
    ${S}/params/Presets.cpp
    ${S}/params/PresetValues.cpp
    ${S}/params/ParameterWriter.cpp
    ${S}/params/StateCodec.cpp
    ${S}/params/SoundDice.cpp
    ${S}/params/Params.cpp)

# The headless instrument and the processor over it.
set(MORVANTA_CORE_SOURCES
    ${S}/processor/Transport.cpp
    ${S}/processor/InputPath.cpp
    ${S}/processor/StepClock.cpp
    ${S}/processor/MasterChain.cpp
    ${S}/processor/Instrument.cpp
    ${S}/processor/MorvantaProcessor.cpp
    ${S}/processor/ProcessorPresets.cpp
    ${S}/processor/ProcessorText.cpp)

# The interface language: dictionary, translation, the stored choice and the SV/EN toggle.
set(MORVANTA_SPRAK_SOURCES
    ${S}/sprak/Sprak.cpp
    ${S}/sprak/Ordlista.cpp)

set(MORVANTA_EDITOR_SOURCES
    ${S}/editor/CreateEditor.cpp
    ${S}/editor/MorvantaEditor.cpp
    ${S}/editor/MorvantaPanel.cpp
    ${S}/editor/MorvantaPanelLayout.cpp
    ${S}/editor/MorvantaPanelList.cpp
    ${S}/editor/MorvantaPanelBehaviour.cpp
    ${S}/editor/MorvantaLnF.cpp
    ${S}/editor/DrawPanel.cpp
    ${S}/editor/Knob.cpp
    ${S}/editor/Latin1Keys.cpp
    ${S}/editor/DiceButton.cpp
    ${S}/editor/RhythmRow.cpp
    ${S}/editor/AboutOverlay.cpp)

# What the host-format entry points build on and unit tests reach without a bundle: the library's
# life, the LV2 position fill and parameter announcer.
set(MORVANTA_FORMATS_SOURCES
    ${S}/formats/LibraryLife.cpp
    ${S}/formats/lv2/Lv2PositionFill.cpp
    ${S}/formats/lv2/Lv2ParameterAnnouncer.cpp)

# Compiled into the plugin targets themselves, where JUCE's entry points are renamed for them to
# wrap: the shell for every format, then each format's own entry.
set(MORVANTA_SHELL_SOURCES ${S}/formats/PluginEntry.cpp)
set(MORVANTA_LV2_ENTRY_SOURCES ${S}/formats/lv2/Lv2Entry.cpp)
set(MORVANTA_VST3_ENTRY_SOURCES ${S}/formats/vst3/Vst3Entry.cpp)

unset(S)
