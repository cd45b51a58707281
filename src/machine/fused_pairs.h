// The instruction pairs the dispatch loop runs as one step, for the
// commonest sequences of compiled expressions and conditions. Each has the
// effect of its instructions run one after the other: the pair is taken
// only where no error, step limit or code page boundary can fall between
// them, and each half goes through the code of the instruction it stands
// for. Building with ZEV_FUSED_PAIRS=0 (or tracing, which shows every
// instruction) turns them off; the tests run both ways.
#pragma once

#include <cstdint>

#include "machine/machine.h"
#include "machine/opcodes.h"
#include "machine/pager.h"
#include "values/operators.h"
#include "values/variables.h"

#ifndef ZEV_FUSED_PAIRS
#define ZEV_FUSED_PAIRS 1
#endif

namespace zev {

#if ZEV_TRACE || !ZEV_FUSED_PAIRS
constexpr bool kFusedPairs = false;
#else
constexpr bool kFusedPairs = true;
#endif

namespace fused {

// The `following` instructions after the current one lie in its code page
// and a step limit leaves room for them, so that taking them in the same
// step changes nothing a program could see.
inline bool room_for(const Machine& m, uint32_t following) {
  return (m.regs.counter & (kCodePageInstructions - 1)) <= kCodePageInstructions - 1 - following &&
         (m.run.step_limit == 0 || m.run.steps + following <= m.run.step_limit);
}

// Takes in the instruction after the current one: it counts as a step of
// its own and becomes the current instruction.
inline void take_next(Machine& m) {
  Registers& r = m.regs;
  if (m.run.step_limit != 0) ++m.run.steps;
  ++r.counter;
  const uint8_t* q = r.code_ptr;
  r.opcode = q[0];
  r.operand = static_cast<uint16_t>(q[1] | (q[2] << 8));
  r.code_ptr = q + kInstructionSize;
}

}  // namespace fused

// The current table instruction with the next, when the two make a pair;
// false, with nothing done, when they do not and the instruction runs
// alone.
//
// BINARY_OP then JUMP_IF_FALSE, the test of every condition: the logical
// result of a comparison does not travel over the stack, the jump reads it
// where the comparison found it. The comparison cannot fail to push,
// having popped two values, so no error moves from one to the other; any
// other operation runs as the instruction, and the jump runs on its own.
//
// INT_CONST then a sum, a counter's step: the constant does not go over
// the stack when the shorter way of adding whole numbers takes the sum
// (which then cannot fail).
inline bool run_table_pair(Machine& m) {
  Registers& r = m.regs;
  if (r.opcode == OP_BINARY_OP && r.code_ptr[0] == OP_JUMP_IF_FALSE && fused::room_for(m, 1)) {
    bool holds;
    if (binary_comparison_holds(m, &holds)) {
      fused::take_next(m);
      jump_unless(r, holds);
    }
    return true;
  }
  if (r.opcode == OP_INT_CONST && r.code_ptr[0] == OP_BINARY_OP && fused::room_for(m, 1) &&
      constant_sum(m, r.code_ptr[1], r.operand)) {
    fused::take_next(m);
    return true;
  }
  return false;
}

// The current literal with the instructions after it, when they make a
// pair or three; false, with nothing done, when the literal is pushed
// alone.
//
// A literal, BINARY_OP and JUMP_IF_FALSE, a comparison with a literal
// right operand: the literal's kept value is read where it is kept; taken
// when it is kept and would fit on the stack and the comparison is sure to
// succeed.
//
// A character literal then PUSH_NAME, the commonest pair (every name in an
// expression): the name does not travel over the stack, the literal's
// bytes give the lookup's key and the looked-up value lands where the name
// would have been; taken when the value would fit on the stack, so that no
// error can move from one instruction to the other.
inline bool run_literal_pair(Machine& m) {
  Registers& r = m.regs;
  if (r.code_ptr[0] == OP_BINARY_OP && r.code_ptr[3] == OP_JUMP_IF_FALSE && fused::room_for(m, 2)) {
    const uint8_t* b = literal_noted(m, r.opcode, r.operand);
    bool holds;
    if (!b || !literal_comparison_holds(m, r.code_ptr[1], b, &holds)) return false;
    fused::take_next(m);
    fused::take_next(m);
    jump_unless(r, holds);
    return true;
  }
  if (fused::room_for(m, 1) && r.code_ptr[0] == OP_PUSH_NAME) {
    NameKey key;
    if (literal_as_name(m, r.opcode, r.operand, &key)) {
      fused::take_next(m);
      var_push_by_key(m, key, r.operand);
    }
    return true;
  }
  return false;
}

}  // namespace zev
