-- MORVANTA inside Ardour, headless: run by ardour7-lua from run_ardour_test.py, once per process.
--
--   ardour7-lua export_preset0.lua WORKDIR OUT.wav [strict-io]
--
-- Builds a new session in WORKDIR/session on the dummy backend (48 kHz, 256-sample cycles, no
-- audio or MIDI device, no display), adds a MIDI track whose instrument is the MORVANTA found on
-- LV2_PATH (with strict I/O when "strict-io" is given, as Ardour's Add Track dialog makes it by
-- default), fresh and untouched (preset 0, in "Takt": it speaks on the host's beat grid while the
-- transport rolls, so no note is needed), prints the audio and MIDI channels the plugin's insert
-- takes and gives ("io ..." lines), lets the engine run a second of cycles and writes what
-- Ardour shows on each of the plugin's automation controls to WORKDIR/values.txt ("<id> <value>"
-- lines, then "end"). Then it exports bars 1 to 4 at 120 BPM, 4/4, of the master bus into OUT.wav,
-- stereo 32-bit float at the session rate. Progress goes to stdout as "stage ..." lines. The
-- driver does every check; this script only reports.
--
-- Ardour 7.3's quirks, worked around here and in the driver:
--  - Tearing a session down can crash it. The script never closes the session: it stops the
--    engine and ends with os.exit (0, false), leaving the rest to the operating system.
--  - Even so about one run in five aborts on a corrupted heap ("free(): invalid pointer",
--    "munmap_chunk(): invalid pointer", "corrupted size vs. prev_size") at the end of
--    SimpleExport::run_export or just after it, with the file already complete; it happens as
--    often in a session with no plugin at all. So the driver judges a run by its files (the
--    values ending in "end", a WAV of the full length), not by the exit status, and retries a
--    run that died before leaving them, up to three times.
--  - A second export in the same process does not repeat the first (the voice goes on from where
--    the first left it): one export per ardour7-lua run.
--  - Export formats and presets are read only from Ardour's configuration folders, so the 32-bit
--    float WAV format and a preset naming it go into the (temporary) user configuration folder
--    before the session asks for them.
--  - With strict I/O, the default for new tracks, a plugin Ardour does not take for an instrument
--    gets as many audio outputs as the MIDI track has audio inputs, none: the track is silent.
--    Ardour knows an instrument by its class, lv2:InstrumentPlugin, but only when lilv knows that
--    class, which it learns from the LV2 vocabularies or from a bundle's manifest; a plugin with
--    audio inputs (MORVANTA's vocoder input) fails its fallback guess. The bundle's manifest
--    states the class (tools/ttlfix), so both ways work with only the bundle on LV2_PATH.
--  - The controls of LV2 properties (patch:writable, which is how the plugin's parameters are
--    declared) report only what the host itself last set, 0 for a new plugin: Ardour takes no
--    lv2:default for them, and the values the plugin announces with patch:Set reach its LV2 host
--    but never these controls.

local workdir = assert (arg[1], "usage: export_preset0.lua WORKDIR OUT.wav")
local outwav = assert (arg[2], "usage: export_preset0.lua WORKDIR OUT.wav")
local strict_io = arg[3] == "strict-io"

local uri = "https://trundelvik.audio/plugins/morvanta"
local rate = 48000
local block = 256
local bpm = 120
local bars = 4

local format_id = "8d3c55a2-6b0e-4f1e-9c47-0b9f3e51a7d1"
local preset_id = "c1f0e3b4-29a7-4d5c-8e16-7a4b2f9d6c03"

local function write_file (path, text)
	local f = assert (io.open (path, "w"))
	f:write (text)
	f:close ()
end

-- Straight to stdio and flushed: an abort later in the run must not swallow it.
local function say (line)
	io.stdout:write (line .. "\n")
	io.stdout:flush ()
end

local function fail (message)
	say ("error: " .. message)
	os.exit (3, false)
end

-- Ardour looks for export formats and presets in <user config>/ardour7/export.
local config = os.getenv ("XDG_CONFIG_HOME") or fail ("XDG_CONFIG_HOME is not set")
local export_dir = config .. "/ardour7/export"
os.execute ("mkdir -p '" .. export_dir .. "'")

write_file (export_dir .. "/morvanta-test.format", [[
<?xml version="1.0" encoding="UTF-8"?>
<ExportFormatSpecification name="MORVANTA test WAV float" id="]] .. format_id .. [[" with-cue="false" with-toc="false" with-mp4chaps="false" command="" analyse="false" soundcloud-upload="false">
  <Encoding id="F_WAV" type="T_Sndfile" extension="wav" name="WAV" has-sample-format="true" channel-limit="256"/>
  <SampleRate rate="1"/>
  <SRCQuality quality="SRC_SincBest"/>
  <EncodingOptions>
    <Option name="sample-format" value="SF_Float"/>
    <Option name="dithering" value="D_None"/>
    <Option name="tag-metadata" value="false"/>
    <Option name="tag-support" value="false"/>
    <Option name="broadcast-info" value="false"/>
  </EncodingOptions>
  <Processing>
    <Normalize enabled="false" loudness="no" dbfs="0" lufs="-23" dbtp="-1"/>
    <Silence>
      <Start>
        <Trim enabled="false"/>
        <Add enabled="false">
          <Duration format="Timecode" hours="0" minutes="0" seconds="0" frames="0"/>
        </Add>
      </Start>
      <End>
        <Trim enabled="false"/>
        <Add enabled="false">
          <Duration format="Timecode" hours="0" minutes="0" seconds="0" frames="0"/>
        </Add>
      </End>
    </Silence>
  </Processing>
</ExportFormatSpecification>
]])

write_file (export_dir .. "/morvanta-test.preset", [[
<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id="]] .. preset_id .. [[" name="MORVANTA test">
  <ExportFormat id="]] .. format_id .. [["/>
  <ExportFilename>
    <Folder relative="1" path="export"/>
    <Field name="label" enabled="0"/>
    <Field name="session" enabled="0"/>
    <Field name="snapshot" enabled="0"/>
    <Field name="timespan" enabled="1"/>
    <Field name="revision" enabled="0"/>
    <Field name="time" enabled="0" value="T_None"/>
    <Field name="date" enabled="0" value="D_None"/>
  </ExportFilename>
</ExportPreset>
]])

say ("stage engine")
local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
if not backend or backend:isnil () then fail ("no dummy backend") end
backend:set_buffer_size (block)

say ("stage session")
if not create_session (workdir .. "/session", "morvanta", rate) then fail ("no session") end
if Session:nominal_sample_rate () ~= rate then fail ("session rate " .. Session:nominal_sample_rate ()) end
if Session:get_block_size () ~= block then fail ("block size " .. Session:get_block_size ()) end

local tm = Temporal.TempoMap.fetch_writable ()
tm:set_tempo (Temporal.Tempo (bpm, bpm, 4), Temporal.timepos_t (0))
Temporal.TempoMap.update (tm)
tm = nil

say ("stage plugin")
local info = ARDOUR.LuaAPI.new_plugin_info (uri, ARDOUR.PluginType.LV2)
if info:isnil () then fail ("Ardour does not find " .. uri .. " on LV2_PATH") end

local tracks = Session:new_midi_track (
	ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1), ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2),
	strict_io, info, nil, nil, 1, "MORVANTA", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal,
	false, false)
