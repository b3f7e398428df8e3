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

// Holds the file at path open while it lives, so that a rename over it
// does not wait for the file system to free its blocks (on a disk mounted to
// discard them, that waits for the disk); the blocks go when the holder
// does, or with the process. Only a plain file is held; anything else, or
// nothing, is left alone.
class HeldFile {
 public:
  explicit HeldFile(const std::string& path);
  ~HeldFile();
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace demo
