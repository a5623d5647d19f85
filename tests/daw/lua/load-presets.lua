-- Lists Halvane's presets as Ardour finds them, then loads each through the host in turn and
-- reports the values it gives. A line names each preset before its load starts, so that a load
-- which never returns shows which one it was.
-- Arguments: FOLDER NAME
local common = dofile (os.getenv ("HALVANE_ARDOUR_SCRIPTS") .. "/common.lua")
local folder, name = common.arguments ()

local track = common.newSessionWithTrack (folder, name)
local processor = ARDOUR.LuaAPI.new_plugin (Session, "Halvane", ARDOUR.PluginType.VST3, "")
if processor:isnil () or track:add_processor_by_index (processor, 0, nil, true) ~= 0 then
    common.fail ("adding Halvane to the track failed")
end

local plugin = processor:to_insert ():plugin (0)
local labels = {}
for preset in plugin:get_info ():get_presets (false):iter () do
    common.say ("listed", preset.label)
    table.insert (labels, preset.label)
end

for _, label in ipairs (labels) do
    common.say ("loading", label)
    if not plugin:load_preset (plugin:preset_by_label (label)) then
        common.fail ("loading " .. label .. " failed")
    end
    common.say ("loaded", label)
    common.reportValues (processor)
end

close_session ()
common.say ("done")
