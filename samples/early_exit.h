#pragma once
// A command is done for its user once its result is written and its report
// printed. What the process does after that, freeing what it holds (a
// gigabyte for a large mesh) and the file system dropping the output it
// replaced, can take a tenth of a second more that nobody needs to wait for.
//
// So the work runs in a child made at the very start: the process the user
// started only waits for the child's outcome and ends with it, and the child
// goes on tearing down on its own. The child ends when that process does.
#include <string>

namespace demo {

// Call first in main, while the process has one thread. Returns in the
// child (or, when no child can be made, in the only process) to do the work.
// The waiting process never returns: it ends with the child's exit status,
// or by the signal that ended the child.
void WorkInChild();

// Flushes what was printed, lets the waiting process end with status, and
// ends this process without running destructors.
[[noreturn]] void Finish(int status);

// Keeps the file at path alive from now until this process ends, so that a
// rename over it does not wait for the file system to free its blocks
// (which, on a disk mounted to discard them, waits for the disk). Only a
// plain file is kept; anything else, or nothing, is left alone.
void KeepUntilExit(const std::string& path);

}  // namespace demo
