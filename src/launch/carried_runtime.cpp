#include "launch/carried_runtime.h"

#include "base/trace.h"
#include "discovery/discovery.h"
#include "format/block_types.h"
#include "format/format_texts.h"
#include "jvm/jvm_texts.h"
#include "launch/carried_tree.h"
#include "launch/launch_texts.h"

char16_t* provide_runtime(const uint8_t* const* block_table, int32_t found, const char* settings8,
                          const char16_t* resource_dir16, const char16_t* exe_name16, char16_t** error16) {
  const CarriedTree runtime{BLOCK_RUNTIME, format_texts::key_runtime_entry.bytes,
                            launch_texts::trace_runtime_fallback.bytes, false};
  return provide_tree(block_table, found, runtime, settings8, resource_dir16, exe_name16, error16);
}

char16_t* carried_runtime_library(const char16_t* home16, char16_t** error16) {
  char16_t* library = library_below_home(home16);
  if (library == nullptr) *error16 = format_stored(jvm_texts::missing_export.bytes, home16);
  else TRACE_STORED(launch_texts::trace_runtime_carried.bytes, library);
  return library;
}
