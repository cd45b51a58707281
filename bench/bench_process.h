// Whole-process timing shared by the benchmarks: run a program with its
// output to a file and no input, or with its output read back; the median
// of several runs, a file's bytes.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

// What every whole-process benchmark starts from: the program under test
// (argument 1, else `program` in the build directory above bench/), the
// number of timed runs (argument 2, else `default_runs`) and a new scratch
// directory named after `tag`. False when the directory cannot be made.
struct Start {
  std::string program;
  int runs = 0;
  std::string dir;
};
inline bool start(int argc, char** argv, const char* program, int default_runs, const char* tag, Start& s) {
  const std::filesystem::path self = std::filesystem::canonical("/proc/self/exe");
  s.program = argc > 1 ? std::string(argv[1]) : (self.parent_path().parent_path() / program).string();
  s.runs = argc > 2 ? std::atoi(argv[2]) : default_runs;
  std::string tmpl = std::string("/tmp/") + tag + "-XXXXXX";
  if (!mkdtemp(tmpl.data())) return false;
  s.dir = tmpl;
  return true;
}

// Runs argv with stdout to `out`, stdin from /dev/null; returns seconds.
inline double run_timed(const std::vector<std::string>& argv, const std::string& out, const std::vector<std::string>& env) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> env_store;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "ZEV_", 4) != 0) env_store.emplace_back(*e);
  env_store.insert(env_store.end(), env.begin(), env.end());
  std::vector<char*> envp;
  for (auto& e : env_store) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid;
  if (posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), envp.data()) != 0) {
    std::fprintf(stderr, "cannot run %s\n", args[0]);
    std::exit(1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const auto stop = std::chrono::steady_clock::now();
  posix_spawn_file_actions_destroy(&fa);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s ended with status %d\n", args[0], status);
    std::exit(1);
  }
  return std::chrono::duration<double>(stop - start).count();
}

// Runs argv (the program found through PATH) and returns what it wrote to
// its standard output; "" when it cannot be started.
inline std::string run_output(const char* const* argv) {
  int fd[2];
  if (pipe(fd) != 0) return "";
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fd[1], 1);
    close(fd[0]);
    close(fd[1]);
    execvp(argv[0], const_cast<char* const*>(argv));
    _exit(127);
  }
  close(fd[1]);
  std::string out;
  char buffer[4096];
  ssize_t got;
  while ((got = read(fd[0], buffer, sizeof buffer)) > 0) out.append(buffer, got);
  close(fd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return out;
}

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

inline std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

}  // namespace bench
