// The dispatch of a macro that stands for a command or for a clause: the
// texts its variable may hold where it stands (followed over the file's
// flow, and given by the hints file), each compared with the variable and
// compiled in its branch as the statement with the text in place of the
// macro; any other text prints a message at run time and the program goes on.
#include "compiler/command_macros.h"

#include <algorithm>

#include "compiler/expression.h"
#include "compiler/macro_flow.h"
#include "compiler/macro_hints.h"

namespace zev::compiler {

namespace {

// Two macros in one statement are compiled for every pair of their texts;
// more statements than this are an error rather than a flood of code.
constexpr size_t kMaxStatementsPerLine = 64;
// Each macro that stands for a clause is one more dispatch inside the last.
constexpr int kMaxMacroClauses = 8;

struct TooManyBranches : CompileError {};

std::string trimmed(std::string t) {
  while (!t.empty() && is_blank(t.back())) t.pop_back();
  return t;
}

std::string hints_advice(const Program& prog) {
  if (prog.hints.name.empty()) return "; give them in " + prog.options.hints_where;
  return ", and the hints file " + prog.hints.name + " gives none";
}

// The texts the compiler knows for the macro of `variable` on this line.
struct Candidates {
  MacroSite site;
  std::vector<std::string> hinted;
  std::vector<std::string> texts;  // both, each text once
};

Candidates candidates(ProcCompiler& pc, const std::string& variable) {
  Program& prog = pc.prog;
  const int line = pc.line->line;
  Candidates c;
  c.site = macro_site(prog, pc.p().key, line, variable);
  c.hinted = hints_for(prog.hints, pc.file, line, variable);
  c.texts = c.site.texts;
  c.texts.insert(c.texts.end(), c.hinted.begin(), c.hinted.end());
  // Texts that differ only in trailing blanks are one text.
  std::vector<std::string> seen;
  std::erase_if(c.texts, [&](const std::string& t) {
    if (std::find(seen.begin(), seen.end(), trimmed(t)) != seen.end()) return true;
    seen.push_back(trimmed(t));
    return false;
  });
  return c;
}

// The texts to compile, or the error when there are none to be had; the
// warning when the macro may also hold texts the compiler does not know.
// `what` names what the macro holds: "command" or "clause".
std::vector<std::string> texts_to_compile(ProcCompiler& pc, int column, const std::string& name, const char* what) {
  const Program& prog = pc.prog;
  const Candidates c = candidates(pc, upper(name));
  const MacroSite& site = c.site;
  if (c.texts.empty() && site.many)
    throw CompileError{column, "&" + name + " may hold more texts here than the compiler follows (a STORE adds to it "
                                            "in a loop, or the blocks nest too deeply)" + hints_advice(prog)};
  static const std::string run_time =
      "a text known only at run time here (read by ACCEPT, INPUT, WAIT or a GET, or stored from an expression)";
  if (c.texts.empty() && site.reached)
    throw CompileError{column, std::string("a ") + what + " held in &" + name + " needs its texts: " +
                                   (site.run_time ? "it holds " + run_time
                                                  : "no STORE of a text to it reaches this line in its file") +
                                   hints_advice(prog)};
  if (site.many && c.hinted.empty())
    pc.warn(column, "&" + name + " may hold more texts here than the compiler follows; the others print a message");
  else if (site.run_time && c.hinted.empty())
    pc.warn(column, "&" + name + " may also hold " + run_time + "; that text prints a message unless a hints file gives it");
  return c.texts;
}

// What a branch said, placed on the line as written: a column before the
// text stays, one within it is the macro's, one after it moves by the
// difference in length. What an earlier branch said already is said once.
void said_of_branch(Diagnostics& diags, size_t from, const MacroAt& m, size_t before, size_t text) {
  const size_t start = m.amp - before;
  for (size_t i = from; i < diags.list.size();) {
    Diagnostic& d = diags.list[i];
    if (d.column > 0) {
      const size_t p = static_cast<size_t>(d.column - 1);
      const size_t at = p < before ? start + p : p < before + text ? m.amp : p - before - text + m.end;
      d.column = static_cast<int>(at) + 1;
    }
    const bool again = std::any_of(diags.list.begin(), diags.list.begin() + static_cast<std::ptrdiff_t>(i), [&](const Diagnostic& e) {
      return e.error == d.error && e.file == d.file && e.line == d.line && e.column == d.column && e.message == d.message;
    });
    if (!again) {
      ++i;
      continue;
    }
    (d.error ? diags.errors : diags.warnings)--;
    diags.list.erase(diags.list.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

// One branch per text: the statement `before + text + after` runs when the
// variable holds the text; the last branch prints the message line. Gives
// the number of texts compiled.
size_t dispatch(ProcCompiler& pc, Fragment& f, int column, const MacroAt& m, const std::vector<std::string>& texts,
              std::string_view before, std::string_view after, bool skip_trailing) {
  Literals& lits = pc.prog.literals;
  const size_t outer = pc.dispatch_product;
  const size_t product = outer * std::max<size_t>(texts.size(), 1);
  if (product > kMaxStatementsPerLine)
    throw TooManyBranches{{column, "the macros of this statement stand for " + std::to_string(product) +
                                       " statements, one for each choice of their texts; at most " +
                                       std::to_string(kMaxStatementsPerLine) + " are compiled"}};
  if (pc.dispatch_depth >= kMaxMacroClauses)
    throw TooManyBranches{{column, "more than " + std::to_string(kMaxMacroClauses) +
                                       " macros of this statement stand for commands or clauses"}};
  const std::string macro = "&" + m.name + (m.dot ? "." : "");
  auto held = [&] {
    emit_macro_text(f, lits, macro);
    emit(f, OP_UNARY_OP, 9);  // TRIM
  };
  const int done = pc.new_label();
  size_t compiled = 0;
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
    const std::string statement = std::string(before) + t + std::string(after);
    Cursor c{statement};
    c.skip_trailing = skip_trailing;
    const std::vector<Block> blocks = pc.blocks;
    const bool skipping = pc.skip_to_case;
    std::string fault;
    pc.dispatch_product = product;
    ++pc.dispatch_depth;
    const size_t said = pc.prog.diags.list.size();
    try {
      pc.statement(c);
      if (pc.blocks.size() != blocks.size()) fault = "opens or closes a block";
    } catch (const TooManyBranches& e) {
      pc.dispatch_product = outer;
      --pc.dispatch_depth;
      // Reported once, at the statement's first macro.
      if (pc.dispatch_depth == 0) throw TooManyBranches{{column, e.message}};
      throw;
    } catch (const CompileError& e) {
      fault = e.message;
    }
    pc.dispatch_product = outer;
    --pc.dispatch_depth;
    said_of_branch(pc.prog.diags, said, m, before.size(), t.size());
    if (!fault.empty()) {
      // A text that makes no statement reaches the message at run time.
      f.resize(branch);
      pc.blocks = blocks;
      pc.skip_to_case = skipping;
      pc.warn(column, "&" + m.name + " holding '" + t + "' is not compiled: " + fault);
      continue;
    }
    emit_jump(f, OP_JUMP, done);
    pc.bind(next);
    ++compiled;
  }
  emit(f, OP_OUT_CHAR, 13);
  emit_text(f, lits, "*** macro command not compiled: ");
  emit_macro_text(f, lits, macro);
  emit(f, OP_BINARY_OP, 0x21);
  emit(f, OP_DISPLAY_VALUE);
  pc.bind(done);
  return compiled;
}

// The macro of the statement (from `start` on) that the statement
// compiler stopped at: the fault lies on its '&' or on what directly
// follows it, so the macro must hold more than an operand, a name or text.
const MacroAt* stopped_at(const std::vector<MacroAt>& macros, std::string_view text, int column) {
  const size_t at = column > 0 ? static_cast<size_t>(column - 1) : SIZE_MAX;
  for (const MacroAt& m : macros) {
    size_t next = m.end;
    while (next < text.size() && is_blank(text[next])) ++next;
    if (at == m.amp || at == next) return &m;
  }
  return nullptr;
}

bool lists_values(std::string_view word) {
  return keyword_matches(word, "LIST") || keyword_matches(word, "DISPLAY") || keyword_matches(word, "SUM");
}

}  // namespace

std::vector<MacroAt> macros_in(std::string_view text, size_t from) {
  std::vector<MacroAt> found;
  for (size_t i = from; i < text.size();) {
    const char c = text[i];
    if (c == '\'' || c == '"' || c == '[') {
      const size_t e = text.find(c == '[' ? ']' : c, i + 1);
      if (e == std::string_view::npos) break;
      i = e + 1;
    } else if (c == '&' && i + 1 < text.size() && is_name_start(text[i + 1])) {
      MacroAt m;
      m.amp = i;
      size_t e = i + 1;
      while (e < text.size() && is_name_char(text[e])) ++e;
      m.name = std::string(text.substr(i + 1, e - i - 1));
      m.dot = e < text.size() && text[e] == '.';
      m.end = e + (m.dot ? 1 : 0);
      found.push_back(m);
      i = m.end;
    } else {
      ++i;
    }
  }
  return found;
}

void command_macro(ProcCompiler& pc, Cursor& cur, Fragment& f, int column) {
  const std::vector<MacroAt> macros = macros_in(cur.text, cur.pos);
  if (macros.empty() || macros[0].amp != cur.pos) throw NotCommandError{{column, "a command is expected here"}};
  const MacroAt& m = macros[0];
  const std::vector<std::string> texts = texts_to_compile(pc, column, m.name, "command");
  const std::string_view after = cur.text.substr(m.end);
  cur.pos = cur.text.size();
  dispatch(pc, f, column, m, texts, "", after, false);
}

// Where an & macro stands decides what it is. Where the statement takes an
// operand (after FOR, WHILE, WITH, an operator, a comma, in parentheses),
// a name (STORE ... TO &v) or literal text (USE &f), the macro is that,
// compiled as it is now: an operand acts as a parenthesised primary that the
// run-time compiles. Where the statement needs a clause instead (a scope,
// FOR, WHILE, FIELDS, TO ..., the rest of the argument list) the statement
// compiler stops at the macro, on its '&' or on what directly follows it,
// and the macro is a clause: the statement is compiled once for each text
// the variable may hold. LIST, DISPLAY and SUM take values right where a
// scope may stand, so a macro first after them is a clause when the
// compiler knows texts for it, and a value (as before) when it knows none.
void ProcCompiler::statement(Cursor& cur) {
  Fragment& f = code();
  cur.skip_blanks();
  const size_t start = cur.pos;
  if (cur.peek() == '&') return plain_statement(cur);  // a command macro

  const std::vector<MacroAt> macros = macros_in(cur.text, start);
  if (macros.empty()) return plain_statement(cur);
  const std::string_view text = cur.text;
  auto as_clause = [&](const MacroAt& m, const std::vector<std::string>& texts) -> size_t {
    const int column = static_cast<int>(m.amp) + 1;
    const std::string before(text.substr(start, m.amp - start));
    const std::string after(text.substr(m.end));
    cur.pos = text.size();
    return dispatch(*this, f, column, m, texts, before, after, cur.skip_trailing);
  };

  Cursor head = cur;
  const std::string_view word = head.word();
  head.pos += word.size();
  if (lists_values(word) && head.peek() == '&' && head.pos == macros[0].amp) {
    if (!candidates(*this, upper(macros[0].name)).texts.empty()) {
      as_clause(macros[0], texts_to_compile(*this, static_cast<int>(macros[0].amp) + 1, macros[0].name, "clause"));
      return;
    }
  }

  const size_t code_before = f.size();
  const std::vector<Block> blocks_before = blocks;
  const bool skipping = skip_to_case;
  const size_t diags_before = prog.diags.list.size();
  const int errors_before = prog.diags.errors, warnings_before = prog.diags.warnings;
  try {
    plain_statement(cur);
  } catch (const NotCommandError&) {
    throw;
  } catch (const CompileError& e) {
    const MacroAt* m = stopped_at(macros, text, e.column);
    if (!m) throw;
    // What an attempt compiled and said is dropped.
    auto drop = [&] {
      f.resize(code_before);
      blocks = blocks_before;
      skip_to_case = skipping;
      prog.diags.list.resize(diags_before);
      prog.diags.errors = errors_before;
      prog.diags.warnings = warnings_before;
      cur.trailing_column = 0;
    };
    drop();
    const std::vector<std::string> texts = texts_to_compile(*this, static_cast<int>(m->amp) + 1, m->name, "clause");
    // When no text makes a statement there the fault is the statement's
    // own, not a clause's.
    if (as_clause(*m, texts) == 0 && !texts.empty()) {
      drop();
      throw;
    }
  }
}

}  // namespace zev::compiler
