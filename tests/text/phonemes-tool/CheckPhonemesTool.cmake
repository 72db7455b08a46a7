# Runs morvanta-phonemes the way a user would and compares what it prints.
#   cmake -DTOOL=<morvanta-phonemes> -DDATA=<this folder> -P CheckPhonemesTool.cmake

function(run expected_rc)
    execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)

    if(NOT rc EQUAL expected_rc)
        message(FATAL_ERROR "'${ARGN}' exited with ${rc}, expected ${expected_rc}:\n${out}${err}")
    endif()

    set(out "${out}" PARENT_SCOPE)
endfunction()

function(expect_file_content actual file)
    file(READ "${DATA}/${file}" expected)

    if(NOT actual STREQUAL expected)
        message(FATAL_ERROR "output differs from ${file}:\n${actual}")
    endif()
endfunction()

# One JSON object per input line, an empty line giving an empty phrase, CRLF endings accepted.
run(0 "${TOOL}" --rules --json --lines "${DATA}/lines.txt")
expect_file_content("${out}" lines.expected.jsonl)

run(0 "${TOOL}" --rules --lang en --json "The machine never stops~~")
expect_file_content("${out}" english.expected.json)

# The readable forms: a breakdown of one text, one line per line of a file.
run(0 "${TOOL}" --rules "Känn basen - HELA natten!")
foreach(part "KÄNN" "ɕ ɛ˘ n" "TTEN" "events: 0 1 2 _ !3 4 !5 6")
    string(FIND "${out}" "${part}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "breakdown lacks '${part}':\n${out}")
    endif()
endforeach()

run(0 "${TOOL}" --rules --lines "${DATA}/lines.txt")
if(NOT out STREQUAL "KAS[k a˘ s] TA[t ɑː]? _\n\nKÄNN[ɕ ɛ˘ n] BA[b ɑː] SEN[s eː n] _ !HE[h eː] LA[l ɑː] !NA[n a˘] TTEN[t eː n]\nETT[ɛ˘ t] TVÅ[t v oː]\n")
    message(FATAL_ERROR "--lines output:\n${out}")
endif()

# The pronunciations: the default is UTTAL's (the dictionary), each word's sounds print in brackets
# that read back as the same sounds, and the rules read brackets as letters.
run(0 "${TOOL}" --lang en --notation "people, night - you know")
set(english_notation "${out}")
if(NOT english_notation STREQUAL "[p i: p ax l] - [n a i^ t] - [j u:] [n o uh^]\n")
    message(FATAL_ERROR "--notation output:\n${out}")
endif()
run(0 "${TOOL}" --lang en --dictionary --notation "people, night - you know")
if(NOT out STREQUAL english_notation)
    message(FATAL_ERROR "--dictionary differs from the default:\n${out}")
endif()
run(0 "${TOOL}" --lang en --notation "[p i: p ax l], [n a i^ t] - [j u:] [n o uh^]")
if(NOT out STREQUAL english_notation)
    message(FATAL_ERROR "the notation does not read back as itself:\n${out}")
endif()
run(0 "${TOOL}" --lang en --rules --notation "night [n o]")
if(NOT out STREQUAL "[n ih t] [n] [ao]\n")
    message(FATAL_ERROR "--rules --notation output:\n${out}")
endif()
run(0 "${TOOL}" --lang en "night")
foreach(part "English, dictionary" "notation: [n a i^ t]")
    string(FIND "${out}" "${part}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "breakdown lacks '${part}':\n${out}")
    endif()
endforeach()

# Misuse is refused with the usage text, a missing file with an error.
run(2 "${TOOL}" --json --notation hej)
run(2 "${TOOL}")
run(2 "${TOOL}" --lang xx hej)
run(2 "${TOOL}" --lines "${DATA}/lines.txt" extra)
run(1 "${TOOL}" --lines "${DATA}/no-such-file.txt")
