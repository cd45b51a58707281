// One loop, one fetch, one table index: table opcodes call their handler,
// opcodes of 0x80 and above are the three built-in forms; the common pairs
// of instructions run as one step (fused_pairs.h).
#include "machine/dispatch.h"

#include <cstdio>

#include "machine/errors.h"
#include "machine/fused_pairs.h"
#include "machine/handlers.h"
#include "machine/keyboard.h"
#include "machine/machine.h"
#include "machine/opcodes.h"
#include "machine/pager.h"
#include "machine/run_end.h"

namespace zev {

namespace {

constexpr Handler kHandlers[128] = {
#define OP(value, name, shape, handler, operand, pops, pushes) handler,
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
    report_error(m, err::kCallsTooDeep, " : more than 30 nested procedure calls");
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
      if (!(kFusedPairs && run_table_pair(m))) kHandlers[r.opcode](m);
    } else {
      switch (static_cast<Form>(r.opcode & 7)) {
        case Form::Call:
          return_stack_push(m, r.counter + 1);
          r.counter = form_value(r.opcode, r.operand);
          page_in(m);
          continue;
        case Form::Literal:
          if (!(kFusedPairs && run_literal_pair(m))) push_literal(m, r.opcode, r.operand);
          break;
        case Form::SetFormat:
          r.format_address = form_value(r.opcode, r.operand);
          m.flags.word |= 1u << 9;
          break;
        default:
          report_error(m, err::kUnrecognizedDcode);
      }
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
    ++r.counter;
    if ((r.counter & (kCodePageInstructions - 1)) == 0) page_in(m);
  }
}

}  // namespace zev
