-- Opens a session and bounces the pedal track's first FRAMES frames as Halvane's output (the
-- plug-in included, the fader and panner behind it left out); a bounce prepares the plug-in
-- anew, so it starts from the state a fresh instance has.
-- Arguments: FOLDER NAME frames=FRAMES
local common = dofile (os.getenv ("HALVANE_ARDOUR_SCRIPTS") .. "/common.lua")
local folder, name, options = common.arguments ()

common.startEngine ()
if load_session (folder, name) == nil then
    common.fail ("opening the session failed")
end

local track = common.pedalTrack ()
local processor = common.pedalProcessor (track)
common.reportValues (processor)

local region = track:bounce_range (0, tonumber (options.frames), ARDOUR.InterThreadInfo (), processor, true,
                                   "bounce")
if region:isnil () then
    common.fail ("the bounce made no region")
end
for channel = 0, region:to_audioregion ():n_channels () - 1 do
    common.say ("bounced", region:source (channel):to_filesource ():path ())
end

close_session ()
common.say ("done")
