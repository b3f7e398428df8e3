#include "early_exit.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace demo {
namespace {

// The write end of the pipe the waiting process reads the status from; -1
// when there is no waiting process.
int statusPipe = -1;

[[noreturn]] void waitForChild(int readEnd, pid_t child) {
  unsigned char status = 0;
  ssize_t got;
  do got = ::read(readEnd, &status, 1);
  while (got < 0 && errno == EINTR);
  if (got == 1) ::_exit(status);
  // The child ended without reporting: it ends this process the same way.
  int how = 0;
  while (::waitpid(child, &how, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(how)) {
    ::signal(WTERMSIG(how), SIG_DFL);
    ::raise(WTERMSIG(how));
    ::_exit(128 + WTERMSIG(how));
  }
  ::_exit(WIFEXITED(how) ? WEXITSTATUS(how) : 1);
}

}  // namespace

void WorkInChild() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return;
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(ends[0]);
    ::close(ends[1]);
    return;
  }
  if (child > 0) {
    ::close(ends[1]);
    waitForChild(ends[0], child);
  }
  ::close(ends[0]);
  statusPipe = ends[1];
  // A user who stops the waiting process stops the work too.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(1);
}

void Finish(int status) {
  std::fflush(nullptr);
  if (statusPipe >= 0) {
    // Whoever reads the command's output sees its end now, not when this
    // process has torn down.
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    for (int fd = 0; fd <= 2; ++fd) {
      if (null >= 0)
        ::dup2(null, fd);
      else
        ::close(fd);
    }
    const unsigned char code = static_cast<unsigned char>(status);
    ssize_t put;
    do put = ::write(statusPipe, &code, 1);
    while (put < 0 && errno == EINTR);
  }
  std::_Exit(status);
}

HeldFile::HeldFile(const std::string& path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd_ < 0) return;
  struct stat st;
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd_);
    fd_ = -1;
  }
}

HeldFile::~HeldFile() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace demo
