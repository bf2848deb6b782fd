// The names of a run's channel objects, which the launcher and its clients
// make alike.
#include "base/memory.h"
#include "base/stored.h"
#include "base/text.h"
#include "control/control.h"
#include "control/control_texts.h"

namespace {

const char* const object_formats[] = {
    control_texts::block_name.bytes,
    control_texts::mutex_name.bytes,
    control_texts::request_event_name.bytes,
    control_texts::answer_event_name.bytes,
};

}  // namespace

char* channel_object_name(ChannelObject object, const char16_t* run_name16) {
  char16_t* name16 = format_stored(object_formats[object], run_name16);
  char* name8 = narrow(name16);
  tracked_free(name16, __LINE__);
  return name8;
}
