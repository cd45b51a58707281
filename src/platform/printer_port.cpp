// The printer on Linux: a file appended to byte by byte, or a command per
// job fed through a pipe, with the default file taking what the command
// does not.
#include "platform/printer_port.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace zev {

namespace {

// Sends printer bytes either into an appended file or, when the setting begins with '|', through a
// pipe to a shell command started for each job. The first byte of a job opens its target; end_job
// closes it and, for a command, waits and checks the exit status. When the command fails early,
// the kept copy of the job or the unsent rest goes to the default file. child_ is then -1 and fd_
// belongs to that file, so later bytes take the file route in out.
bool write_all(int fd, const uint8_t* p, int n) {
  while (n > 0) {
    ssize_t k = write(fd, p, static_cast<size_t>(n));
    if (k < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += k;
    n -= static_cast<int>(k);
  }
  return true;
}

}  // namespace

void PrinterPort::report(const char* text) { messages_.final_message(text); }

void PrinterPort::out(uint8_t byte) {
  if (!in_job_) start_job();
  if (child_ >= 0) {
    // Counting goes on past the end of the copy, so command_failed can tell whether the copy is
    // whole.
    if (job_length_ < kCopySize) copy_[job_length_] = byte;
    ++job_length_;
    buffer_[fill_++] = byte;
    if (fill_ == static_cast<int>(sizeof buffer_)) flush_pipe();
    return;
  }
  // The write comes before the file_failed_ test: after a reported failure later bytes are still
  // tried, without another message.
  if (fd_ >= 0 && !write_all(fd_, &byte, 1) && !file_failed_) {
    file_failed_ = true;
    char msg[300];
    std::snprintf(msg, sizeof msg, "zev: printer output cannot be written: %s\n", std::strerror(errno));
    report(msg);
  }
}

void PrinterPort::start_job() {
  in_job_ = true;
  const char* s = setting_;
  if (s != nullptr && s[0] == '|') {
    start_command(s + 1);
    return;
  }
  open_file(s != nullptr && *s != 0 ? s : kDefaultPrinterFile);
}

void PrinterPort::open_file(const char* path) {
  // After one failure to open or write, no file is opened again, and no message is repeated.
  if (file_failed_) return;
  fd_ = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    file_failed_ = true;
    char msg[600];
    std::snprintf(msg, sizeof msg, "zev: printer output cannot be written to %s: %s\n", path, std::strerror(errno));
    report(msg);
  }
}

void PrinterPort::start_command(const char* command) {
  // A command that stops reading must show as a failed write, not end
  // the run by a signal.
  std::signal(SIGPIPE, SIG_IGN);
  int pipe_fds[2];
  // Close-on-exec keeps the write end out of the command, which would otherwise never see its
  // input end.
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    fall_back("cannot be started", "the job");
    return;
  }
  const pid_t pid = fork();
  if (pid < 0) {
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    fall_back("cannot be started", "the job");
    return;
  }
  if (pid == 0) {
    // The command's own output would land on the run's screen.
    std::signal(SIGPIPE, SIG_DFL);
    // The copy made by dup2 does not carry close-on-exec, so it survives execl as standard input.
    dup2(pipe_fds[0], 0);
    const int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd >= 0) dup2(null_fd, 1);
    execl("/bin/sh", "sh", "-c", command, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipe_fds[0]);
  fd_ = pipe_fds[1];
  child_ = pid;
  fill_ = 0;
  job_length_ = 0;
}

void PrinterPort::fall_back(const char* why, const char* what) {
  // end_job tests the same flag, so the command is complained about once, whichever problem comes
  // first.
  if (!command_reported_) {
    command_reported_ = true;
    char msg[700];
    std::snprintf(msg, sizeof msg, "zev: the printer command '%s' %s; %s goes to %s\n", setting_ + 1, why, what,
                  kDefaultPrinterFile);
    report(msg);
  }
  open_file(kDefaultPrinterFile);
}

int PrinterPort::finish_command() {
  // Closing the pipe gives the command its end of input; waiting first could hang for ever.
  close(fd_);
  fd_ = -1;
  int status = 0;
  while (waitpid(child_, &status, 0) < 0 && errno == EINTR) {
  }
  child_ = -1;
  return status;
}

void PrinterPort::command_failed(int status, const uint8_t* rest, int rest_length) {
  // The shell's statuses for a command it cannot find or cannot execute.
  const bool not_run = WIFEXITED(status) && (WEXITSTATUS(status) == 126 || WEXITSTATUS(status) == 127);
  // copy_ already contains the bytes in rest, so only one of the two is written.
  if (not_run && job_length_ <= kCopySize) {
    fall_back("cannot be started", "the job");
    if (fd_ >= 0) write_all(fd_, copy_, static_cast<int>(job_length_));
    return;
  }
  fall_back("stopped before the end of the job", "the rest of the job");
  if (fd_ >= 0) write_all(fd_, rest, rest_length);
}

void PrinterPort::flush_pipe() {
  if (child_ < 0 || fill_ == 0) return;
  int done = 0;
  while (done < fill_) {
    ssize_t k = write(fd_, buffer_ + done, static_cast<size_t>(fill_ - done));
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) break;
    done += static_cast<int>(k);
  }
  // If 60 of 100 bytes went through, the 40 from buffer_ + 60 on are left over.
  const int rest = fill_ - done;
  fill_ = 0;
  if (rest == 0) return;
  // The command has stopped reading.
  command_failed(finish_command(), buffer_ + done, rest);
}

void PrinterPort::end_job() {
  if (!in_job_) return;
  in_job_ = false;
  if (child_ >= 0) flush_pipe();
  // Asked again because flush_pipe may have found the command gone and set child_ to -1.
  if (child_ >= 0) {
    const int status = finish_command();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      if (WIFEXITED(status) && (WEXITSTATUS(status) == 126 || WEXITSTATUS(status) == 127)) {
        // A short job can fit into the pipe without a failed write, so a command that could not
        // start may show only here.
        command_failed(status, nullptr, 0);
      } else if (!command_reported_) {
        command_reported_ = true;
        char msg[600];
        // A command ended by a signal is shown as 128 plus its number: signal 9 gives 137.
        std::snprintf(msg, sizeof msg, "zev: the printer command '%s' ended with status %d\n", setting_ + 1,
                      WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
        report(msg);
      }
    }
  }
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

void PrinterPort::sync() {
  // A pipe has nothing on disk to sync, so only a file is.
  if (fd_ >= 0 && child_ < 0) fsync(fd_);
}

}  // namespace zev
