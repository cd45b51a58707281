// The compiler as a whole process on a generated 20,000-line application
// (20 command files of procedures' worth of loops, expressions, @ SAY/GET
// and record commands), beside `python3 -m py_compile` of a generated
// Python program of the same shape and size, in the same run: the median
// times and the ratio zevc / python3 (target at most 1.0).
//
//   compile_bench [ZEVC] [RUNS]     ZEVC defaults to the zevc next to bench/
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_process.h"

namespace {

constexpr int kFiles = 20;
constexpr int kBlocksPerFile = 100;  // ten lines each

void write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

int main(int argc, char** argv) {
  bench::Start start;
  if (!bench::start(argc, argv, "zevc", 7, "zev-compile-bench", start)) return 1;
  const std::string zevc = start.program;
  const int runs = start.runs;
  const std::string dir = start.dir;

  // The same blocks in both languages: a loop with a branch, an expression
  // stored, a screen line with a GET, a record command.
  std::string main_prg = "USE stock\n", py = "import sys\n";
  int lines = 1;
  for (int f = 0; f < kFiles; ++f) {
    std::string prg;
    py += "def proc" + std::to_string(f) + "(stock):\n";
    for (int b = 0; b < kBlocksPerFile; ++b) {
      const std::string n = std::to_string(b);
      prg += "STORE 0 TO count" + n + "\n"
             "DO WHILE count" + n + " < 10 .AND. .NOT. EOF\n"
             "  IF QTY * 2 + " + n + " > PRICE / 3\n"
             "    STORE count" + n + " + 1 TO count" + n + "\n"
             "  ELSE\n"
             "    @ 5,10 SAY 'Quantity ' + STR(QTY,5) GET NAME PICTURE '!!!!'\n"
             "  ENDIF\n"
             "  SKIP\n"
             "ENDDO\n"
             "REPLACE ALL QTY WITH QTY + " + n + " FOR PRICE > 10\n";
      py += "    count" + n + " = 0\n"
            "    while count" + n + " < 10 and not stock.eof:\n"
            "        if stock.qty * 2 + " + n + " > stock.price / 3:\n"
            "            count" + n + " = count" + n + " + 1\n"
            "        else:\n"
            "            stock.say(5, 10, 'Quantity ' + str(stock.qty).rjust(5), get='name', picture='!!!!')\n"
            "        stock.skip()\n"
            "    for r in stock.records:\n"
            "        if r.price > 10: r.qty = r.qty + " + n + "\n"
            "    pass\n";
    }
    lines += 10 * kBlocksPerFile;
    write(dir + "/PROC" + std::to_string(f) + ".PRG", prg + "RETURN\n");
    py += "    return 0\n";
    main_prg += "DO proc" + std::to_string(f) + "\n";
  }
  main_prg += "QUIT\n";
  write(dir + "/MAIN.PRG", main_prg);
  write(dir + "/app.py", py + "proc0(None)\n");

  std::vector<double> zevc_times, python_times;
  const std::string out = dir + "/out.txt";
  for (int i = 0; i < runs; ++i) {
    zevc_times.push_back(bench::run_timed({zevc, dir + "/MAIN.PRG", "-o", dir + "/out/"}, out, {}));
    // py_compile writes its cache next to the source; remove it so each run compiles.
    std::filesystem::remove_all(dir + "/__pycache__");
    python_times.push_back(bench::run_timed({"python3", "-m", "py_compile", dir + "/app.py"}, out, {}));
  }
  const double z = bench::median(zevc_times), p = bench::median(python_times);
  std::printf("%d source lines in %d files (Python: the same blocks, %zu bytes)\n", lines + kFiles + 1, kFiles + 1,
              py.size());
  std::printf("median of %d runs           zevc     python3   zevc / python3 (target at most 1.0)\n", runs);
  std::printf("  compile             %7.1f ms  %7.1f ms   %.2f%s\n", z * 1e3, p * 1e3, z / p, z / p <= 1.0 ? "" : "  (over)");
  std::filesystem::remove_all(dir);
  return 0;
}
