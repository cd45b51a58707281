// The checked invariants of a procedure's code. The depth check walks
// every path from each statement's first instruction, which the value
// stack reaches empty of the statement's own values: a join of paths, a
// loop's back edge, a local call's return and the next statement must all
// see one depth, and a RETURN or the end of the run leaves nothing behind.
// What instructions keep between statements (a scope count, a report's
// layout, a search's re-entry point) lives in the machine's registers, not
// on the value stack; the walk carries what it needs of it along a path.
#include "compiler/invariants.h"

#include <algorithm>
#include <climits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "machine/opcodes.h"
#include "machine/stack_effect.h"

namespace zev::compiler {

namespace {

enum class Invariant { Depth, Jump, Call, Literal };

const char* invariant_name(Invariant k) {
  switch (k) {
    case Invariant::Depth: return "stack depth";
    case Invariant::Jump: return "jump inside its procedure";
    case Invariant::Call: return "call of a procedure";
    case Invariant::Literal: return "literal inside its window";
  }
  return "";
}

constexpr int kUnset = INT_MIN;

// What a path carries to an instruction: the depth above the statement's
// start, what a REPORT_RECORD pops, and the exit targets marked so far.
struct PathState {
  int depth = kUnset;
  int report_values = 0;
  int exit[2] = {-1, -1};
};

std::string values(int n) { return std::to_string(n) + (n == 1 ? " value" : " values"); }

struct Checker {
  Checker(const Procedure& proc, const std::deque<Procedure>& all, const dcode::Bytes& lits, Diagnostics& d)
      : p(proc), procs(all), literals(lits), diags(d), size(static_cast<long>(proc.code.size())), seen(proc.code.size()),
        starts(proc.code.size()) {}

  const Procedure& p;
  const std::deque<Procedure>& procs;
  const dcode::Bytes& literals;
  Diagnostics& diags;
  const long size;
  std::vector<PathState> seen;
  std::vector<bool> starts;
  std::vector<long> work;  // reached behind the sweep, still to walk
  long swept = -1;          // the sweep's instruction
  std::set<std::pair<size_t, Invariant>> reported;
  std::vector<std::pair<size_t, std::string>> faults;  // statement, message
  bool ok = true;

  // The statement holding instruction i: its place in the map (the map
  // size when the procedure has no statements, as the shared stubs).
  size_t statement_of(long i) const {
    const auto it = std::upper_bound(p.map.begin(), p.map.end(), static_cast<size_t>(i),
                                     [](size_t at, const MapEntry& e) { return at < e.index; });
    return it == p.map.begin() ? p.map.size() : static_cast<size_t>(it - p.map.begin()) - 1;
  }

  void fault(long at, Invariant kind, const std::string& what) {
    ok = false;
    const size_t s = statement_of(at);
    if (!reported.insert({s, kind}).second) return;
    faults.push_back({s, "internal compiler fault (" + std::string(invariant_name(kind)) + "): " + what});
  }

  // The faults in the order of their statements, as a reader meets them.
  void report() {
    std::stable_sort(faults.begin(), faults.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [s, message] : faults) diags.add(true, p.name, s < p.map.size() ? p.map[s].line : 0, 0, message, "");
  }

  // Where a jump of instruction i goes; -1 after a fault when that is no
  // instruction of the procedure.
  long jump_target(long i) {
    const Ins& ins = p.code[static_cast<size_t>(i)];
    long to;
    if (ins.fix == Fix::Label) {
      const size_t label = static_cast<size_t>(ins.target);
      to = ins.target >= 0 && label < p.labels.size() && p.labels[label] != SIZE_MAX ? static_cast<long>(p.labels[label]) : -1;
      if (to < 0) {
        fault(i, Invariant::Jump, "a jump to a label that is never placed");
        return -1;
      }
    } else {
      to = i + static_cast<int16_t>(static_cast<uint16_t>(ins.value));
    }
    if (to < 0 || to >= size) {
      fault(i, Invariant::Jump, "a jump to instruction " + std::to_string(to) + " leaves its procedure of " +
                                    std::to_string(size) + " instructions");
      return -1;
    }
    return to;
  }

  // A path from instruction `from` reaches `to` in state s.
  void reach(long from, long to, const PathState& s) {
    if (to >= size) {
      fault(from, Invariant::Jump, "the code runs past the end of its procedure");
      return;
    }
    PathState& t = seen[static_cast<size_t>(to)];
    if (t.depth == kUnset) {
      t = s;
      if (to <= swept) work.push_back(to);  // else the sweep comes to it
      return;
    }
    if (t.depth == s.depth) return;
    if (starts[static_cast<size_t>(to)] && s.depth > 0)
      fault(from, Invariant::Depth, "the statement leaves " + values(s.depth) + " on the value stack");
    else if (starts[static_cast<size_t>(to)])
      fault(from, Invariant::Depth, "the statement takes " + values(-s.depth) + " it did not push");
    else
      fault(from, Invariant::Depth, "paths meet with " + values(t.depth) + " and " + values(s.depth) + " on the stack");
  }

  // A call or a format setting goes to the first instruction of the
  // procedure it names; one left without code would start the next one.
  void check_call(long i) {
    const int n = p.code[static_cast<size_t>(i)].target;
    if (n < 0 || static_cast<size_t>(n) >= procs.size())
      fault(i, Invariant::Call, "a call of procedure " + std::to_string(n) + ", which does not exist");
    else if (procs[static_cast<size_t>(n)].code.empty())
      fault(i, Invariant::Call, "a call of procedure " + std::to_string(n) + " (" + procs[static_cast<size_t>(n)].name +
                                    "), which has no code");
  }

