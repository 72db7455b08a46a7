-- A session for run_ardour_gui.py, made by ardour7-lua with no display:
--
--   ardour7-lua make_gui_session.lua SESSION_DIR
--
-- A MIDI track whose instrument is the MORVANTA found on LV2_PATH, fresh (preset 0), on the dummy
-- backend at 48 kHz and 1024-sample cycles: the settings the driver gives Ardour's window, so
-- the session opens there without asking. Saved, then left without tearing the session down
-- (Ardour 7.3 can crash doing that).

local dir = assert (arg[1], "usage: make_gui_session.lua SESSION_DIR")
local uri = "https://trundelvik.audio/plugins/morvanta"

local function say (line)
	io.stdout:write (line .. "\n")
	io.stdout:flush ()
end

local function fail (message)
	say ("error: " .. message)
	os.exit (3, false)
end

local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
if not backend or backend:isnil () then fail ("no dummy backend") end
backend:set_buffer_size (1024)

if not create_session (dir, "morvanta", 48000) then fail ("no session") end

local info = ARDOUR.LuaAPI.new_plugin_info (uri, ARDOUR.PluginType.LV2)
if info:isnil () then fail ("Ardour does not find " .. uri .. " on LV2_PATH") end

local tracks = Session:new_midi_track (
	ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1), ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2),
	true, info, nil, nil, 1, "MORVANTA", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal,
	false, false)
if tracks:size () ~= 1 then fail ("no MIDI track") end

local insert = tracks:front ():nth_plugin (0)
if insert:isnil () then fail ("the track has no plugin") end
say ("processor " .. insert:to_stateful ():id ():to_s ())

Session:save_state ("", false, false, false, false, false)
say ("stage saved")
AudioEngine:stop ()
os.exit (0, false)
