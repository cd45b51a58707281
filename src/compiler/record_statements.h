// Commands over records: their scopes (ALL, NEXT n, RECORD n, REST, the
// current record), FOR and WHILE, and the loops built around each body.
#pragma once

#include <string>

#include "compiler/program_state.h"

namespace zev::compiler {

// Compiles the command when the word names one of them; false otherwise.
bool record_statement(ProcCompiler& pc, const std::string& word, Cursor& cur, Fragment& f, int column);

// Shared by the statement files.
void emit_arg_text(Fragment& f, Literals& lits, std::string_view text);
std::string text_argument(Cursor& cur);
void emit_target(Fragment& f, Literals& lits, Cursor& cur);
// T, F, Y and N are the logical constants, which the run refuses as names
// to store to: a warning at the name about to be read.
void warn_logical_constant_target(ProcCompiler& pc, Cursor& cur);
// A field name of a FIELDS list, which may name a work area (P. or S.).
void emit_name(Fragment& f, Literals& lits, Cursor& cur, bool area_prefix);

}  // namespace zev::compiler
