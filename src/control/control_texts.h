// Stored texts of the control channel: the four object names, the two
// command words and the name the channel thread attaches to the VM with.
// hullctl makes the same names from this table.
#pragma once

#include "base/stored.h"

namespace control_texts {

// The object names; each takes the RunName ("%s" UTF-16).
STORED_TEXT(block_name, "Hull.Ctl.SharedMem.%s");
STORED_TEXT(mutex_name, "Hull.Ctl.Lock.%s");
STORED_TEXT(request_event_name, "Hull.Ctl.RequestSent.%s");
STORED_TEXT(answer_event_name, "Hull.Ctl.AnswerSet.%s");

// Command words, compared exactly, case included.
STORED_TEXT(dump_word, "thread-stacks");
STORED_TEXT(identity_word, "whoami");

// The channel thread's name while it is attached to the VM.
STORED_TEXT(thread_name, "HullCtl");

// Windows: the library and the entries that give the objects a security
// descriptor of the user's own, bound at use like the registry entries;
// and the descriptor ("%s": the user's SID): owned by the user, whose one
// entry of the protected access list is the user's.
STORED_TEXT(security_library, "advapi32.dll");
STORED_TEXT(entry_open_token, "OpenProcessToken");
STORED_TEXT(entry_token_information, "GetTokenInformation");
STORED_TEXT(entry_sid_text, "ConvertSidToStringSidW");
STORED_TEXT(entry_descriptor, "ConvertStringSecurityDescriptorToSecurityDescriptorW");
STORED_TEXT(owner_only_descriptor, "O:%sD:P(A;;GA;;;%s)");

}  // namespace control_texts
