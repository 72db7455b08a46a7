-- MORVANTA inside Ardour, headless: run by ardour7-lua from run_ardour_test.py, once per process.
--
--   ardour7-lua export_preset0.lua WORKDIR OUT.wav lv2|vst3 [strict-io]
--
-- Builds a new session in WORKDIR/session on the dummy backend (48 kHz, 256-sample cycles, no
-- audio or MIDI device, no display), adds a MIDI track whose instrument is MORVANTA in the given
-- format (the LV2 found on LV2_PATH, or the VST3 from the scanner's cache), with strict I/O when
-- "strict-io" is given, as Ardour's Add Track dialog makes it by default; fresh and untouched
-- (preset 0, in "Takt": it speaks on the host's beat grid while the transport rolls, so no note is
-- needed). Prints the audio and MIDI channels the plugin's insert takes and gives ("io ..."
-- lines), lets the engine run a second of cycles and writes what Ardour shows on each of the
-- plugin's automation controls to WORKDIR/values.txt (common.lua's write_controls). Then it
-- exports bars 1 to 4 at 120 BPM, 4/4, of the master bus into OUT.wav. Progress goes to stdout as
-- "stage ..." lines. The driver does every check; this script only reports.
--
-- Quirks of Ardour 7.3 beyond those in common.lua:
--  - With strict I/O, the default for new tracks, a plugin Ardour does not take for an instrument
--    gets as many audio outputs as the MIDI track has audio inputs, none: the track is silent.
--    Ardour knows an LV2 instrument by its class, lv2:InstrumentPlugin, but only when lilv knows
--    that class, which it learns from the LV2 vocabularies or from a bundle's manifest; a plugin
--    with audio inputs (MORVANTA's vocoder input) fails its fallback guess. The bundle's manifest
--    states the class (tools/ttlfix), so both ways work with only the bundle on LV2_PATH. A VST3
--    is an instrument by its category ("Instrument|Synth").
--  - The controls of LV2 properties (patch:writable, which is how the plugin's parameters are
--    declared) report only what the host itself last set, 0 for a new plugin: Ardour takes no
--    lv2:default for them, and the values the plugin announces with patch:Set reach its LV2 host
--    but never these controls. A VST3's controls follow the plugin, in its normalised 0..1 range
--    (the framework gives no plain values).

local here = debug.getinfo (1, "S").source:match ("^@(.*/)") or "./"
local A = dofile (here .. "common.lua")

local workdir = assert (arg[1], "usage: export_preset0.lua WORKDIR OUT.wav lv2|vst3 [strict-io]")
local outwav = assert (arg[2], "usage: export_preset0.lua WORKDIR OUT.wav lv2|vst3 [strict-io]")
local format = arg[3]
if format ~= "lv2" and format ~= "vst3" then A.fail ("format must be lv2 or vst3") end
local strict_io = arg[4] == "strict-io"

A.write_export_config ()
A.start_backend ()
A.new_session (workdir .. "/session")

local instrument = A.add_instrument (format, strict_io)

local function channels (c) return string.format ("%d audio, %d MIDI", c:n_audio (), c:n_midi ()) end
local insert = instrument:to_plugininsert ()
A.say ("io strict I/O " .. (strict_io and "on" or "off") .. "; Ardour takes it for an instrument: "
	.. tostring (insert:plugin (0):get_info ():is_instrument ()))
A.say ("io plugin " .. channels (insert:natural_input_streams ()) .. " in, "
	.. channels (insert:natural_output_streams ()) .. " out")
A.say ("io insert " .. channels (insert:input_streams ()) .. " in, "
	.. channels (insert:output_streams ()) .. " out")

-- A second of cycles with the transport stopped: time for the plugin to tell Ardour its values.
A.settle ()
A.write_controls (instrument, format, workdir .. "/values.txt")

A.export (outwav)
A.finish ()
