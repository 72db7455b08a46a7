-- A MORVANTA project saved by one Ardour process and opened by another: run by ardour7-lua from
-- run_ardour_test.py, one mode per process.
--
--   ardour7-lua reopen_session.lua save WORKDIR OUT.wav lv2|vst3 PRESET_LABEL KEY=VALUE
--   ardour7-lua reopen_session.lua reopen SESSION_DIR WORKDIR OUT.wav lv2|vst3
--
-- save: a new session in WORKDIR/session (dummy backend, 48 kHz, 256-sample cycles, 120 BPM) with
-- a MIDI track made with strict I/O, as Ardour makes it by default, whose instrument is MORVANTA in
-- the format. Loads the plugin's preset PRESET_LABEL through Ardour's preset API (the LV2's
-- pset:Preset, the VST3's program), unless it is "-", then sets the control KEY (common.lua's each_control: the
-- parameter identifier for the LV2, its index for the VST3) to VALUE through Ardour, as its
-- generic controls and automation do (one argument: ardour7-lua takes a lone "-6" for an option
-- of its own). Writes the controls to WORKDIR/values.txt, exports bars 1 to
-- 4 into OUT.wav and saves the session ("stage saved").
-- reopen: loads the saved session from SESSION_DIR, writes the controls to WORKDIR/values.txt and
-- exports the same bars into OUT.wav.
-- The driver compares the two exports; this script only reports.

local here = debug.getinfo (1, "S").source:match ("^@(.*/)") or "./"
local A = dofile (here .. "common.lua")

local usage = "usage: reopen_session.lua save WORKDIR OUT.wav FORMAT PRESET KEY=VALUE | reopen SESSION_DIR WORKDIR OUT.wav FORMAT"
local mode = arg[1]

local function check_format (format)
	if format ~= "lv2" and format ~= "vst3" then A.fail ("format must be lv2 or vst3") end
	return format
end

if mode == "save" then
	local workdir = assert (arg[2], usage)
	local outwav = assert (arg[3], usage)
	local format = check_format (arg[4])
	local preset_label = assert (arg[5], usage)
	local key, value = (arg[6] or ""):match ("^([^=]+)=(.+)$")
	value = tonumber (value)
	if not value then A.fail (usage) end

	A.write_export_config ()
	A.start_backend ()
	A.new_session (workdir .. "/session")
	local instrument = A.add_instrument (format, true)
	local plugin = instrument:to_plugininsert ():plugin (0)
	A.settle ()

	if preset_label ~= "-" then
		local preset = plugin:preset_by_label (preset_label)
		if preset == nil or (type (preset) == "userdata" and preset.uri == nil) then
			A.fail ("Ardour lists no preset '" .. preset_label .. "'")
		end
		A.say ("preset " .. preset.uri .. " " .. preset.label)
		if not plugin:load_preset (preset) then A.fail ("Ardour could not load preset " .. preset.uri) end
		A.settle ()
	end

	local control
	A.each_control (instrument, format, function (k, c) if k == key then control = c end end)
	if not control then A.fail ("no control " .. key) end
	control:set_value (value, PBD.GroupControlDisposition.NoGroup)
	A.say ("set " .. control:name () .. " to " .. value)
	A.settle ()

	A.write_controls (instrument, format, workdir .. "/values.txt")
	A.export (outwav)
	if Session:save_state ("", false, false, false, false, false) ~= 0 then A.fail ("not saved") end
	A.say ("stage saved")
	A.finish ()
elseif mode == "reopen" then
	local session_dir = assert (arg[2], usage)
	local workdir = assert (arg[3], usage)
	local outwav = assert (arg[4], usage)
	local format = check_format (arg[5])

	A.write_export_config ()
	A.start_backend ()
	A.say ("stage session")
	if not load_session (session_dir, "morvanta") then A.fail ("Ardour could not open " .. session_dir) end
	A.check_session ()
	local instrument = A.instrument (format)
	A.settle ()

	A.write_controls (instrument, format, workdir .. "/values.txt")
	A.export (outwav)
	A.finish ()
else
	A.fail (usage)
end
