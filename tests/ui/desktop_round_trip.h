#pragma once
// Waiting for the desktop instead of for a fixed time: a round trip through the X
// server and the window manager.

/// Returns once the X server (and the window manager, when one runs) has
/// handled every request made so far and the program has handled what came
/// back, twice over so the program's reaction is answered too: what a check
/// that nothing else happened waits for instead of a fixed time. False when
/// the window manager never answered.
bool DesktopRoundTrip(bool windowManager = true);
