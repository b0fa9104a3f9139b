-- Runs inside ardour7-lua, Ardour's headless Lua session, on the dummy audio backend.
--
--   create SESSION_FOLDER NAME PLUGIN  a session with one MIDI track whose instrument is the VST3
--                                      plug-in PLUGIN; saved and closed
--   resave SESSION_FOLDER NAME PLUGIN  opens that session, saves it and closes it
--   play SESSION_FOLDER NAME PLUGIN    opens that session, lists the plug-in's parameters, holds a
--                                      chord with the transport rolling, reports the master bus's
--                                      peak, saves and closes
--   automate SESSION_FOLDER NAME PLUGIN INDEX VALUE
--                                      as play, after setting the plug-in's parameter INDEX to
--                                      VALUE from Ardour's side; reports the parameter's value
--                                      before and after
--
-- Results are lines starting with "RESULT "; any error ends the interpreter with a non-zero status.

local mode, folder, name, plugin_name = arg[1], arg[2], arg[3], arg[4]
local automated_index, automated_value = tonumber (arg[5]), tonumber (arg[6])

local function fail (message)
	error (message, 0)
end

local function report (...)
	print ("RESULT " .. table.concat ({...}, "\t"))
end

-- The track's first plug-in, which must be PLUGIN as a VST3 plug-in that loaded.
local function instrument_of (track)
	local processor = track:nth_plugin (0)
	if processor:isnil () then
		fail ("the track has no plug-in: Ardour did not load " .. plugin_name)
	end
	local insert = processor:to_insert ()
	if insert:isnil () or insert:type () ~= ARDOUR.PluginType.VST3 or processor:name () ~= plugin_name then
		fail ("the track's plug-in is " .. processor:name () .. ", not the VST3 plug-in " .. plugin_name)
	end
	return insert, insert:plugin (0)
end

local function only_track ()
	local found = nil
	for route in Session:get_tracks ():iter () do
		if found then
			fail ("the session has more than one track")
		end
		found = route:to_track ():to_midi_track ()
	end
	if not found or found:isnil () then
		fail ("the session has no MIDI track")
	end
	return found
end

local function save ()
	-- The session's own snapshot: not pending, no switch, not a template, not an archive.
	if Session:save_state ("", false, false, false, false, false) ~= 0 then
		fail ("Ardour could not save the session")
	end
end

-- Whether the track's two outputs feed the master bus's two inputs.
local function feeds_master (track)
	local master = Session:master_out ():input ()
	for i = 0, 1 do
		local port = track:output ():audio (i)
		if port:isnil () or not port:connected_to (master:audio (i):name ()) then
			return false
		end
	end
	return true
end

local function report_parameters (plugin)
	local count = plugin:parameter_count ()
	report ("parameter-count", count)
	for i = 0, count - 1 do
		report ("parameter", i, plugin:parameter_label (i))
	end
end

if mode == "create" then
	if not create_session (folder, name, 48000) then
		fail ("Ardour could not create a session in " .. folder)
	end
	local info = ARDOUR.LuaAPI.new_plugin_info (plugin_name, ARDOUR.PluginType.VST3)
	if info:isnil () then
		fail ("Ardour does not know the VST3 plug-in " .. plugin_name .. " (is it in its plug-in cache?)")
	end
	local midi = ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1)
	local stereo = ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2)
	local tracks = Session:new_midi_track (midi, stereo, true, info, nil, nil, 1, "Instrument",
	                                       ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
	if tracks:size () ~= 1 then
		fail ("Ardour could not add a MIDI track with " .. plugin_name)
	end
	local track = tracks:front ()
	local _, plugin = instrument_of (track)
	report_parameters (plugin)
	-- Ardour connects a new track to the master bus from another thread; a user saves later.
	local waited = 0
	while not feeds_master (track) do
		if waited >= 10 then
			fail ("Ardour did not connect the new track to the master bus")
		end
		sleep (0.1)
		waited = waited + 0.1
	end
	save ()
	close_session ()
elseif mode == "resave" or mode == "play" or mode == "automate" then
	if not load_session (folder, name) then
		fail ("Ardour could not open the session " .. folder)
	end
	if Session:unknown_processors ():size () > 0 then
		fail ("the session opened with plug-ins Ardour could not load")
	end
	local track = only_track ()
	local _, plugin = instrument_of (track)
	report_parameters (plugin)
	if not feeds_master (track) then
		fail ("the reopened track does not feed the master bus")
	end
	if mode == "resave" then
		save ()
		close_session ()
		return
	end

	if mode == "automate" then
		if not automated_index or not automated_value then
			fail ("automate needs a parameter index and a value")
		end
		local processor = track:nth_plugin (0)
		report ("value-before", string.format ("%.6f", ARDOUR.LuaAPI.get_processor_param (processor, automated_index)))
		if not ARDOUR.LuaAPI.set_processor_param (processor, automated_index, automated_value) then
			fail ("Ardour refused to set parameter " .. automated_index .. " of " .. plugin_name)
		end
		report ("value-after", string.format ("%.6f", ARDOUR.LuaAPI.get_processor_param (processor, automated_index)))
	end

	local meter = Session:master_out ():peak_meter ()
	local parser = ARDOUR.RawMidiParser ()
	local function send (bytes)
		for _, byte in ipairs (bytes) do
			if parser:process_byte (byte) then
				track:write_immediate_event (Evoral.EventType.MIDI_EVENT, parser:buffer_size (), parser:midi_buffer ())
			end
		end
	end

	Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
	sleep (0.5)
	if not Session:transport_rolling () then
		fail ("the transport does not roll")
	end
	meter:reset_max ()
	local chord = { 60, 64, 67 }
	for _, note in ipairs (chord) do send ({ 0x90, note, 100 }) end
	sleep (2.0)
	local peak = -math.huge
	for channel = 0, 1 do
		peak = math.max (peak, meter:meter_level (channel, ARDOUR.MeterType.MeterMaxPeak))
	end
	for _, note in ipairs (chord) do send ({ 0x80, note, 0 }) end
	Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
	sleep (0.3)
	report ("master-peak-dbfs", string.format ("%.1f", peak))
	save ()
	close_session ()
else
	fail ("usage: ardour_session.lua create|resave|play SESSION_FOLDER NAME PLUGIN, or automate SESSION_FOLDER NAME PLUGIN INDEX VALUE")
end
