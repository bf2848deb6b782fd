/*
 * Static storage starts zeroed: flags read 0 and texts NULL until set.
 */
#include "base/switches.h"

uint8_t quiet_flag;
uint8_t merged_error_stream_flag;
uint8_t forwarded_flag;
uint8_t no_archive_flag;
uint8_t assemble_flag;
uint8_t heap_switch_flag;
char16_t* jvm_path_switch;
char16_t* heap_size_text;
