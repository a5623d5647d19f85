-- Opens a saved session and reports the values Halvane's controls hold.
-- Arguments: FOLDER NAME
local common = dofile (os.getenv ("HALVANE_ARDOUR_SCRIPTS") .. "/common.lua")
local folder, name = common.arguments ()

common.startEngine ()
if load_session (folder, name) == nil then
    common.fail ("opening the session failed")
end

common.reportValues (common.pedalProcessor (common.pedalTrack ()))
close_session ()
common.say ("done")
