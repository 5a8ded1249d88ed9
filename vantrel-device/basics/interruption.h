// How the tool ends on an interrupt: SIGINT (Ctrl-C), SIGTERM and SIGHUP,
// and on Windows the console's Ctrl+C, Ctrl+Break and close events. The
// handler only notes it. The tool learns of it where it waits (the console
// reader and the instruments' waits give way at once) and between its
// steps, and ends as after a failure: both outputs at code 0, raw modes
// off, nothing recorded or written; then it says so in one line and exits
// with DEVICE_EXIT_INTERRUPTED. A second interrupt ends the process at
// once, with the same status, but while interrupts are held (below).
//
// On Windows the handler runs on a thread of its own: it notes the event,
// and cancels the main thread's console read, if it is in one, so that the
// read returns; the device is only ever driven from the main thread. After
// a close event it waits for the main thread to end the process (Windows
// allows it some seconds).
#ifndef VANTREL_DEVICE_BASICS_INTERRUPTION_H
#define VANTREL_DEVICE_BASICS_INTERRUPTION_H

enum { INTERRUPTED_EXIT_STATUS = 130 };

// Installs the handlers (without SA_RESTART, so that a wait returns on
// them) and tells the console reader and the instruments. Returns 0, or -1
// after saying why.
int CatchInterrupts(void);

// True once an interrupt has come.
bool Interrupted(void);

// From HoldInterrupts to ReleaseInterrupts an interrupt is only noted,
// however many come: for a step that must not be cut short, restore's one
// driver call that writes the device's table and its read-back. On POSIX
// the signals are blocked meanwhile, so that no system call of the
// driver's returns early on them (EINTR) and cuts its transfer; on Windows
// the handler, on its own thread, never touches the main thread's driver
// call, and a second event no longer ends the process. A close event still
// ends it once Windows' own grace of some seconds is over. The caller asks
// Interrupted() after the hold begins (one that came before still counts)
// and after it ends.
void HoldInterrupts(void);
void ReleaseInterrupts(void);

// From here on a file being written is finished whatever comes: a
// certificate, once its page is in place, writes its JSON copy too, so
// that the two are whole or absent together.
void FinishWhatIsStarted(void);

// Whether a save is to be given up at its last moment: an interrupt
// before FinishWhatIsStarted.
bool AbandonSave(void);

// "vantrel-device: interrupted: OUTCOME" on standard error; returns
// INTERRUPTED_EXIT_STATUS.
int SayInterrupted(const char *outcome);

#endif
