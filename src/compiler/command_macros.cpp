// The dispatch of a command macro: the texts its variable may hold where it
// stands (followed over the file's flow, and given by the hints file), each
// compared with the variable and compiled in its branch; any other text
// prints a message at run time and the program goes on.
#include "compiler/command_macros.h"

#include <algorithm>

#include "compiler/expression.h"
#include "compiler/macro_flow.h"
#include "compiler/macro_hints.h"

namespace zev::compiler {

namespace {

std::string trimmed(std::string t) {
  while (!t.empty() && is_blank(t.back())) t.pop_back();
  return t;
}

std::string hints_advice(const Program& prog) {
  if (prog.hints.name.empty()) return "; give them in a hints file (--hints)";
  return ", and the hints file " + prog.hints.name + " gives none";
}

}  // namespace

void command_macro(ProcCompiler& pc, Cursor& cur, Fragment& f, int column) {
  Program& prog = pc.prog;
  Literals& lits = prog.literals;
  ++cur.pos;  // the '&'
  const std::string name = cur.name();
  if (name.empty()) throw NotCommandError{{column, "a command is expected here"}};
  const bool dot = cur.pos < cur.text.size() && cur.text[cur.pos] == '.';
  if (dot) ++cur.pos;
  const std::string rest(cur.text.substr(cur.pos));
  cur.pos = cur.text.size();

  const std::string variable = upper(name);
  const int line = pc.line->line;
  const MacroSite site = macro_site(prog, pc.p().key, line, variable);
  std::vector<std::string> texts = site.texts;
  const std::vector<std::string> hinted = hints_for(prog.hints, pc.file, line, variable);
  texts.insert(texts.end(), hinted.begin(), hinted.end());
  // Texts that differ only in trailing blanks are one command.
  std::vector<std::string> seen;
  std::erase_if(texts, [&](const std::string& t) {
    if (std::find(seen.begin(), seen.end(), trimmed(t)) != seen.end()) return true;
    seen.push_back(trimmed(t));
    return false;
  });
  if (texts.empty() && site.many)
    throw CompileError{column, "&" + name + " may hold more texts here than the compiler follows (a STORE adds to it "
                                            "in a loop, or the blocks nest too deeply)" + hints_advice(prog)};
  static const std::string run_time =
      "a text known only at run time here (read by ACCEPT, INPUT, WAIT or a GET, or stored from an expression)";
  if (texts.empty() && site.reached)
    throw CompileError{column, "a command held in &" + name + " needs its texts: " +
                                   (site.run_time ? "it holds " + run_time
                                                  : "no STORE of a text to it reaches this line in its file") +
                                   hints_advice(prog)};
  if (site.many && hinted.empty())
    pc.warn(column, "&" + name + " may hold more texts here than the compiler follows; the others print a message");
  else if (site.run_time && hinted.empty())
    pc.warn(column, "&" + name + " may also hold " + run_time + "; that text prints a message unless a hints file gives it");

  const std::string macro = "&" + name + (dot ? "." : "");
  auto held = [&] {
    emit_macro_text(f, lits, macro);
    emit(f, OP_UNARY_OP, 9);  // TRIM
  };
  const int done = pc.new_label();
  for (const std::string& t : texts) {
    // Equal both ways: = alone is a prefix test while SET EXACT is off.
    const size_t branch = f.size();
    held();
    emit_text(f, lits, trimmed(t));
    emit(f, OP_BINARY_OP, 0x1B);
    emit_text(f, lits, trimmed(t));
    held();
    emit(f, OP_BINARY_OP, 0x1B);
    emit(f, OP_BINARY_OP, 0x01);
    const int next = pc.new_label();
    emit_jump(f, OP_JUMP_IF_FALSE, next);
    const std::string statement = t + rest;
    Cursor c{statement};
    const std::vector<Block> blocks = pc.blocks;
    const bool skipping = pc.skip_to_case;
    std::string fault;
    try {
      pc.statement(c);
      if (pc.blocks.size() != blocks.size()) fault = "opens or closes a block";
    } catch (const CompileError& e) {
      fault = e.message;
    }
    if (!fault.empty()) {
      // A text that is no command of its own reaches the message at run time.
      f.resize(branch);
      pc.blocks = blocks;
      pc.skip_to_case = skipping;
      pc.warn(column, "&" + name + " holding '" + t + "' is not compiled: " + fault);
      continue;
    }
    emit_jump(f, OP_JUMP, done);
    pc.bind(next);
  }
  emit(f, OP_OUT_CHAR, 13);
  emit_text(f, lits, "*** macro command not compiled: ");
  emit_macro_text(f, lits, macro);
  emit(f, OP_BINARY_OP, 0x21);
  emit(f, OP_DISPLAY_VALUE);
  pc.bind(done);
}

}  // namespace zev::compiler
