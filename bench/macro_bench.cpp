// Rate of macro evaluation, ? &m, where m holds a 60-character expression of
// arithmetic and string operations: the text compiled at run time, run and
// printed, beside Python's eval() of the equivalent expression text (which
// compiles it on every call too) run in the same process tree, as a ratio.
// Run on demand: it is not a test.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "bench_process.h"
#include "machine/handlers.h"
#include "machine/machine.h"
#include "platform/headless_platform.h"
#include "values/expr_compiler.h"
#include "values/value_stack.h"
#include "values/variables.h"

namespace {

using namespace zev;

const char* const kExpression = "TRIM(S)+'-'+STR(A*3+B/4-7*(A-B),8,2)+$(S,2,3)+CHR(65+LEN(S))";

const char* const kPython = R"PY(
import sys, time
text = "s.rstrip()+'-'+('%8.2f'%(a*3+b/4-7*(a-b)))+s[1:4]+chr(65+len(s))"
env = {'a': 12.5, 'b': 4, 's': 'hello '}
n = int(sys.argv[1])
times = []
for _ in range(3):
    t = time.perf_counter()
    for _ in range(n): v = eval(text, env)
    times.append(time.perf_counter() - t)
print('%.1f' % (min(times) / n * 1e9), v)
)PY";

using Clock = std::chrono::steady_clock;

template <typename Loop>
double best_ns(Loop loop, long n) {
  double best = 1e30;
  for (int rep = 0; rep < 3; ++rep) {
    Clock::time_point t = Clock::now();
    loop(n);
    const double ns = std::chrono::duration<double>(Clock::now() - t).count() / static_cast<double>(n) * 1e9;
    if (ns < best) best = ns;
  }
  return best;
}

std::string run_python(long n) {
  const std::string count = std::to_string(n);
  const char* argv[] = {"python3", "-c", kPython, count.c_str(), nullptr};
  return bench::run_output(argv);
}

void store(Machine& m, const char* name, uint8_t tag, const char* content) {
  char key[kVariableNameLength + 1];
  std::strcpy(key, name);
  uint8_t value[64];
  value[0] = tag;
  std::strcpy(reinterpret_cast<char*>(value + 1), content);
  var_store(m, value + 1, key);
}

std::string top_text(Machine& m) {
  const uint8_t* v = vs_pop(m);
  return std::string(1, static_cast<char>(vs_tag(v))) + ":" + reinterpret_cast<const char*>(v);
}

}  // namespace

int main(int argc, char** argv) {
  const long n = argc > 1 ? std::atol(argv[1]) : 100000;
  std::printf("macro bench: ? &m of the %zu-character expression\n  %s\n%ld evaluations per loop\n",
              std::strlen(kExpression), kExpression, n);
  const std::string python = run_python(n);

  HeadlessPlatform platform;
  auto machine = std::make_unique<Machine>(platform);
  Machine& m = *machine;
  vs_init(m.stack);
  var_clear_all(m.vars);
  store(m, "A", tag::kNumberText, "12.5");
  store(m, "B", tag::kNumberText, "4");
  store(m, "S", tag::kChar, "hello ");
  store(m, "M", tag::kChar, kExpression);

  // &m alone: the name looked up, the text compiled and run, the value
  // popped; then ? &m, which also prints it.
  const double eval_ns = best_ns(
      [&](long count) {
        for (long i = 0; i < count; ++i) {
          var_push(m, "M");
          op_macro_expr(m);
          vs_pop(m);
        }
      },
      n);
  const double print_ns = best_ns(
      [&](long count) {
        for (long i = 0; i < count; ++i) {
          var_push(m, "M");
          op_macro_expr(m);
          op_display_value(m);
        }
      },
      n);
  var_push(m, "M");
  op_macro_expr(m);
  const std::string ours = top_text(m);

  double py = 0;
  char py_value[256] = {};
  if (std::sscanf(python.c_str(), "%lf %255[^\n]", &py, py_value) < 1) py = 0;
  std::printf("%-12s %10s %10s %10s %8s\n", "", "&m ns", "? &m ns", "python ns", "ratio");
  if (py > 0) {
    std::printf("%-12s %10.1f %10.1f %10.1f %8.3f\n", "macro", eval_ns, print_ns, py, print_ns / py);
    std::printf("  value here %s, in Python %s\n", ours.c_str(), py_value);
  } else {
    std::printf("%-12s %10.1f %10.1f %10s\n", "macro", eval_ns, print_ns, "-");
    std::printf("python3 did not run: no ratio\n");
  }
  return 0;
}
