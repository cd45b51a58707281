// What LIST and DISPLAY print for a record, the structure listing, and the
// databases' part of the error reporter's status report. Everything goes
// through the output channels.
#include "console/output.h"
#include "database/work_area.h"
#include "machine/handlers.h"
#include "machine/keyboard.h"
#include "machine/machine.h"
#include "machine/settings.h"
#include "values/value_stack.h"

namespace zev {

namespace {

void out_padded(Machine& m, uint32_t value, int width) {
  char buffer[12];
  out_string(m, zero_pad(value, buffer, width));
}

}  // namespace

// Prints nothing, not even the new line, when there is no current record. The status report relies
// on this for an open but empty file.
void db_record_prefix(Machine& m) {
  DbSlot& s = db_current(m);
  if (!s.open || s.record_pointer == 0) return;
  out_newline(m);
  out_padded(m, s.record_pointer, 5);
  out_space(m);
  out_char(m, db_record(s)[0]);
}

void db_record_display(Machine& m) {
  db_require_in_use(m);
  DbSlot& s = db_current(m);
  if (s.record_pointer == 0) return;
  // In raw mode the bytes of every field type go out directly, with no blank between fields.
  const bool raw = flag_test(m, flag::kRaw);
  for (int i = 0; i < s.field_count; ++i) {
    const FieldInfo& f = s.fields[i];
    const uint8_t* text = db_record(s) + f.offset;
    if (raw || f.type == 'C') {
      for (int k = 0; k < f.length; ++k) out_char(m, text[k] == 0 ? 0xFF : text[k]);
      if (!raw) out_space(m);
      kbd_poll_interrupts(m);
    } else {
      // Numbers and logicals as ? shows them: the field image as a value of
      // its type, with the field's width and decimals.
      vs_push_value(m, f.type, text, f.length);
      // The replacement is made in the pushed value and not in the record, whose 0 bytes must stay
      // as they are.
      uint8_t* content = m.stack.block + m.stack.top - f.length;
      for (int k = 0; k < f.length; ++k)
        if (content[k] == 0) content[k] = 0xFF;
      // field_push leaves the same two values behind for a field read by name, so both ways of
      // showing a number find its width and decimals in one place.
      m.db.last_field_length = f.length;
      m.db.last_field_decimals = f.decimals;
      op_display_value(m);
    }
  }
}

void db_display_structure(Machine& m) {
  db_require_in_use(m);
  DbSlot& s = db_current(m);
  out_newline(m);
  out_string(m, "Structure For File:  ");
  out_string(m, s.file_name);
  out_newline(m);
  out_string(m, "No.  of  Records :   ");
  out_padded(m, db_record_count(s), 5);
  out_newline(m);
  out_string(m, "Date of Last Update: ");
  for (int i = 0; i < 3; ++i) {
    if (i > 0) out_char(m, '/');
    out_padded(m, s.header[kDbfDateOffset + i], 2);
  }
  out_newline(m);
  // Only the areas 0 and 1 are expected here; the scratch slot would be reported as the secondary
  // one.
  out_string(m, m.current_area == 0 ? "Primary " : "Secondary ");
  out_string(m, "Use Data Base");
  out_newline(m);
  out_string(m, "Field     Name      Type Width   Dec");
  out_newline(m);
  for (int i = 0; i < s.field_count; ++i) {
    const FieldInfo& f = s.fields[i];
    out_padded(m, i + 1, 3);
    out_spaces(m, 5);
    int k = 0;
    for (; f.name[k]; ++k) out_char(m, static_cast<uint8_t>(f.name[k]));
    // Fills the name column to 13 characters so that the types line up: a name of 4 is followed by
    // 9 blanks. Stored names have at most 11 characters, so the count stays positive.
    out_spaces(m, 13 - k);
    out_char(m, f.type);
    out_spaces(m, 4);
    out_padded(m, f.length, 3);
    if (f.type == 'N') {
      out_spaces(m, 4);
      // A numeric field without decimals leaves the column empty, as the other types do.
      if (f.decimals != 0) out_padded(m, f.decimals, 3);
    }
    out_newline(m);
  }
  out_string(m, "**** TOTAL ****");
  out_spaces(m, 9);
  // The record length counts the deletion mark in front of the fields, so the total is one more
  // than the sum of the widths.
  out_padded(m, s.record_length, 5);
  out_newline(m);
}

void db_status_report(Machine& m) {
  const int area = m.current_area;
  bool any = false;
  for (int a = 0; a < kScratchSlot; ++a) {
    // The printing functions work on the current area, so each area is made current in turn, and
    // the caller's area is put back after the loop.
    m.current_area = a;
    if (!db_current(m).open) continue;
    any = true;
    out_string(m, a == 0 ? "Primary" : "Secondary");
    out_string(m, " data base :");
    out_newline(m);
    db_display_structure(m);
    out_newline(m);
    out_newline(m);
    out_string(m, "Current record is :");
    db_record_prefix(m);
    db_record_display(m);
    out_newline(m);
    out_newline(m);
  }
  m.current_area = area;
  if (!any) out_string(m, "            None");
}

}  // namespace zev
