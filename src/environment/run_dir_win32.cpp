#include <windows.h>

#include "environment/run_dir.h"

uint32_t current_process_id() {
  return GetCurrentProcessId();
}
