// Results of the bulk commands handed to the program: stored into a
// variable named on the stack, or printed as ? prints a value.
#include <cstring>

#include "console/output.h"
#include "database/bulk/bulk_state.h"
#include "machine/handlers.h"
#include "machine/machine.h"
#include "values/value_stack.h"
#include "values/variables.h"

namespace zev {

void ResultValue::set_packed(const uint8_t* packed, int content_length) {
  bytes[0] = tag::kPacked;
  std::memcpy(bytes + 1, packed, static_cast<size_t>(content_length));
  bytes[1 + content_length] = 0;
  length = content_length;
}

void bulk_store_result(Machine& m, const ResultValue& v) {
  char* name = var_pop_name(m);
  var_store(m, v.content(), name, v.length);
}

void bulk_print_result(Machine& m, const char* label, const ResultValue& v) {
  out_string(m, label);
  vs_push_value(m, v.bytes[0], v.content(), v.length);
  op_display_value(m);
}

}  // namespace zev
