// The agent a main jar's manifest names (Launcher-Agent-Class), started in
// the running VM before the application's main, as java -jar starts it.
#pragma once

// Hands the jar to the runtime's java.instrument, which reads the jar's
// manifest and calls the agent's agentmain, as java's own launcher asks it
// to. NULL when the agent ran, or when the runtime has no java.instrument
// (or one before Java 9, which starts no such agent): java runs main then
// too. Otherwise the numbered message (54) naming the jar's file, after
// java.instrument has printed why on standard error.
char16_t* start_launcher_agent(const char16_t* jar16);
