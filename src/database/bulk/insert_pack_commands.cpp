// INSERT and PACK: the commands that move the records of the current
// database in place, a batch at a time through the move block, so that
// each record is read once and written once.
//
// Every record a batch write overwrites has already been read and, when it
// is kept, written at its new place, either earlier or within the same
// window write: a write that fails leaves every kept record on disk at
// least once under a count that is never below the records it names.
#include <cstring>

#include "database/bulk/bulk_state.h"
#include "database/coding.h"
#include "database/index_seam.h"
#include "database/ndx_area.h"
#include "database/work_area.h"
#include "machine/handlers.h"
#include "machine/keyboard.h"
#include "machine/machine.h"

namespace zev {

namespace {

// The records of the current area that a batch moves.
struct Mover {
  Machine& m;
  int area;
  DbSlot& s;
  int length;  // of a record, deletion flag included
  int batch;   // records the move block holds
  int count = 0;

  explicit Mover(Machine& machine)
      : m(machine),
        area(machine.current_area),
        s(machine.db.slot[machine.current_area]),
        length(s.record_length),
        batch(kMoveBlockSize / s.record_length) {}

  bool full() const { return count == batch; }
  // The record pointer follows the window, so that the area stays sound
  // for anything that looks at it meanwhile (a pause writes files back).
  void at(uint32_t n) {
    db_position(m, area, static_cast<uint16_t>(n));
    s.record_pointer = static_cast<uint16_t>(n);
  }
  void take(uint16_t n) {
    at(n);
    std::memcpy(m.bulk.move_block + count * length, db_record(s), static_cast<size_t>(length));
    ++count;
  }
  // Writes the buffered records in buffer order from record w on, one step
  // `step` (+1 or -1) apart, then polls the keyboard; returns the record
  // after the last one written.
  uint32_t write(uint32_t w, int step) {
    for (int i = 0; i < count; ++i, w += step) {
      at(w);
      std::memcpy(db_record(s), m.bulk.move_block + i * length, static_cast<size_t>(length));
      s.window.changed = true;
      s.record_changed = true;
    }
    count = 0;
    kbd_poll_interrupts(m);
    return w;
  }
};

}  // namespace

// With an index in use, INSERT is APPEND BLANK. With no current record (an
// empty file, a FIND that failed) there is no place to insert before or
// after, and a blank record is appended as well.
void op_insert(Machine& m) {
  db_require_in_use(m);
  DbSlot& s = db_current(m);
  if (ndx_in_use(m, m.current_area) || s.record_pointer == 0) {
    op_append_blank(m);
    return;
  }
  InterruptHold hold(m);
  const uint16_t target = m.regs.operand == 0 ? static_cast<uint16_t>(s.record_pointer + 1) : s.record_pointer;
  db_append_blank(m, m.current_area);
  Mover mover(m);
  uint32_t w = s.record_pointer;
  for (uint32_t r = w; r > target;) {
    if (mover.full()) w = mover.write(w, -1);
    mover.take(static_cast<uint16_t>(--r));
  }
  mover.write(w, -1);
  mover.at(target);
  std::memset(db_record(s), ' ', s.record_length);
  s.window.changed = true;
  s.record_pointer = target;
  s.end_flag = false;
  s.top_flag = false;
  hold.release();
}

// The kept records move down over the deleted ones; the count shrinks to
// them, the file is cut after its new end and opened again, the area's indexes are built afresh (they
// named records by their old numbers) and the pointer goes to the top.
void op_pack(Machine& m) {
  db_require_in_use(m);
  const int area = m.current_area;
  DbSlot& s = db_current(m);
  InterruptHold hold(m);
  const uint32_t n = db_record_count(s);
  Mover mover(m);
  uint32_t w = 1;
  for (; w <= n; ++w) {
    mover.at(w);
    if (*db_record(s) == kDeletedMark) break;
  }
  for (uint32_t r = w; r <= n; ++r) {
    mover.at(r);
    if (*db_record(s) == kDeletedMark) continue;
    if (mover.full()) w = mover.write(w, +1);
    mover.take(static_cast<uint16_t>(r));
  }
  w = mover.write(w, +1);
  put_u16(s.header + kDbfCountOffset, static_cast<uint16_t>(w - 1));
  // The last record looked at may lie past the new count.
  s.record_pointer = 0;
  db_cut_after_end(m, area);
  const bool indexed = ndx_in_use(m, area);
  if (indexed) ndx_close(m);
  db_close(m, area);
  db_open(m, area);
  if (indexed) {
    ndx_open(m);
    ndx_reindex(m);
  } else {
    db_go_top(m);
  }
  hold.release();
}

}  // namespace zev
