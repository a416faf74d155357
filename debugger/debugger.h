// The debugger's own state, shared by its entry and its command loop.
#pragma once

// Ends a debugger session: the next debugger_activate starts a new one.
void debugger_leave();
