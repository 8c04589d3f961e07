// Every process a test program starts ends with it, however the program
// ends: a CTest time-out's SIGKILL or a killed process group included. The
// program marks its environment, which every process it starts inherits (a
// door, a simulator, a tmux server and its panes, a shell's children), and
// leaves a guard behind that kills whatever still carries the mark once
// the program is gone.
#ifndef TORNELLE_TESTING_CHILD_GUARD_H_
#define TORNELLE_TESTING_CHILD_GUARD_H_

namespace tornelle {

/// The environment variable that marks a test program's processes.
inline constexpr char kChildGuardVariable[] = "TORNELLE_TEST_OWNER";

/// Called first in main(), before any thread: runs the program again with
/// the mark in its environment and starts the guard. A program that is
/// itself a marked descendant of a guarded one does nothing.
void GuardChildren(char** argv);

/// Kills the processes other than this one whose environment, as /proc
/// shows it, holds `mark` (a value of kChildGuardVariable); gives how many.
int KillMarked(const char* mark);

}  // namespace tornelle

#endif  // TORNELLE_TESTING_CHILD_GUARD_H_
