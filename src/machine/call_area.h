// The call area: 64 KB of machine memory that LOAD fills from .HEX files,
// POKE and PEEK reach byte by byte and CALL hands a routine, with the
// 256-byte parameter block exchanged at its addresses 0 to 255.
//
// Parameter block, by the kind of the variable passed:
//   byte 0  0xFF  no argument
//           n     a character value of n bytes: the text (code-0 bytes as
//                 0), then a 0 byte
//           6     a number: bytes 1-6 its six-byte decimal form
//           1     a logical: byte 1 0xFF true, 0 false
#pragma once

#include <cstdint>

namespace zev {

struct Machine;

constexpr int kCallAreaSize = 65536;
constexpr int kParameterBlockSize = 256;
// Where CALL enters before any SET CALL TO, and where the initial routine
// (the prologue and a far return) lies.
constexpr uint16_t kCallEntryStart = 0x126;
// Loads the call area's segment, passed in CX, into DS and ES: mov ds,cx;
// nop; nop; mov es,cx. CALL writes it over the first bytes at the entry.
constexpr uint8_t kCallPrologue[6] = {0x8E, 0xD9, 0x90, 0x90, 0x8E, 0xC1};
constexpr uint8_t kFarReturn = 0xCB;
constexpr uint8_t kNoArgument = 0xFF;
constexpr int kCallNameSize = 11;

struct CallArea {
  CallArea();
  uint8_t memory[kCallAreaSize] = {};
  uint16_t entry = kCallEntryStart;
  // Kept from call to call: a value of no passable kind leaves it as it was.
  uint8_t block[kParameterBlockSize] = {};
  char name[kCallNameSize] = {};
  uint8_t decimals = 0;  // of a number passed: its six-byte form has none
  // The notice that machine code is not run has been given.
  bool told_not_run = false;
};

// Fills the parameter block from the memory variable `name` (upper-cased
// into the name buffer): returns the kind byte it wrote, or 0 when the
// variable is missing or of no passable kind (the block stays as it was).
uint8_t call_block_fill(Machine& m, const char* name);
// Stores the block back into the variable by the kind `kind` it had before
// the call.
void call_block_take_back(Machine& m, uint8_t kind);
// Runs the routine at the entry, whose first 6 bytes are the prologue.
void call_run(Machine& m);

}  // namespace zev
