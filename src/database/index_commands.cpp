// The index commands: FIND, SET INDEX TO, INDEX ON, REINDEX and the index
// update that follows the field writes of REPLACE.
#include <cstring>

#include "database/index_seam.h"
#include "database/ndx_area.h"
#include "database/work_area.h"
#include "machine/errors.h"
#include "machine/handlers.h"
#include "machine/machine.h"
#include "values/value_stack.h"

namespace zev {

namespace {

// Pops a character value; its content.
uint8_t* pop_text(Machine& m) {
  uint8_t* v = vs_pop(m);
  m.stack.slot_a = v;
  if (vs_undefined_or_error(v)) report_error_10(m);
  vs_require_type(m, tag::kChar);
  return v;
}

// Needs two characters at least, so that a lone quote is not taken as both the opening and the
// closing one. The pairs must match: "[X]" is quoted, "'X]" is not.
bool quoted(const uint8_t* v, int n) {
  if (n < 2) return false;
  const uint8_t a = v[0], b = v[n - 1];
  return (a == '\'' && b == '\'') || (a == '"' && b == '"') || (a == '[' && b == ']');
}

// The key expression of the open master index, kept aside.
void master_expression(Machine& m, char* out) {
  IndexArea& a = ndx_area(m, m.current_area);
  std::strncpy(out, ndx_expression(a.index), kNdxBlockSize - kNdxExpression);
  out[kNdxBlockSize - kNdxExpression - 1] = 0;
}

}  // namespace

void op_find(Machine& m) {
  uint8_t* v = pop_text(m);
  int n = vs_content_length(v);
  // For 'SMITH' n goes from 7 to 5. The closing quote stays in memory behind the text, so ndx_find
  // has to go by the length and not by the 0.
  if (quoted(v, n)) {
    ++v;
    n -= 2;
  }
  ndx_find(m, v, n);
}

void op_set_index_to(Machine& m) {
  db_require_in_use(m);
  DbSlot& s = db_current(m);
  const int n = m.regs.operand;
  if (n > kIndexNameSlots) report_error(m, err::kUnrecognizedDcode);
  if (ndx_in_use(m, m.current_area)) ndx_close(m);
  if (n == 0) return;
  if (n < kIndexNameSlots) s.index_names[n][0] = 0;
  for (int i = n - 1; i >= 0; --i) {
    file_name_pop(m, ext::kIndex, s.index_names[i], n == 1 ? EmptyName::Allowed : EmptyName::Refused);
    if (n == 1 && file_name_is_none(s.index_names[0])) {
      s.index_names[0][0] = 0;
      return;
    }
    if (!db_file_exists(m, s.index_names[i])) report_error(m, err::kDoesNotExist, s.index_names[i]);
  }
  ndx_open(m);
  db_go_top(m);
}

void op_index_on(Machine& m) {
  db_require_in_use(m);
  DbSlot& s = db_current(m);
  // ndx_build works in the same IndexArea as the open master, so that one has to be closed first.
  if (ndx_in_use(m, m.current_area)) ndx_close(m);
  file_name_pop(m, ext::kIndex, s.index_names[0]);
  const uint8_t* v = pop_text(m);
  // One character more than the limit is kept, so that an expression that is too long still
  // measures 255 and is refused by ndx_build, not silently cut to a valid one.
  char expression[kKeyExpressionMax + 2];
  std::strncpy(expression, reinterpret_cast<const char*>(v), sizeof expression - 1);
  expression[sizeof expression - 1] = 0;
  ndx_build(m, expression);
  ndx_open(m);
  db_go_top(m);
  s.end_flag = true;
  s.top_flag = false;
}

void ndx_reindex(Machine& m) {
  DbSlot& s = db_current(m);
  char expression[kNdxBlockSize];
  master_expression(m, expression);
  ndx_close(m);
  ndx_build(m, expression);
  char master[kFileNameSize];
  std::memcpy(master, s.index_names[0], kFileNameSize);
  for (int k = 1; k < kIndexNameSlots && s.index_names[k][0] != 0; ++k) {
    std::memcpy(s.index_names[0], s.index_names[k], kFileNameSize);
    ndx_open(m);
    master_expression(m, expression);
    ndx_close(m);
    ndx_build(m, expression);
  }
  std::memcpy(s.index_names[0], master, kFileNameSize);
  ndx_open(m);
  db_go_top(m);
}

void op_reindex(Machine& m) {
  db_require_in_use(m);
  if (ndx_in_use(m, m.current_area)) ndx_reindex(m);
}

// After field writes (REPLACE, READ): each work area whose current record
// had a field written since the changed-field lists were emptied keeps its
// indexes up to date, the other area too, since READ stores the fields of
// both. An area with nothing written is left alone (a READ of memory
// variables alone): no key can have changed, and seeking the record again
// would clear the end of the file and stop at an index left stale.
void op_update_indexes(Machine& m) {
  const int area = m.current_area;
  for (const int a : {area, 1 - area}) {
    DbSlot& s = m.db.slot[a];
    if (s.changed_length != 0 && s.record_pointer != 0 && ndx_in_use(m, a)) {
      m.current_area = a;
      ndx_record_changed(m, true);
      m.current_area = area;
    }
    s.saved_image = false;
  }
}

}  // namespace zev
