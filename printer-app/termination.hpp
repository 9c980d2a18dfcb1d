// Whether the server has been told to stop (SIGTERM or SIGINT).
//
// PAPPL 1.3.1 fault worked around here: told to stop, it goes on starting every waiting job
// and says it is shutting down (papplSystemIsShutdown) only once the queue is empty, so that a
// stop with a long queue waited for the whole queue, then cut off a job that had begun. The
// application's handler notes the signal, then hands it to PAPPL's own, so that the queue holds
// its waiting jobs for the next start and the server stops after the label at work (PAPPL then
// waits a minute for the held jobs before it exits).
#pragma once

namespace inkless::app {

// Puts the application's handler before PAPPL's: once PAPPL has installed its own, that is,
// on its main loop.
void note_termination();

// Whether a stop was asked for.
bool termination_asked();

}  // namespace inkless::app
