// Placeholder handlers of the database commands, replaced by the database
// engine's own implementation.
#include "machine/errors.h"
#include "machine/handlers.h"

namespace zev {

#define ZEV_PLACEHOLDER(name) \
  void name(Machine& m) { report_error(m, err::kUnrecognizedDcode); }
ZEV_PLACEHOLDER(op_use)
ZEV_PLACEHOLDER(op_append_blank)
ZEV_PLACEHOLDER(op_replace)
ZEV_PLACEHOLDER(op_record_prefix)
ZEV_PLACEHOLDER(op_record_display)
ZEV_PLACEHOLDER(op_goto_record)
ZEV_PLACEHOLDER(op_go_top_jump_if_empty)
ZEV_PLACEHOLDER(op_go_bottom)
ZEV_PLACEHOLDER(op_skip)
ZEV_PLACEHOLDER(op_skip_jump_at_end)
ZEV_PLACEHOLDER(op_jump_if_empty)
ZEV_PLACEHOLDER(op_jump_if_other_empty)
ZEV_PLACEHOLDER(op_go_top_secondary)
ZEV_PLACEHOLDER(op_delete)
ZEV_PLACEHOLDER(op_recall)
ZEV_PLACEHOLDER(op_next_n)
ZEV_PLACEHOLDER(op_clear_changed_jump_if_deleted)
ZEV_PLACEHOLDER(op_eof)
ZEV_PLACEHOLDER(op_recno)
ZEV_PLACEHOLDER(op_deleted)
#undef ZEV_PLACEHOLDER

}  // namespace zev
