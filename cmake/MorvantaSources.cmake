# Source lists, grouped by subsystem; paths relative to the project root.
set(S "${CMAKE_CURRENT_LIST_DIR}/../source")

set(MORVANTA_CORE_SOURCES
    ${S}/params/ParamTable.cpp
    ${S}/params/FormatValue.cpp
    ${S}/params/ParamLayout.cpp
    ${S}/params/Presets.cpp
    ${S}/params/PresetLoading.cpp
    ${S}/params/SavedState.cpp
    ${S}/text/Phrase.cpp
    ${S}/text/Reparse.cpp
    ${S}/engine/Engine.cpp
    ${S}/engine/SourceBank.cpp
    ${S}/engine/BandPass.cpp
    ${S}/processor/Params.cpp
    ${S}/processor/Transport.cpp
    ${S}/processor/InputAnalysis.cpp
    ${S}/processor/InputPath.cpp
    ${S}/processor/MorvantaProcessor.cpp)

set(MORVANTA_EDITOR_SOURCES
    ${S}/editor/CreateEditor.cpp)

set(MORVANTA_ENTRY_SOURCES
    ${S}/processor/PluginEntry.cpp)

unset(S)