  void check_literal(long i) {
    const uint32_t at = p.code[static_cast<size_t>(i)].value;
    if (at >= literals.size()) {
      fault(i, Invariant::Literal, "a literal at offset " + std::to_string(at) + " is past the end of the literal file");
      return;
    }
    // Read as the run-time reads it: the first byte (and the character
    // after a 0xFF escape) whatever its value, then up to the 0 byte,
    // inside the window that starts at or below it.
    const size_t window_end = at - at % dcode::kWindowStep + dcode::kWindowSize;
    const size_t limit = std::min<size_t>(literals.size(), window_end);
    size_t end = std::min<size_t>(limit, at + (literals[at] == 0xFF ? 2u : 1u));
    while (end < limit && literals[end] != 0) ++end;
    if (end < limit) return;
    if (limit == literals.size())
      fault(i, Invariant::Literal, "the literal at offset " + std::to_string(at) + " runs past the end of the literal file");
    else
      fault(i, Invariant::Literal,
            "the literal at offset " + std::to_string(at) + " does not end within its window (offsets " +
                std::to_string(at - at % dcode::kWindowStep) + " to " + std::to_string(window_end - 1) + ")");
  }

  void step(long i) {
    const Ins& ins = p.code[static_cast<size_t>(i)];
    PathState s = seen[static_cast<size_t>(i)];
    const uint8_t op = ins.op;
    const uint16_t operand = static_cast<uint16_t>(ins.value);
    const auto effect = stack_effect(op, op >= 0x80 ? 0 : operand, s.report_values);
    if (!effect) {
      fault(i, Invariant::Depth, "an instruction the run-time refuses (opcode " + std::to_string(op) + ", operand " +
                                     std::to_string(operand) + ")");
      return;
    }
    if (s.depth < effect->pops) {
      fault(i, Invariant::Depth, "an instruction takes " + values(effect->pops) + " where the statement has pushed " +
                                     std::to_string(s.depth));
      return;
    }
    s.depth += effect->pushes - effect->pops;
    if (op >= 0x80) {
      if ((op & 7) == static_cast<uint8_t>(Form::Call) && ins.fix == Fix::Label) {
        // A call inside the procedure: the routine starts at this depth and
        // its RETURN comes back here.
        const long to = jump_target(i);
        if (to >= 0) reach(i, to, s);
      }
      reach(i, i + 1, s);
      return;
    }
    switch (op) {
      case OP_RETURN:
        if (s.depth != 0) fault(i, Invariant::Depth, "RETURN leaves " + values(s.depth) + " on the value stack");
        return;
      case OP_QUIT:
        if (operand == 0) {
          if (s.depth != 0) fault(i, Invariant::Depth, "the run ends with " + values(s.depth) + " on the value stack");
          return;
        }
        break;
      case OP_JUMP: {
        const long to = jump_target(i);
        if (to >= 0) reach(i, to, s);
        return;
      }
      case OP_MARK_EXIT_0:
      case OP_MARK_EXIT_1: {
        // A jump through the exit target comes from code at this depth.
        const long to = jump_target(i);
        if (to < 0) return;
        s.exit[op == OP_MARK_EXIT_1 ? 1 : 0] = static_cast<int>(to);
        reach(i, to, s);
        break;
      }
      case OP_SCOPE_STEP_2:
      case OP_JUMP_TO_EXIT:
        // Taken only when its slot holds a target; the slot marked on this
        // path is where it goes.
        if (s.exit[operand & 1] >= 0) reach(i, s.exit[operand & 1], s);
        break;
      case OP_SCRATCH_STEP:
        // Operands 1 and 2 pass over the next instruction at the end.
        if (operand == 1 || operand == 2) reach(i, i + 2, s);
        break;
      case OP_REPORT_LAYOUT: s.report_values = report_record_values(operand); break;
      default:
        if (kOpTable[op].shape == Shape::Distance) {
          const long to = jump_target(i);
          if (to >= 0) reach(i, to, s);
        }
        break;
    }
    reach(i, i + 1, s);
  }

  void run() {
    if (size == 0) return;
    // Each statement starts with none of its own values on the stack.
    for (const MapEntry& e : p.map)
      if (static_cast<long>(e.index) < size) starts[e.index] = true;
    starts[0] = true;
    for (long i = 0; i < size; ++i)
      if (starts[static_cast<size_t>(i)]) seen[static_cast<size_t>(i)].depth = 0;
    // One sweep in code order walks most paths, which run forward; what a
    // back edge reaches first is walked after it. Every instruction,
    // reached or not, has its call, literal and jump checked.
    for (long i = 0; i < size; ++i) {
      swept = i;
      const Ins& ins = p.code[static_cast<size_t>(i)];
      const bool form = ins.op >= 0x80;
      if (form && (ins.op & 7) == static_cast<uint8_t>(Form::Literal)) check_literal(i);
      if (ins.fix == Fix::Call || ins.fix == Fix::Format) check_call(i);
      if (seen[static_cast<size_t>(i)].depth != kUnset)
        step(i);
      else if (form ? (ins.op & 7) == static_cast<uint8_t>(Form::Call) && ins.fix == Fix::Label
                    : kOpTable[ins.op].shape == Shape::Distance)
        jump_target(i);
    }
    swept = size;
    while (!work.empty()) {
      const long i = work.back();
      work.pop_back();
      step(i);
    }
  }
};

}  // namespace

bool check_invariants(const Procedure& p, const std::deque<Procedure>& procs, const dcode::Bytes& literals,
                      Diagnostics& diags) {
  Checker c(p, procs, literals, diags);
  c.run();
  c.report();
  return c.ok;
}

}  // namespace zev::compiler
