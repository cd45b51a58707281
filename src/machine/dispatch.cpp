// One loop, one fetch, one table index: table opcodes call their handler,
// opcodes of 0x80 and above are the three built-in forms.
#include "machine/dispatch.h"

#include <cstdio>

#include "machine/errors.h"
#include "machine/handlers.h"
#include "machine/keyboard.h"
#include "machine/machine.h"
#include "machine/opcodes.h"
#include "machine/pager.h"
#include "machine/run_end.h"
#include "values/operators.h"

namespace zev {

namespace {

// A character literal followed by PUSH_NAME, the commonest pair of
// instructions (every name in an expression), runs as the two would one
// after the other, but the name does not travel over the stack: the
// literal's bytes give the lookup's key, and the looked-up value lands
// where the name would have been. The pair is taken only when the name's
// value would fit on the stack (so that no error can move from one
// instruction to the other), both lie in the same code page, a step limit
// leaves room for the second, and tracing is off (it shows every
// instruction).
#if ZEV_TRACE
constexpr bool kPairNameLookups = false;
#else
constexpr bool kPairNameLookups = true;
#endif

// A comparison followed by JUMP_IF_FALSE, the test of every condition,
// runs as the two would, but the logical result does not travel over the
// stack: the jump reads it where the comparison found it. Taken under the
// same conditions as the pair above; the comparison cannot fail to push,
// having popped two values, so no error moves from one to the other.
constexpr bool kPairTests = kPairNameLookups;
// When the comparison's right operand is a literal pushed just before it,
// the three run as one step the same way, the literal's kept value read
// where it is kept; taken when it is kept and would fit on the stack, the
// comparison is sure to succeed, all three lie in one code page and a step
// limit leaves room for them.

// INT_CONST followed by a sum, a counter's step: the constant does not go
// over the stack when the shorter way of adding whole numbers takes the
// sum (which then cannot fail); same conditions as the pairs above.
constexpr bool kPairSums = kPairNameLookups;

constexpr Handler kHandlers[128] = {
#define OP(value, name, shape, handler) handler,
#include "machine/opcodes.def"
#undef OP
};

#if ZEV_TRACE
void trace(const Machine& m) {
  const ValueStack& s = m.stack;
  int t = s.top - 1;
  while (t > 0 && s.block[t] != 0) --t;
  const uint8_t* v = s.top > 0 ? s.block + t + 1 : nullptr;
  const char* name = m.regs.opcode < 0x80 ? kOpTable[m.regs.opcode].name
                                            : kFormNames[(m.regs.opcode & 7) < 3 ? m.regs.opcode & 7 : 0];
  std::fprintf(stderr, "%06u %-28s %5u  top: %s\n", m.regs.counter, name, m.regs.operand,
               v ? reinterpret_cast<const char*>(v) : "(empty)");
}
#endif

// page_in_code with its common case in line.
inline void page_in(Machine& m) {
  if (const uint8_t* p = code_pointer_in_front(m.code, m.regs.counter)) {
    m.regs.code_ptr = p;
    return;
  }
  page_in_code(m);
}

// A paired step takes in the instruction after the current one: it counts
// as a step of its own and becomes the current instruction.
inline void take_next(Machine& m) {
  Registers& r = m.regs;
  if (m.run.step_limit != 0) ++m.run.steps;
  ++r.counter;
  const uint8_t* q = r.code_ptr;
  r.opcode = q[0];
  r.operand = static_cast<uint16_t>(q[1] | (q[2] << 8));
  r.code_ptr = q + kInstructionSize;
}

// The current instruction's operand as a signed jump distance, taken after
// a look at the keyboard (so that a loop can always be interrupted).
inline void jump_relative(Machine& m) {
  Registers& r = m.regs;
  kbd_poll_interrupts(m);
  r.counter += static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(r.operand)));
  page_in(m);
}

}  // namespace

