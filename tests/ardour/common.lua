-- What the Ardour scripts share, loaded with dofile by export_preset0.lua and reopen_session.lua.
-- Returns a table of functions; the scripts run one ardour7-lua process each.
--
-- Ardour 7.3's quirks, worked around here and in the driver (run_ardour_test.py):
--  - Tearing a session down can crash it. A script never closes the session: it stops the engine
--    and ends with os.exit (0, false), leaving the rest to the operating system.
--  - Even so about one run in five aborts on a corrupted heap ("free(): invalid pointer",
--    "munmap_chunk(): invalid pointer", "corrupted size vs. prev_size") at the end of
--    SimpleExport::run_export or just after it, with the file already complete; it happens as
--    often in a session with no plugin at all. So the driver judges a run by its files (the
--    values ending in "end", a WAV of the full length, the saved session), not by the exit
--    status, and retries a run that died before leaving them, up to three times.
--  - A second export in the same process does not repeat the first (the voice goes on from where
--    the first left it): one export per ardour7-lua run.
--  - Export formats and presets are read only from Ardour's configuration folders, so the 32-bit
--    float WAV format and a preset naming it go into the (temporary) user configuration folder
--    before the session asks for them.
--  - The VST3 is found only through the cache its scanner (ardour-vst3-scanner) writes into
--    ~/.cache/ardour7/vst; the driver runs the scanner first, and VST3_PATH names the bundle's
--    folder.
--  - The Lua bindings hand values behind a reference argument back in a table: the function's
--    result first, then the table of all its arguments.

local M = {}

M.lv2_uri = "https://trundelvik.audio/plugins/morvanta"
M.vst3_name = "MORVANTA"
M.rate = 48000
M.block = 256
M.bpm = 120
M.bars = 4

local format_id = "8d3c55a2-6b0e-4f1e-9c47-0b9f3e51a7d1"
local preset_id = "c1f0e3b4-29a7-4d5c-8e16-7a4b2f9d6c03"

local function write_file (path, text)
	local f = assert (io.open (path, "w"))
	f:write (text)
	f:close ()
end

-- Straight to stdio and flushed: an abort later in the run must not swallow it.
function M.say (line)
	io.stdout:write (line .. "\n")
	io.stdout:flush ()
end

function M.fail (message)
	M.say ("error: " .. message)
	os.exit (3, false)
end

-- Ardour looks for export formats and presets in <user config>/ardour7/export.
function M.write_export_config ()
	local config = os.getenv ("XDG_CONFIG_HOME") or M.fail ("XDG_CONFIG_HOME is not set")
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
end

-- The dummy backend: no audio or MIDI device, no display.
function M.start_backend ()
	M.say ("stage engine")
	local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
	if not backend or backend:isnil () then M.fail ("no dummy backend") end
	backend:set_buffer_size (M.block)
end

function M.check_session ()
	if Session:nominal_sample_rate () ~= M.rate then M.fail ("session rate " .. Session:nominal_sample_rate ()) end
	if Session:get_block_size () ~= M.block then M.fail ("block size " .. Session:get_block_size ()) end
end

-- A new session at 48 kHz, 120 BPM in 4/4.
function M.new_session (dir)
	M.say ("stage session")
	if not create_session (dir, "morvanta", M.rate) then M.fail ("no session") end
	M.check_session ()
	local tm = Temporal.TempoMap.fetch_writable ()
	tm:set_tempo (Temporal.Tempo (M.bpm, M.bpm, 4), Temporal.timepos_t (0))
	Temporal.TempoMap.update (tm)
end

function M.plugin_info (format)
	if format == "vst3" then
		local info = ARDOUR.LuaAPI.new_plugin_info (M.vst3_name, ARDOUR.PluginType.VST3)
		if info:isnil () then M.fail ("Ardour does not find the VST3 " .. M.vst3_name .. " (scanner cache, VST3_PATH)") end
		return info
	end
	local info = ARDOUR.LuaAPI.new_plugin_info (M.lv2_uri, ARDOUR.PluginType.LV2)
	if info:isnil () then M.fail ("Ardour does not find " .. M.lv2_uri .. " on LV2_PATH") end
	return info
end

-- A MIDI track whose instrument is a new MORVANTA of the format; returns the plugin's insert (a
-- Processor).
function M.add_instrument (format, strict_io)
	M.say ("stage plugin")
	local tracks = Session:new_midi_track (
		ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1), ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2),
		strict_io, M.plugin_info (format), nil, nil, 1, "MORVANTA", ARDOUR.PresentationInfo.max_order,
		ARDOUR.TrackMode.Normal, false, false)
	if tracks:size () ~= 1 then M.fail ("no MIDI track") end
	return M.instrument (format)
end

-- The MORVANTA of the session's only track.
function M.instrument (format)
	local proc
	for route in Session:get_tracks ():iter () do
		if proc then M.fail ("more than one track") end
		proc = route:nth_plugin (0)
	end
	if not proc or proc:isnil () then M.fail ("no track with a plugin") end
	local plugin = proc:to_plugininsert ():plugin (0)
	local want = format == "vst3" and M.vst3_name or M.lv2_uri
	local got = format == "vst3" and plugin:name () or plugin:unique_id ()
	if got ~= want then M.fail ("the track's first plugin is " .. got .. ", not " .. want) end
	return proc
end

-- Time for the plugin and Ardour to trade values: a second of engine cycles.
function M.settle ()
	for _ = 1, 20 do ARDOUR.LuaAPI.usleep (50000) end
end

-- Every plugin control with the key the driver knows it by: the parameter identifier of an LV2
-- property ("property-<uri>:<id>"), the parameter's index for a VST3 (its position in the
-- processor's list). Calls visit (key, control, name).
function M.each_control (proc, format, visit)
	local automatable = proc:to_automatable ()
	local prefix = "^property%-" .. M.lv2_uri:gsub ("%p", "%%%0") .. ":(.+)$"
	for param in automatable:all_automatable_params ():iter () do
		local control = automatable:automation_control (param, false)
		if not control:isnil () then
			local key
			if format == "vst3" then
				if param:type () == ARDOUR.AutomationType.PluginAutomation then key = tostring (param:id ()) end
			else
				key = control:name ():match (prefix)
			end
			if key then visit (key, control, control:name ()) end
		end
	end
end

-- "<key>\t<value>\t<name>" lines, then "end".
function M.write_controls (proc, format, path)
	local values = assert (io.open (path, "w"))
	M.each_control (proc, format, function (key, control, name)
		values:write (string.format ("%s\t%.9g\t%s\n", key, control:get_value (), name))
	end)
	values:write ("end\n")
	values:close ()
end

-- Bars 1 to M.bars of the master bus into the WAV, stereo 32-bit float at the session rate.
function M.export (outwav)
	local length = math.floor (M.bars * 4 * 60 / M.bpm * M.rate + 0.5)
	local export = Session:simple_export ()
	if not export:set_preset (preset_id) then M.fail ("Ardour did not load the export preset") end
	export:set_folder (outwav:match ("^(.*)/[^/]*$"))
	export:set_name ((outwav:match ("([^/]*)%.wav$")))
	export:set_range (0, length)
	M.say ("stage export")
	if not export:run_export () then M.fail ("export failed") end
	M.say ("stage exported")
end

function M.finish ()
	AudioEngine:stop ()
	os.exit (0, false)
end

return M
