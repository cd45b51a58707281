// Rates of decimal addition, multiplication and division on 10- and
// 20-digit operands, beside the same loop in Python's decimal module run in
// the same process tree, as a ratio. Run on demand: it is not a test.
//
// Two loops per case: "core" unpacks two packed values and computes the
// packed result; "stack" is what a binary operator instruction costs: push
// both operands, pop them into the operand slots, operate, pop the result.
// The Python loop is `c = a + b` (or a * b, or (a / b).quantize(...) for
// the truncated quotient) on two ready Decimal objects, with enough
// precision to be exact.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "bench_process.h"
#include "machine/machine.h"
#include "platform/headless_platform.h"
#include "values/decimal.h"
#include "values/value_stack.h"

namespace {

using namespace zev;

const char* const kPythonLoops = R"PY(
import decimal, sys, time
from decimal import Decimal
ctx = decimal.getcontext()
ctx.prec = 100
ctx.rounding = decimal.ROUND_DOWN
def best(loop, n):
    times = []
    for _ in range(3):
        t = time.perf_counter()
        loop(n)
        times.append(time.perf_counter() - t)
    return min(times) / n * 1e9
args = sys.argv[1:]
n = int(args[0])
for k in range(1, len(args), 3):
    op, a, b = args[k], Decimal(args[k + 1]), Decimal(args[k + 2])
    d = max(-a.as_tuple().exponent, -b.as_tuple().exponent)
    q = Decimal(1).scaleb(-d)
    if op == 'add':
        def loop(n, a=a, b=b):
            for _ in range(n): c = a + b
        c = a + b
    elif op == 'mul':
        def loop(n, a=a, b=b):
            for _ in range(n): c = a * b
        c = a * b
    else:
        def loop(n, a=a, b=b, q=q):
            for _ in range(n): c = (a / b).quantize(q)
        c = (a / b).quantize(q)
    print(op, '%.1f' % best(loop, n), format(c, 'f'))
)PY";

struct Operation {
  const char* name;
  DecStatus (*core)(const DecNumber&, const DecNumber&, DecResult&);
  void (*stack)(Machine&);
};

const Operation kOperations[] = {
    {"add", dec_add, dec_add},
    {"mul", dec_mul, dec_mul},
    {"div", dec_div, dec_div},
};

struct Size {
  const char* name;
  const char* a;
  const char* b;
};

const Size kSizes[] = {
    {"10-digit", "12345.67891", "98765.43219"},
    {"20-digit", "1234567890.1234567891", "9876543210.9876543219"},
};

// A packed value: tag, content, terminator.
struct Packed {
  uint8_t bytes[kDecPackedMax + 2];
  int length;
  const uint8_t* content() const { return bytes + 1; }
};

Packed pack(const char* text) {
  uint8_t value[200];
  value[0] = tag::kNumberText;
  std::strcpy(reinterpret_cast<char*>(value + 1), text);
  char scratch[kDecBufferSize];
  DecNumber x;
  dec_parse(value + 1, scratch, x);
  DecResult r;
  dec_pack(x, false, r);
  Packed p;
  p.bytes[0] = tag::kPacked;
  std::memcpy(p.bytes + 1, r.content(), r.length + 1);
  p.length = r.length;
  return p;
}

std::string text_of(const uint8_t* content) {
  char scratch[kDecBufferSize], out[kDecTextMax + 1];
  DecNumber x;
  dec_unpack(content, scratch, x);
  dec_text(x, out);
  return out;
}

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

// Best of three runs, in nanoseconds per operation.
template <typename Loop>
double best_ns(Loop loop, long n) {
  double best = 1e30;
  for (int rep = 0; rep < 3; ++rep) {
    Clock::time_point t = Clock::now();
    loop(n);
    double ns = seconds_since(t) / static_cast<double>(n) * 1e9;
    if (ns < best) best = ns;
  }
  return best;
}

volatile uint32_t g_sink;

// Runs the Python loops for every case; returns its output.
std::string run_python(long n) {
  std::string count = std::to_string(n);
  const char* argv[3 + 1 + 3 * 6 + 1];
  int k = 0;
  argv[k++] = "python3";
  argv[k++] = "-c";
  argv[k++] = kPythonLoops;
  argv[k++] = count.c_str();
  for (const Size& s : kSizes) {
    for (const Operation& op : kOperations) {
      argv[k++] = op.name;
      argv[k++] = s.a;
      argv[k++] = s.b;
    }
  }
  argv[k] = nullptr;
  return bench::run_output(argv);
}

}  // namespace

int main(int argc, char** argv) {
  const long n = argc > 1 ? std::atol(argv[1]) : 2000000;
  const long python_n = n / 10 > 0 ? n / 10 : 1;
  std::printf("decimal bench: %ld operations per C++ loop, %ld per Python loop\n", n, python_n);
  const std::string python = run_python(python_n);
  if (python.empty()) std::printf("python3 did not run: no ratios\n");

  HeadlessPlatform platform;
  auto machine = std::make_unique<Machine>(platform);
  Machine& m = *machine;
  vs_init(m.stack);

  std::printf("%-9s %-4s %10s %10s %10s %8s %8s\n", "operands", "op", "core ns", "stack ns",
              "python ns", "core x", "stack x");
  size_t python_at = 0;
  for (const Size& size : kSizes) {
    const Packed a = pack(size.a), b = pack(size.b);
    for (const Operation& op : kOperations) {
      const double core = best_ns(
          [&](long count) {
            uint32_t sink = 0;
            for (long i = 0; i < count; ++i) {
              char sa[kDecBufferSize], sb[kDecBufferSize];
              DecNumber x, y;
              dec_unpack(a.content(), sa, x);
              dec_unpack(b.content(), sb, y);
              DecResult r;
              op.core(x, y, r);
              sink += r.buf[r.start + r.length - 1];
            }
            g_sink = sink;
          },
          n);
      const double stack = best_ns(
          [&](long count) {
            uint32_t sink = 0;
            for (long i = 0; i < count; ++i) {
              vs_push_value(m, tag::kPacked, a.content(), a.length);
              vs_push_value(m, tag::kPacked, b.content(), b.length);
              m.stack.slot_b = vs_pop(m);
              m.stack.slot_a = vs_pop(m);
              op.stack(m);
              sink += vs_pop(m)[0];
            }
            g_sink = sink;
          },
          n);
      // The result of one more run, to check it against Python's.
      vs_push_value(m, tag::kPacked, a.content(), a.length);
      vs_push_value(m, tag::kPacked, b.content(), b.length);
      m.stack.slot_b = vs_pop(m);
      m.stack.slot_a = vs_pop(m);
      op.stack(m);
      const std::string ours = text_of(vs_pop(m));

      double py = 0;
      char py_op[8] = {}, py_result[256] = {};
      size_t line_end = python.find('\n', python_at);
      if (line_end != std::string::npos &&
          std::sscanf(python.c_str() + python_at, "%7s %lf %255s", py_op, &py, py_result) == 3) {
        python_at = line_end + 1;
      }
      if (py > 0) {
        std::printf("%-9s %-4s %10.1f %10.1f %10.1f %8.2f %8.2f\n", size.name, op.name, core, stack, py,
                    py / core, py / stack);
        if (ours != py_result)
          std::printf("  results differ: %s here, %s in Python\n", ours.c_str(), py_result);
      } else {
        std::printf("%-9s %-4s %10.1f %10.1f %10s\n", size.name, op.name, core, stack, "-");
      }
    }
  }
  return 0;
}
