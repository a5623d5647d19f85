-- Creates a session with one stereo track holding Halvane and saves it.
-- Arguments: FOLDER NAME, then optional NAME=VALUE settings made through Ardour's controls
-- (field, current, flux, induction, mix, mode, active: the plug-in's normalised values),
-- preset=LABEL to load a preset through Ardour first, and automate=NAME with
-- points=FRAME:VALUE,FRAME:VALUE,... to record automation that plays back.
local common = dofile (os.getenv ("HALVANE_ARDOUR_SCRIPTS") .. "/common.lua")
local folder, name, options = common.arguments ()

local track = common.newSessionWithTrack (folder, name)

-- Automation in audio time, so that its points sit on exact frames rather than on beats.
local processor = ARDOUR.LuaAPI.new_plugin_with_time_domain (Session, "Halvane", ARDOUR.PluginType.VST3,
                                                             Temporal.TimeDomain.AudioTime, "")
if processor:isnil () then
    common.fail ("Ardour does not know Halvane")
end
if track:add_processor_by_index (processor, 0, nil, true) ~= 0 then
    common.fail ("adding Halvane to the track failed")
end

local indices = common.parameterIndices (processor)

if options.preset ~= nil then
    local plugin = processor:to_insert ():plugin (0)
    local preset = plugin:preset_by_label (options.preset)
    if preset == nil or not preset.valid then
        common.fail ("no preset " .. options.preset)
    end
    if not plugin:load_preset (preset) then
        common.fail ("loading " .. options.preset .. " failed")
    end
end

for key, value in pairs (options) do
    if indices[key] ~= nil then
        if not ARDOUR.LuaAPI.set_processor_param (processor, indices[key], tonumber (value)) then
            common.fail ("setting " .. key .. " failed")
        end
    end
end

if options.automate ~= nil then
    local index = indices[options.automate]
    local list, events = ARDOUR.LuaAPI.plugin_automation (processor, index)
    if list:isnil () then
        common.fail ("no automation for " .. options.automate)
    end
    -- Steps rather than ramps: each value holds until the next point.
    events:set_interpolation (Evoral.InterpolationStyle.Discrete)
    for frame, value in string.gmatch (options.points, "(%d+):([%d.]+)") do
        events:add (Temporal.timepos_t (tonumber (frame)), tonumber (value), false, false)
    end
    local control = processor:to_automatable ():automation_control (
        Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, index), false)
    control:set_automation_state (ARDOUR.AutoState.Play)
end

common.reportValues (processor)
common.saveSession ()
close_session ()
common.say ("created")
