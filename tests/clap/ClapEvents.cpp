/*
 * Implements the two C event lists of CLAP on top of vectors. The callbacks find their object
 * through ctx, which holds the address given in the constructor, so the object has to stay where
 * it was built while a plug-in uses the lists.
 */
#include "ClapEvents.h"

#include <cstring>

ClapEvents::ClapEvents()
{
    // This capacity is also the limit on output events: try_push refuses once it is reached, so
    // push_back never reallocates during a block.
    written.reserve (256);
    inputList.ctx = this;
    inputList.size = [] (const clap_input_events* list)
    { return static_cast<std::uint32_t> (static_cast<const ClapEvents*> (list->ctx)->events.size()); };
    // The pointer leads into the vector, so adding events can invalidate it. An index past the end
    // gives null.
    inputList.get = [] (const clap_input_events* list, std::uint32_t index) -> const clap_event_header*
    {
        const auto& all = static_cast<const ClapEvents*> (list->ctx)->events;
        return index < all.size() ? &all[index].header : nullptr;
    };
    outputList.ctx = this;
    outputList.try_push = [] (const clap_output_events* list, const clap_event_header* event)
    {
        auto& self = *static_cast<ClapEvents*> (list->ctx);
        if (event == nullptr || event->space_id != CLAP_CORE_EVENT_SPACE_ID ||
            self.written.size() == self.written.capacity())
            return false;
        // The size is checked before the cast, so a truncated event is refused instead of being
        // read past its end.
        if (event->type == CLAP_EVENT_PARAM_VALUE && event->size >= sizeof (clap_event_param_value))
        {
            const auto* value = reinterpret_cast<const clap_event_param_value*> (event);
            self.written.push_back ({event->type, value->param_id, value->value});
            return true;
        }
        if ((event->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || event->type == CLAP_EVENT_PARAM_GESTURE_END) &&
            event->size >= sizeof (clap_event_param_gesture))
        {
            const auto* gesture = reinterpret_cast<const clap_event_param_gesture*> (event);
            self.written.push_back ({event->type, gesture->param_id, 0.0});
            return true;
        }
        return false;
    };
}

clap_event_param_value ClapEvents::parameterChange (std::uint32_t time, clap_id id, double value)
{
    clap_event_param_value event{};
    event.header.size = sizeof (event);
    event.header.time = time;
    event.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
    event.header.type = CLAP_EVENT_PARAM_VALUE;
    event.header.flags = 0;
    event.param_id = id;
    event.cookie = nullptr;
    // In CLAP, -1 leaves the note, port, channel and key open, so the change applies to the
    // parameter as a whole.
    event.note_id = -1;
    event.port_index = -1;
    event.channel = -1;
    event.key = -1;
    event.value = value;
    return event;
}
