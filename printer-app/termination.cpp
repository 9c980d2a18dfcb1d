/*
 * Puts one handler in front of PAPPL's for both stop signals. Installing it saves the handler
 * found there. A signal then sets the flag and is passed on to the saved handler, while ordinary
 * code only reads the flag.
 */
#include "printer-app/termination.hpp"

#include <csignal>

namespace inkless::app {

namespace {

// A signal handler can reach nothing else: the one flag of the process, and PAPPL's handlers.
volatile std::sig_atomic_t g_asked = 0;
struct sigaction g_pappl_term {};
struct sigaction g_pappl_int {};

void on_signal(int signal) {
    g_asked = 1;
    const struct sigaction& pappl = signal == SIGTERM ? g_pappl_term : g_pappl_int;
    if (pappl.sa_handler != SIG_DFL && pappl.sa_handler != SIG_IGN && pappl.sa_handler) {
        pappl.sa_handler(signal);
    }
}

void chain(int signal, struct sigaction& pappl) {
    struct sigaction current {};
    // A second call must not save on_signal as PAPPL's handler, or it would call itself without
    // end.
    if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler == on_signal) return;
    // Saved before ours goes in, so that a signal arriving at once already finds it.
    pappl = current;
    struct sigaction ours = current;
    ours.sa_handler = on_signal;
    ours.sa_flags &= ~SA_SIGINFO;
    ::sigaction(signal, &ours, nullptr);
}

}  // namespace

void note_termination() {
    chain(SIGTERM, g_pappl_term);
    chain(SIGINT, g_pappl_int);
}

bool termination_asked() { return g_asked != 0; }

}  // namespace inkless::app
