#pragma once

#include <functional>

// Main loops that run one pass of drawing after the events of each turn.
// A pass is a plain function the loop calls (and tests call directly).
// Modal dialogs run their own loop (exec), so no pass runs while one is open.

// Blocks until events arrive, handles every event that arrived, then calls
// pass once; repeats while running is set (tested before the first turn and
// after every pass). Nothing is drawn while no event arrives.
void runBlockingLoop(const bool& running, const std::function<void()>& pass);

// Never waits for events: handles what is there, calls pass, then sleeps
// what is left of periodMilliseconds since the turn began (no vertical sync
// under a virtual display). Repeats while running is set.
void runPacedLoop(const bool& running, const std::function<void()>& pass,
                  int periodMilliseconds = 16);
