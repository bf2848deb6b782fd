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

}  // namespace control_texts
