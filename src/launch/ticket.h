// Tickets: how a copy of the launcher knows that this launcher started it
// (the cleanup copy, the copy that assembles a start-up archive), so that
// the same switch typed by anyone else is one of the application's
// arguments. The parent leaves a fresh secret in a file of a directory of
// the user's alone and hands the same secret to that one child, in its
// environment; the copy takes both, removing them, and honours its switch
// only when they agree. Whoever starts the program with other rights than
// the user's (through sudo, or a service passing on what it was sent)
// controls its arguments, not that directory.
#pragma once

#include <cstdint>

// Leaves the ticket for the copy that `name` names in `dir`; returns the
// "NAME=secret" variable for the copy's environment (start_process), or
// NULL when no ticket could be made: then no copy should start, since it
// would run as the application.
// With `one_at_a_time` a ticket for `name` that another run left within
// the hour stands (its copy is starting): NULL then, and no second copy
// starts, since the one file can hold one secret only.
char16_t* issue_ticket(const char16_t* dir16, const char16_t* name16, bool one_at_a_time = false);
// Removes a ticket whose copy did not start.
void void_ticket(const char16_t* dir16, const char16_t* name16);
// In the copy: true when its environment's secret is the ticket's in
// `dir` for `name`. The variable goes from the environment either way (the
// copy's VM and application never see it); the file, when it agreed.
bool take_ticket(const char16_t* dir16, const char16_t* name16);
// The directory `path` is in, a new text; NULL when it has none.
char16_t* parent_of(const char16_t* path16);
