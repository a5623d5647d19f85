#pragma once

#include <clap/clap.h>

#include <cstdint>
#include <vector>

/** A host's list of input events for one block, in the order given (not sorted: tests hand
    unsorted lists on purpose), and the list the plug-in writes its output events to. Neither
    allocates while the plug-in reads or writes it, once reserved. */
class ClapEvents
{
public:
    ClapEvents();

    static clap_event_param_value parameterChange (std::uint32_t time, clap_id id, double value);

    void add (const clap_event_param_value& event) { events.push_back (event); }
    void clear() noexcept { events.clear(); }
    void reserve (std::size_t count) { events.reserve (count); }

    const clap_input_events* input() const noexcept { return &inputList; }
    const clap_output_events* output() const noexcept { return &outputList; }
    /** What the plug-in pushed: its type (value, gesture begin or end), parameter and value. */
    struct Pushed
    {
        std::uint16_t type;
        clap_id id;
        double value;
    };
    const std::vector<Pushed>& pushed() const noexcept { return written; }

private:
    std::vector<clap_event_param_value> events;
    std::vector<Pushed> written;
    clap_input_events inputList{};
    clap_output_events outputList{};
};
