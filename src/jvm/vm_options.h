// Option texts in the encoding the VM reads them in: the system's 8-bit
// code page. A path there may hold a letter the code page lacks (a user
// name in another script); such a path is passed in its short form.
#pragma once

// A new 8-bit text. Elements are what ';' separates, the first one after
// the option's '='; an element without a form in the code page is replaced
// by the short form of its longest existing leading part, when that has
// one. What still has no form becomes the system's default character.
char* vm_option_text(const char16_t* option16);
