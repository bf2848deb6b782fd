// Presentation of a numbered message.
#pragma once

// Prints the message and shows it in a box, unless the quiet switch is on.
void present_error(const char16_t* error16);
