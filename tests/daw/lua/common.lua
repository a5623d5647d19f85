-- Shared by the scripts the Ardour tests run in ardour7-lua: starting the engine, reading the
-- arguments, finding the pedal's track and plug-in, and the lines the test reads back.
local common = {}

common.trackName = "Pedal"
common.sampleRate = 48000

-- The test reads lines that start with "halvane:"; they are flushed at once, so that the last one
-- still arrives when Ardour stops answering after it.
function common.say (...)
    local words = {}
    for _, word in ipairs ({...}) do
        table.insert (words, tostring (word))
    end
    io.stdout:write ("halvane: " .. table.concat (words, " ") .. "\n")
    io.stdout:flush ()
end

-- Fails the script with a message the test shows.
function common.fail (message)
    common.say ("error", message)
    error (message)
end

-- The session folder and name, then any "key=value" arguments as a table.
function common.arguments ()
    local options = {}
    for index = 3, #arg do
        local key, value = string.match (arg[index], "^([^=]+)=(.*)$")
        if key == nil then
            common.fail ("argument without '=': " .. arg[index])
        end
        options[key] = value
    end
    return arg[1], arg[2], options
end

-- Ardour's engine without audio hardware; the block size is what the plug-in sees while the
-- transport rolls (a bounce processes its own, longer blocks).
function common.startEngine ()
    if AudioEngine:set_backend ("None (Dummy)", "", "") == nil then
        common.fail ("no Dummy backend")
    end
    AudioEngine:set_buffer_size (256)
    AudioEngine:set_sample_rate (common.sampleRate)
end

-- A new session in FOLDER named NAME, on the Dummy engine, with the one stereo track the pedal
-- goes on; returns the track.
function common.newSessionWithTrack (folder, name)
    common.startEngine ()
    if create_session (folder, name, common.sampleRate) == nil then
        common.fail ("creating the session failed")
    end
    local tracks = Session:new_audio_track (2, 2, nil, 1, common.trackName, ARDOUR.PresentationInfo.max_order,
                                            ARDOUR.TrackMode.Normal, true)
    return tracks:front ()
end

function common.pedalTrack ()
    local route = Session:route_by_name (common.trackName)
    if route:isnil () then
        common.fail ("no track " .. common.trackName)
    end
    return route:to_track ()
end

-- The track's first plug-in, which must be Halvane.
function common.pedalProcessor (track)
    local processor = track:nth_plugin (0)
    if processor:isnil () or processor:to_insert ():plugin (0):name () ~= "Halvane" then
        common.fail ("Halvane is not the track's first plug-in")
    end
    return processor
end

-- Each parameter's index by its lower-case name ("field", "mode", "active", ...).
function common.parameterIndices (processor)
    local plugin = processor:to_insert ():plugin (0)
    local indices = {}
    for index = 0, plugin:parameter_count () - 1 do
        indices[string.lower (plugin:parameter_label (index))] = index
    end
    return indices
end

-- Every parameter's value as Ardour's control holds it, one line each.
function common.reportValues (processor)
    for name, index in pairs (common.parameterIndices (processor)) do
        local value = ARDOUR.LuaAPI.get_processor_param (processor, index)
        common.say ("value", name, string.format ("%.9g", value))
    end
end

function common.saveSession ()
    if Session:save_state ("", false, false, false, false, false) ~= 0 then
        common.fail ("saving the session failed")
    end
end

return common
