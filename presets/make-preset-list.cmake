# Writes the C++ source of the factory presets' list in the pedal's definition from the table
# (factory-presets.txt), so that the definition, the preset files, the README and the tests all
# come from the one table. Runs at build time as a CMake script, on whatever system builds:
#   cmake -DTABLE=factory-presets.txt -DOUTPUT=HalvaneFactoryPresets.cpp -P make-preset-list.cmake
# The preset writer's own reader of the table checks the rows; a test compares the two.
set(mode_names coil dynamo generator)
set(mode_titles Coil Dynamo Generator)
set(knob_ids field current flux induction mix)

file(STRINGS "${TABLE}" rows ENCODING UTF-8)
set(entries "")
set(line_number 0)
foreach(row IN LISTS rows)
    math(EXPR line_number "${line_number} + 1")
    string(STRIP "${row}" row)
    if(row STREQUAL "" OR row MATCHES "^#")
        continue()
    endif()
    string(REPLACE "|" ";" columns "${row}")
    list(LENGTH columns column_count)
    if(NOT column_count EQUAL 8)
        message(FATAL_ERROR "${TABLE}:${line_number}: expected 8 columns, found ${column_count}")
    endif()
    list(GET columns 0 name)
    list(GET columns 1 mode)
    string(STRIP "${name}" name)
    string(STRIP "${mode}" mode)
    list(FIND mode_names "${mode}" mode_index)
    if(mode_index LESS 0)
        message(FATAL_ERROR "${TABLE}:${line_number}: unknown mode \"${mode}\"")
    endif()
    list(GET mode_titles ${mode_index} group)
    string(REPLACE "\\" "\\\\" name "${name}")
    string(REPLACE "\"" "\\\"" name "${name}")

    set(values "")
    foreach(knob RANGE 0 4)
        math(EXPR column "${knob} + 2")
        list(GET columns ${column} value)
        string(STRIP "${value}" value)
        if(NOT value MATCHES "^[0-9]+(\\.[0-9]+)?$")
            message(FATAL_ERROR "${TABLE}:${line_number}: \"${value}\" is not a knob value")
        endif()
        if(NOT value MATCHES "\\.")
            string(APPEND value ".0")
        endif()
        list(GET knob_ids ${knob} id)
        string(APPEND values "{\"${id}\", ${value}f}, ")
    endforeach()
    # The foot switch is on in every factory preset.
    string(APPEND values "{\"mode\", ${mode_index}.0f}, {\"active\", 1.0f}")
    string(APPEND entries "        {\"${name}\", \"${group}\", {${values}}},\n")
endforeach()

set(source "// Made by presets/make-preset-list.cmake from presets/factory-presets.txt; do not edit.
#include \"definition/HalvaneFactoryPresets.h\"

std::vector<PresetSpec> makeFactoryPresets()
{
    return {
${entries}    };
}
")
# Written only when it changes, so that an unchanged table rebuilds nothing.
if(EXISTS "${OUTPUT}")
    file(READ "${OUTPUT}" previous)
endif()
if(NOT previous STREQUAL source)
    file(WRITE "${OUTPUT}" "${source}")
endif()
