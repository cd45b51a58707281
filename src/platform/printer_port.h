// Where the printer's bytes go on Linux: appended to a file, or written to
// the standard input of a command started for each print job. A job begins
// with its first byte and ends when the run ends or the program waits for
// the user; a command that cannot take the job leaves the rest of it in the
// default printer file.
#pragma once

#include <sys/types.h>

#include <cstdint>

namespace zev {

class Platform;

// Where the printer's bytes go when ZEV_PRINTER is not set, and where the
// rest of a job goes when its command cannot take it.
constexpr const char* kDefaultPrinterFile = "ZEV.PRN";

class PrinterPort {
 public:
  // `setting` is ZEV_PRINTER (null or empty for the default file); a
  // leading '|' makes the rest a command for /bin/sh -c. Messages go to
  // `messages`' final_message.
  PrinterPort(const char* const& setting, Platform& messages) : setting_(setting), messages_(messages) {}
  ~PrinterPort() { end_job(); }
  PrinterPort(const PrinterPort&) = delete;
  PrinterPort& operator=(const PrinterPort&) = delete;

  void out(uint8_t byte);
  // Ends the job in progress, if any: the command's input is closed and the
  // command waited for; a file is closed (the next job appends again).
  void end_job();
  // Forces the bytes of a file job to disk.
  void sync();

 private:
  void start_job();
  void start_command(const char* command);
  void open_file(const char* path);
  // The command did not take the job: told once (per run), and the rest
  // goes to the default file.
  void fall_back(const char* why, const char* what);
  // The command has ended, with `status`, before taking `rest_length`
  // bytes at `rest`: a command the shell could not run took nothing, and
  // the whole job goes to the file when its copy holds it.
  void command_failed(int status, const uint8_t* rest, int rest_length);
  // Closes the pipe and waits for the command; returns its status.
  int finish_command();
  void flush_pipe();
  void report(const char* text);

  const char* const& setting_;
  Platform& messages_;
  bool in_job_ = false;
  int fd_ = -1;            // the file, or the pipe to the command
  pid_t child_ = -1;       // the command while its job runs
  bool file_failed_ = false;
  bool command_reported_ = false;
  // Bytes for the command, written when full and at the end of the job.
  uint8_t buffer_[4096];
  int fill_ = 0;
  // The first bytes of a command's job, kept for a command that cannot run.
  static constexpr int kCopySize = 1 << 16;
  uint8_t copy_[kCopySize];
  long job_length_ = 0;
};

}  // namespace zev