void return_stack_push(Machine& m, uint32_t counter) {
  ControlState& c = m.control;
  if (c.depth >= kReturnStackDepth)
    report_error(m, 26, " : more than 30 nested procedure calls");
  c.return_stack[c.depth++] = counter;
}

void run(Machine& m) {
  Registers& r = m.regs;
  for (;;) {
    const uint8_t* p = r.code_ptr;
    r.opcode = p[0];
    r.operand = static_cast<uint16_t>(p[1] | (p[2] << 8));
    r.code_ptr = p + kInstructionSize;
#if ZEV_TRACE
    trace(m);
#endif
    if (m.run.step_limit != 0 && ++m.run.steps > m.run.step_limit) end_run(m, kExitError);
    if (r.opcode < 0x80) {
      if (kPairTests && r.opcode == OP_BINARY_OP && r.code_ptr[0] == OP_JUMP_IF_FALSE &&
          (r.counter & (kCodePageInstructions - 1)) != kCodePageInstructions - 1 &&
          (m.run.step_limit == 0 || m.run.steps < m.run.step_limit)) {
        // See kPairTests.
        bool holds;
        if (binary_comparison_holds(m, &holds)) {
          take_next(m);
          if (!holds) {
            jump_relative(m);
            continue;
          }
        }
      } else if (kPairSums && r.opcode == OP_INT_CONST && r.code_ptr[0] == OP_BINARY_OP &&
                 (r.counter & (kCodePageInstructions - 1)) != kCodePageInstructions - 1 &&
                 (m.run.step_limit == 0 || m.run.steps < m.run.step_limit)) {
        // See kPairSums.
        if (constant_sum(m, r.code_ptr[1], r.operand)) {
          take_next(m);
        } else {
          kHandlers[OP_INT_CONST](m);
        }
      } else {
        kHandlers[r.opcode](m);
      }
      if (r.result != HandlerResult::Next) {
        const HandlerResult result = r.result;
        r.result = HandlerResult::Next;
        if (result == HandlerResult::RelativeJump) {
          jump_relative(m);
          continue;
        }
        if (result == HandlerResult::CounterSet) continue;
      }
    } else {
      switch (static_cast<Form>(r.opcode & 7)) {
        case Form::Call:
          return_stack_push(m, r.counter + 1);
          r.counter = form_value(r.opcode, r.operand);
          page_in(m);
          continue;
        case Form::Literal:
          if (kPairTests && r.code_ptr[0] == OP_BINARY_OP && r.code_ptr[3] == OP_JUMP_IF_FALSE &&
              (r.counter & (kCodePageInstructions - 1)) < kCodePageInstructions - 2 &&
              (m.run.step_limit == 0 || m.run.steps + 2 <= m.run.step_limit)) {
            // See kPairTests.
            const uint8_t* b = literal_noted(m, r.opcode, r.operand);
            bool holds;
            if (b && literal_comparison_holds(m, r.code_ptr[1], b, &holds)) {
              take_next(m);
              take_next(m);
              if (!holds) {
                jump_relative(m);
                continue;
              }
              break;
            }
            push_literal(m, r.opcode, r.operand);
            break;
          }
          if (kPairNameLookups && (m.run.step_limit == 0 || m.run.steps < m.run.step_limit) &&
              (r.counter & (kCodePageInstructions - 1)) != kCodePageInstructions - 1 &&
              r.code_ptr[0] == OP_PUSH_NAME) {
            // The literal names what the next instruction looks up; see
            // kPairNameLookups.
            NameKey key;
            if (literal_as_name(m, r.opcode, r.operand, &key)) {
              take_next(m);
              var_push_by_key(m, key, r.operand);
            }
            break;
          }
          push_literal(m, r.opcode, r.operand);
          break;
        case Form::SetFormat:
          r.format_address = form_value(r.opcode, r.operand);
          m.flags.word |= 1u << 9;
          break;
        default:
          report_error(m, err::kUnrecognizedDcode);
      }
    }
    ++r.counter;
    if ((r.counter & (kCodePageInstructions - 1)) == 0) page_in(m);
  }
}

}  // namespace zev
