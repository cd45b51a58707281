// The state of the commands that pass over a whole file (SUM, COUNT and
// the scratch-area commands: what the scratch slot holds and the field
// mapping), and the two ways they hand a result to the program: stored
// into variables named on the stack, or printed.
#pragma once

#include <cstdint>

#include "values/decimal.h"

namespace zev {

struct Machine;

constexpr int kSumSlots = 5;
// The block INSERT and PACK move records through: as many whole records as
// fit are read, then written, a batch at a time.
constexpr int kMoveBlockSize = 4096;
constexpr int kMapMaxPairs = 32;  // one per field of a structure
// One value in stack layout: tag byte, content, 0 terminator.
constexpr int kResultValueSize = 1 + kDecPackedMax + 1;

// A number kept between the steps of a bulk command, in stack layout so
// that it can be stored or pushed as it stands.
// A new one holds a packed zero, so that a result taken before its command
// began (a SUM result with no SUM before it) is still a number.
struct ResultValue {
  uint8_t bytes[kResultValueSize] = {0xCE, 0x80, 0xC0};
  int length = 2;  // of the content, which follows the tag byte
  const uint8_t* content() const { return bytes + 1; }
  // Becomes the packed number of `content_length` content bytes.
  void set_packed(const uint8_t* packed, int content_length);
};

// What the scratch slot holds for the bulk command under way.
enum class ScratchUse : uint8_t {
  None,
  CopyDatabase,    // COPY's target database, open in the slot
  CopyText,        // COPY's target text file, written through the slot's window
  AppendDatabase,  // APPEND FROM's source database, open in the slot
  AppendText,      // APPEND FROM's source text file, read through the slot's window
  TotalTarget,     // TOTAL's target database, open in the slot
  UpdateSource,    // UPDATE's source database, open while UPDATE runs
  JoinTarget,      // JOIN's target database, open in the slot
};

// Layout byte of a mapping: 0 a database, 1 fixed-width text, any other
// the delimiter of delimited text (character fields are enclosed in it
// unless it is ',').
constexpr uint8_t kMapDatabase = 0;
constexpr uint8_t kMapFixedText = 1;
constexpr uint8_t kMapComma = ',';

// One pair of the field mapping: a field of the current work area and the
// field of the same name in the scratch slot's file, with the number of
// bytes to transfer.
// JOIN's pairs also say which work area supplies the field.
struct FieldPair {
  uint8_t area_field;
  uint8_t scratch_field;
  uint8_t length;
  uint8_t area = 0;
};

struct ScratchMap {
  uint8_t layout = kMapDatabase;
  uint8_t count = 0;
  FieldPair pairs[kMapMaxPairs] = {};
};

// A SUM total kept as the integer value / 10^decimals while every value
// added is a short number text (a field image): the same exact total as the
// decimal addition, without unpacking and packing each time. It hands the
// total to the packed accumulator before it could outgrow 64 bits, and
// whenever a value of another form comes.
struct FastSum {
  bool active = false;
  bool touched = false;  // a value was added since SUM began
  int64_t value = 0;
  int decimals = 0;
};

// TOTAL and UPDATE: the key both files are matched by, and how far each
// file's mapping list is written (bulk_match.h).
struct MatchKeys {
  uint8_t text[255] = {};  // the key text as compiled (upper case, no blanks)
  bool numeric = false;
  uint8_t area_length = 0;
  uint8_t scratch_length = 0;
  uint16_t area_used = 0;
  uint16_t scratch_used = 0;
};

struct BulkState {
  ScratchUse scratch = ScratchUse::None;
  ScratchMap map;
  // Text files of COPY and APPEND FROM: the handle, and the place in the
  // scratch window of the next byte written or read.
  int text_handle = -1;
  uint16_t text_position = 0;
  // APPEND FROM a text: bytes the last read put in the window. Fewer than
  // the window holds means that read met the file's end.
  uint16_t text_filled = 0;
  // APPEND FROM: under way, into the work area `append_area`; the
  // tentative record has been kept (or there is none).
  bool appending = false;
  uint8_t append_area = 0;
  bool kept = true;
  // COUNT: passes since the last COUNT result. Wider than any file's
  // record count, so that no count wraps.
  uint32_t count = 0;
  // SUM: accumulator k holds the total of the k-th expression popped,
  // that is the command's expressions from the last one back.
  ResultValue sums[kSumSlots];
  FastSum fast_sums[kSumSlots];
  // TOTAL: the key, and whether the next record is the scope's first,
  // which always starts a group (no earlier target record to compare).
  MatchKeys match;
  bool total_first = false;
  uint8_t move_block[kMoveBlockSize] = {};
};

// Pops a variable name and stores the value in it as STORE does. The value
// lives outside the stack, so popping the name leaves it intact, and
// nothing is pushed while the name's text is in use.
void bulk_store_result(Machine& m, const ResultValue& v);
// Prints the label, then the value as the value display of ? prints it.
void bulk_print_result(Machine& m, const char* label, const ResultValue& v);
// Ends whatever bulk command the run leaves behind, before the files are
// closed: an APPEND FROM drops a tentative record it did not keep, a text
// file of COPY gets the lines so far and its end mark, a text source is
// closed.
void bulk_abandon(Machine& m);

}  // namespace zev
