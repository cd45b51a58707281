// The instructions of the database engine: USE, APPEND BLANK, REPLACE, the
// record prefix and display of LIST and DISPLAY, the moves of the record
// pointer and the scope and jump instructions around them, DELETE and
// RECALL, and the EOF, # and * functions.
#include <cstring>

#include "console/output.h"
#include "database/index_seam.h"
#include "database/work_area.h"
#include "machine/errors.h"
#include "machine/handlers.h"
#include "machine/machine.h"
#include "machine/settings.h"
#include "platform/ascii.h"
#include "values/decimal.h"
#include "values/value_stack.h"
#include "values/variables.h"

namespace zev {

namespace {

void jump_if(Machine& m, bool condition) {
  if (condition) m.regs.result = HandlerResult::RelativeJump;
}

// The low 16 bits of a popped number's magnitude; 0 prints the warning and
// gives 1.
uint16_t pop_count_or_one(Machine& m, const char* warning) {
  const uint16_t n = static_cast<uint16_t>(dec_integer(m, DecIntMode::Popped));
  if (n != 0) return n;
  out_newline(m);
  out_string(m, warning);
  return 1;
}

}  // namespace

// ---- File names ---------------------------------------------------------------

bool file_is_open(const Machine& m, const char* name) {
  const ConsoleState& c = m.console;
  if (c.alt_handle != kNoFile && std::strcmp(c.alt_name, name) == 0) return true;
  for (int a = 0; a < kScratchSlot; ++a) {
    const DbSlot& s = m.db.slot[a];
    if (!s.open) continue;
    if (std::strcmp(s.file_name, name) == 0) return true;
    if (!s.index_open) continue;
    for (int i = 0; i < kIndexNameSlots && s.index_names[i][0]; ++i)
      if (std::strcmp(s.index_names[i], name) == 0) return true;
  }
  return false;
}

bool file_in_use(Machine& m, const char* name) {
  if (file_is_open(m, name)) return true;
  Platform& p = m.platform;
  if (p.is_printer_file(name)) return true;
  const ConsoleState& c = m.console;
  if (c.alt_handle != kNoFile && p.same_file(c.alt_name, name)) return true;
  for (int a = 0; a < kScratchSlot; ++a) {
    const DbSlot& s = m.db.slot[a];
    if (!s.open) continue;
    if (p.same_file(s.file_name, name)) return true;
    for (int i = 0; s.index_open && i < kIndexNameSlots && s.index_names[i][0]; ++i)
      if (p.same_file(s.index_names[i], name)) return true;
  }
  return false;
}

void file_name_pop(Machine& m, const char* default_ext, char* dest, EmptyName empty) {
  char* text = var_pop_name(m);
  char formed[kFileNameSize];
  file_name_build(m, reinterpret_cast<uint8_t*>(text), default_ext, formed, empty);
  if (file_is_open(m, formed)) report_error(m, err::kAlreadyOpen, formed);
  std::memcpy(dest, formed, kFileNameSize);
}

bool db_file_exists(Machine& m, const char* name) {
  DirSearch search;
  DirEntry entry;
  const bool found = m.platform.find_first(name, search, entry);
  m.platform.find_close(search);
  return found;
}

// ---- USE --------------------------------------------------------------------------

// Operand bits 0-3: 0 closes the area only; otherwise the number of index
// names + 1. The index names lie above the database name, the last on top.
void op_use(Machine& m) {
  const int k = m.regs.operand & 0x0F;
  db_close_area(m);
  if (k == 0) return;
  const int n = k - 1;
  if (n > kIndexNameSlots) report_error(m, err::kUnrecognizedDcode);
  DbSlot& s = db_current(m);
  if (n >= 1 && n < kIndexNameSlots) s.index_names[n][0] = 0;
  for (int i = n - 1; i >= 0; --i) {
    file_name_pop(m, ext::kIndex, s.index_names[i]);
    if (!db_file_exists(m, s.index_names[i])) report_error(m, err::kDoesNotExist, s.index_names[i]);
  }
  file_name_pop(m, ext::kDatabase, s.file_name, n == 0 ? EmptyName::Allowed : EmptyName::Refused);
  if (file_name_is_none(s.file_name)) return;
  if (!db_file_exists(m, s.file_name)) report_error(m, err::kDoesNotExist, s.file_name);
  db_open(m, m.current_area);
  if (n > 0) ndx_open(m);
  if (db_record_count(s) == 0) s.record_pointer = 0;
  db_go_top(m);
}

// ---- Records and fields -------------------------------------------------------------

void op_append_blank(Machine& m) {
  db_require_in_use(m);
  db_append_blank(m, m.current_area);
  if (ndx_in_use(m, m.current_area)) ndx_record_changed(m, false);
  DbSlot& s = db_current(m);
  s.end_flag = true;
  s.top_flag = false;
}

// Pops the new value, then the field name (an area prefix such as "P." is
// dropped) and stores the value into that field of the current area. Index
// keys are brought up to date by their own instruction.
void op_replace(Machine& m) {
  uint8_t* value = vs_pop(m);
  m.stack.slot_a = value;
  if (vs_undefined_or_error(value)) report_error_10(m);
  char* name = var_pop_name(m);
  if (name[0] && name[1] == '.') name += 2;
  ascii_upper_text(name);
  if (!field_store(m, m.current_area, name, value)) report_error(m, err::kDataItemNotFound, name);
}

void op_record_prefix(Machine& m) { db_record_prefix(m); }

void op_record_display(Machine& m) { db_record_display(m); }

// Empties the changed-field lists of both work areas, then jumps when the
// current record is marked deleted. No database-in-use test.
void op_clear_changed_jump_if_deleted(Machine& m) {
  m.db.slot[0].changed_length = 0;
  m.db.slot[1].changed_length = 0;
  jump_if(m, db_is_deleted(db_current(m)));
}

// ---- Positioning ------------------------------------------------------------------

void op_goto_record(Machine& m) {
  db_require_in_use(m);
  db_goto(m, pop_count_or_one(m, "Illegal goto value, Assumed 1"));
}

void op_go_top_jump_if_empty(Machine& m) {
  db_go_top(m);
  jump_if(m, db_current(m).end_flag);
}

void op_go_bottom(Machine& m) { db_go_bottom(m); }

void op_go_top_secondary(Machine& m) {
  m.current_area = 1;
  db_go_top(m);
  m.current_area = 0;
}

// Operand not 0: SKIP 1; operand 0: SKIP by a popped signed number.
void op_skip(Machine& m) {
  db_require_in_use(m);
  if (m.regs.operand != 0) {
    db_skip(m, 1);
  } else {
    db_skip(m, dec_integer(m, DecIntMode::Signed));
  }
}

// The scope step: SKIP 1, leaving the loop at the end; with linked skip on,
// the other work area moves one record too (not passing over its deleted
// records) and the loop also ends when that one reaches its end.
void op_skip_jump_at_end(Machine& m) {
  db_skip(m, 1);
  if (db_current(m).end_flag) {
    jump_if(m, true);
    return;
  }
  const int other = 1 - m.current_area;
  if (!flag_test(m, flag::kLinkage) || !m.db.slot[other].open) return;
  const uint16_t saved_flags = m.flags.word;
  flag_clear(m, flag::kDeleted);
  const int area = m.current_area;
  m.current_area = other;
  db_skip(m, 1);
  const bool other_at_end = db_current(m).end_flag;
  m.current_area = area;
  m.flags.word = saved_flags;
  jump_if(m, other_at_end);
}

void op_jump_if_empty(Machine& m) {
  db_require_in_use(m);
  jump_if(m, db_record_count(db_current(m)) == 0);
}

// No database-in-use test: the other area's header image is read as it
// stands.
void op_jump_if_other_empty(Machine& m) { jump_if(m, db_record_count(m.db.slot[1 - m.current_area]) == 0); }

// Operand 0: the first scope counter; otherwise the second. The loop body
// runs n times, so n - 1 is stored.
void op_next_n(Machine& m) {
  db_require_in_use(m);
  const uint16_t n = pop_count_or_one(m, "Illegal scope number, Assumed 1");
  m.control.scope_counter[m.regs.operand != 0 ? 1 : 0] = static_cast<uint16_t>(n - 1);
}

void op_delete(Machine& m) { db_mark(m, false); }

void op_recall(Machine& m) { db_mark(m, true); }

// ---- Functions ---------------------------------------------------------------------

void op_eof(Machine& m) { vs_push_logical(m, db_current(m).end_flag); }

void op_recno(Machine& m) { vs_push_unsigned(m, db_current(m).record_pointer); }

void op_deleted(Machine& m) { vs_push_logical(m, db_is_deleted(db_current(m))); }

}  // namespace zev
