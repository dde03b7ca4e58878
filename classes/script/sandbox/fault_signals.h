// fault_signals.h - what the back ends that run guest code on the processor itself share for its
// faults: the alternate signal stack of each thread that runs guest code, and the hand-over of a
// signal that is not theirs to the handler that was there before them. Internal to the sandbox.
#pragma once

#include <csignal>

// Guest code runs on a stack of its own, so fault signals must come on another. Makes one for
// this thread unless one is set (a sanitizer's, say); false when none can be had.
bool DSEnsureAltStack();
// Installs AHandler (SA_SIGINFO, on the alternate stack) for the ACount signals of ASignals and
// keeps the handlers before it in APrevious, indexed by signal number; false when one fails.
bool DSInstallFaultHandler(void (*AHandler)(int, siginfo_t*, void*), const int* ASignals, int ACount,
                           struct sigaction* APrevious);
// Hands a signal to the handler that was there before, or to the default action.
void DSChainSignal(const struct sigaction& APrevious, int ASignal, siginfo_t* AInfo, void* AContext);