if tracks:size () ~= 1 then fail ("no MIDI track") end

local instrument = tracks:front ():nth_plugin (0)
if instrument:isnil () or instrument:to_plugininsert ():plugin (0):unique_id () ~= uri then
	fail ("the track's first plugin is not " .. uri)
end

local function channels (c) return string.format ("%d audio, %d MIDI", c:n_audio (), c:n_midi ()) end
local insert = instrument:to_plugininsert ()
say ("io strict I/O " .. (strict_io and "on" or "off") .. "; Ardour takes it for an instrument: "
	.. tostring (insert:plugin (0):get_info ():is_instrument ()))
say ("io plugin " .. channels (insert:natural_input_streams ()) .. " in, "
	.. channels (insert:natural_output_streams ()) .. " out")
say ("io insert " .. channels (insert:input_streams ()) .. " in, "
	.. channels (insert:output_streams ()) .. " out")

-- A second of cycles with the transport stopped: time for the plugin to tell Ardour its values.
for _ = 1, 20 do ARDOUR.LuaAPI.usleep (50000) end

-- The parameters are LV2 properties: Ardour names their controls "property-<uri>:<id>".
local values = assert (io.open (workdir .. "/values.txt", "w"))
local automatable = instrument:to_automatable ()
local prefix = "^property%-" .. uri:gsub ("%p", "%%%0") .. ":(.+)$"
for param in automatable:all_automatable_params ():iter () do
	local control = automatable:automation_control (param, false)
	local id = not control:isnil () and control:name ():match (prefix)
	if id then
		values:write (string.format ("%s %.9g\n", id, control:get_value ()))
	end
end
values:write ("end\n")
values:close ()

local length = math.floor (bars * 4 * 60 / bpm * rate + 0.5)
local export = Session:simple_export ()
if not export:set_preset (preset_id) then fail ("Ardour did not load the export preset") end
export:set_folder (outwav:match ("^(.*)/[^/]*$"))
export:set_name ((outwav:match ("([^/]*)%.wav$")))
export:set_range (0, length)
say ("stage export")
if not export:run_export () then fail ("export failed") end

say ("stage exported")
AudioEngine:stop ()
os.exit (0, false)
