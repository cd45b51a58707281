// The record loops. Each is: a head that positions the scope's first
// record (or leaves when there is none), at TOP the WHILE test that ends
// the scope and the FOR test that passes a record over, the body, and a
// step that moves to the next record and jumps back to TOP.
#include "compiler/record_statements.h"

#include <algorithm>
#include <functional>

#include "compiler/expression.h"
#include "compiler/report_form.h"

namespace zev::compiler {

namespace {

// Compiles the statements that work on records and database files into instructions.
// record_statement picks the branch by the statement's word and reads the rest through the cursor;
// for most loops it has Loop gather the clauses first and then lay the loop around the command's
// own body. Expressions and names are compiled into fragments of their own where the source order
// differs from the order the instructions need, and are appended later. The clauses must therefore
// be read before run or scope is called. LOCATE, APPEND FROM, TOTAL and JOIN lay out their own
// jumps.
enum class Scope { Default, Current, All, Rest, Next, Record };

struct Clauses {
  Scope scope = Scope::Default;
  Fragment count;  // NEXT n, RECORD n
  Fragment for_cond, while_cond;
  bool has_for = false, has_while = false;
};

// Holds the state of one statement. pc.bind takes a label's place from the size of pc.code(), so f
// must be that same fragment, or the labels would point to the wrong instructions.
struct Loop {
  ProcCompiler& pc;
  Cursor& cur;
  Fragment& f;
  Literals& lits;
  Clauses c;

  // Reads the clauses in any order; extra() reads a command's own clause
  // and returns false when the next word is none of its.
  void clauses(const std::function<bool()>& extra) {
    // Each branch asks whether its clause was already given, so a second FOR or scope falls
    // through to extra(). If that does not take it and ignore_trailing does not pass it over, it
    // is an error.
    while (!cur.at_end()) {
      if (c.scope == Scope::Default && cur.keyword("ALL")) {
        c.scope = Scope::All;
      } else if (c.scope == Scope::Default && cur.keyword("REST")) {
        c.scope = Scope::Rest;
      } else if (c.scope == Scope::Default && cur.keyword("NEXT")) {
        c.scope = Scope::Next;
        c.count = expr_compile(cur, lits);
      } else if (c.scope == Scope::Default && cur.keyword("RECORD")) {
        c.scope = Scope::Record;
        c.count = expr_compile(cur, lits);
      } else if (!c.has_for && cur.keyword("FOR")) {
        c.has_for = true;
        c.for_cond = expr_compile(cur, lits);
      } else if (!c.has_while && cur.keyword("WHILE")) {
        c.has_while = true;
        c.while_cond = expr_compile(cur, lits);
      } else if (!extra() && !cur.ignore_trailing()) {
        throw CompileError{cur.column(), cur.unexpected()};
      }
    }
  }

  // The scope a command without one gets: WHILE makes it REST; FOR makes a
  // current-record command go over ALL.
  Scope scope(Scope fallback) const {
    if (c.scope != Scope::Default) return c.scope;
    // WHILE is asked before FOR, so with both the loop starts at the current record: DELETE FOR a
    // WHILE b goes over REST, DELETE FOR a over ALL, and DELETE alone takes the current record.
    if (c.has_while) return Scope::Rest;
    if (fallback == Scope::Current && c.has_for) return Scope::All;
    return fallback;
  }

  void rest_head(int end) {
    emit_jump(f, OP_JUMP_IF_EMPTY, end);
    emit(f, OP_EOF);
    // When the file is not at its end, the distance of 2 passes over the jump below. The number is
    // fixed, so nothing may be put between the two.
    emit(f, OP_JUMP_IF_FALSE, 2);
    emit_jump(f, OP_JUMP, end);
  }

  // The loop around body(step), where step is the label that passes to the
  // next record. skip_deleted: deleted records are passed over.
  void run(Scope fallback, bool skip_deleted, const std::function<void(int step)>& body) {
    const Scope s = scope(fallback);
    const int end = pc.new_label(), top = pc.new_label(), step = pc.new_label();
    switch (s) {
      case Scope::All: emit_jump(f, OP_GO_TOP_JUMP_IF_EMPTY, end); break;
      case Scope::Rest: rest_head(end); break;
      case Scope::Next:
        // The count is evaluated once, ahead of TOP, and not again for each record. From there
        // NEXT starts at the current record just as REST does.
        append(f, c.count);
        emit(f, OP_NEXT_N, 0);
        rest_head(end);
        break;
      case Scope::Record:
        append(f, c.count);
        emit(f, OP_GOTO_RECORD);
        break;
      default:
        // The empty-file test goes on either way; it is there for its check
        // that a database is in use, which record 0 alone would pass over.
        emit(f, OP_JUMP_IF_EMPTY, 1);
        // The record number is itself the condition: 0 counts as false and leaves the loop.
        emit(f, OP_RECNO);
        emit_jump(f, OP_JUMP_IF_FALSE, end);
        break;
    }
    pc.bind(top);
    if (c.has_while) {
      append(f, c.while_cond);
      emit_jump(f, OP_JUMP_IF_FALSE, end);
    }
    if (c.has_for) {
      append(f, c.for_cond);
      emit_jump(f, OP_JUMP_IF_FALSE, step);
    }
    // This comes after the WHILE and FOR tests, so a deleted record can still end the loop through
    // WHILE.
    if (skip_deleted) emit_jump(f, OP_CLEAR_CHANGED_JUMP_IF_DELETED, step);
    body(step);
    pc.bind(step);
    // The count is stepped before the move to the next record, so NEXT 3 ends standing on the
    // third record and not on the fourth.
    if (s == Scope::Next) emit_jump(f, OP_SCOPE_STEP, end);
    // The current-record and RECORD scopes have no way back to TOP: the body runs at most once and
    // control falls out at end.
    if (s == Scope::All || s == Scope::Rest || s == Scope::Next) {
      emit_jump(f, OP_SKIP_JUMP_AT_END, end);
      emit_jump(f, OP_JUMP, top);
    }
    pc.bind(end);
  }

  // FIELDS a,b,...: pushes the names, returns how many.
  int field_names() { return field_names_into(f); }
  // At least one name is required, since a name is read before a comma is looked for. Callers put
  // the count into an instruction's operand, which is how that instruction learns how many names
  // were pushed.
  int field_names_into(Fragment& into) {
    int n = 0;
    do {
      emit_name(into, lits, cur, true);
      ++n;
    } while (cur.take(','));
    return n;
  }
};

bool list_like(Loop& l, bool list, int column) {
  Cursor& cur = l.cur;
  Fragment& f = l.f;
  if (cur.keyword("STRUCTURE")) { emit(f, OP_DISPLAY_STRUCTURE); return true; }
  if (cur.keyword("MEMORY")) { emit(f, OP_DISPLAY_MEMORY); return true; }
  if (cur.keyword("STATUS"))
    throw UnsupportedError{{column, std::string(list ? "LIST" : "DISPLAY") + " STATUS needs the interactive system"}};
  if (cur.keyword("FILES")) {
    // The operand tells which texts were pushed: 1 for ON, 2 for LIKE, so both together give 3,
    // with the ON text pushed first. LIKE before ON is not taken.
    uint32_t bits = 0;
    if (cur.keyword("ON")) { emit_arg_text(f, l.lits, text_argument(cur)); bits |= 1; }
    if (cur.keyword("LIKE")) { emit_arg_text(f, l.lits, text_argument(cur)); bits |= 2; }
    emit(f, OP_LIST_FILES, bits);
    return true;
  }
  std::vector<Fragment> values;
  bool off = false;
  l.clauses([&] {
    if (!off && cur.keyword("OFF")) return off = true;
    // Whatever is no clause word starts the value list, and there can be one list only. In LIST
    // name, age FOR age > 30 it ends where no comma follows, and FOR is read as a clause on the
    // next turn.
    if (!values.empty()) return false;
    do values.push_back(expr_compile(cur, l.lits));
    while (cur.take(','));
    return true;
  });
  // The scope is where LIST and DISPLAY part: LIST alone goes over all records, DISPLAY alone
  // takes the current one, and DISPLAY with FOR goes over all again.
  l.run(list ? Scope::All : Scope::Current, false, [&](int) {
    if (off) emit(f, OP_OUT_CHAR, 13);
    else emit(f, OP_RECORD_PREFIX);
    if (values.empty()) {
      emit(f, OP_RECORD_DISPLAY);
      return;
    }
    for (const Fragment& v : values) {
      append(f, v);
      emit(f, OP_DISPLAY_VALUE);
    }
  });
  return true;
}

void replace(Loop& l) {
  Cursor& cur = l.cur;
  // Name and value are kept as fragments because the clauses may come after them in the line,
  // while their code belongs inside the loop, after the tests.
  std::vector<std::pair<Fragment, Fragment>> pairs;
  bool noupdate = false;
  l.clauses([&] {
    if (!noupdate && cur.keyword("NOUPDATE")) return noupdate = true;
    if (!pairs.empty()) return false;
    do {
      Fragment name, value;
      emit_target(name, l.lits, cur);
      if (!cur.keyword("WITH")) throw CompileError{cur.column(), "WITH and a value are expected here"};
      value = expr_compile(cur, l.lits);
      pairs.emplace_back(std::move(name), std::move(value));
    } while (cur.take(','));
    return true;
  });
  if (pairs.empty()) throw CompileError{cur.column(), "REPLACE needs a field WITH a value"};
  l.run(Scope::Current, false, [&](int) {
    // Distance 1 goes on either way: only the changed-field lists are emptied.
    emit(l.f, OP_CLEAR_CHANGED_JUMP_IF_DELETED, 1);
    for (const auto& [name, value] : pairs) {
      append(l.f, name);
      append(l.f, value);
      emit(l.f, OP_REPLACE);
    }
    // The indexes are brought up to date once per record, after its last field, not once per
    // field.
    if (!noupdate) emit(l.f, OP_UPDATE_INDEXES);
  });
}

// The search is a small routine inside the procedure. LOCATE positions the first record and calls
// it at srch, which tests that record. CONTINUE comes in through its stub at cent, which first
// moves one record on and then falls into the same test. A record that fails FOR goes back to
// cent; one that passes, or the end of the scope, returns to whoever called. All of LOCATE's ways
// out meet at after, beyond the routine.
void locate(Loop& l, ProcCompiler& pc) {
  l.clauses([] { return false; });
  if (!l.c.has_for) throw CompileError{l.cur.column(), "LOCATE needs FOR and a condition"};
  Fragment& f = l.f;
  const Scope s = l.scope(Scope::All);
  const int cent = pc.new_label(), after = pc.new_label(), srch = pc.new_label(), nf = pc.new_label();
  // The re-entry point CONTINUE jumps through: nothing else marks exit target 1.
  emit_jump(f, OP_MARK_EXIT_1, cent);
  switch (s) {
    case Scope::All: emit_jump(f, OP_GO_TOP_JUMP_IF_EMPTY, after); break;
    case Scope::Next:
      append(f, l.c.count);
      emit(f, OP_NEXT_N, 1);
      l.rest_head(after);
      break;
    case Scope::Record:
      throw CompileError{l.cur.column(), "LOCATE takes ALL, NEXT n or REST"};
    default: l.rest_head(after); break;
  }
  // A local call: the search returns here, found or not.
  f.push_back({0x80, 0, Fix::Label, srch});
  // The search returns to this jump. Without it control would run on into cent and move off the
  // record just found.
  emit_jump(f, OP_JUMP, after);
  pc.bind(cent);
  // The counted step takes a number and no label, so the place to leave to, nf, is marked just
  // before it.
  if (s == Scope::Next) {
    emit_jump(f, OP_MARK_EXIT_0, nf);
    emit(f, OP_SCOPE_STEP_2, 0);
  }
  // The move stands ahead of srch, so the first search tests the record the head chose and only
  // later ones begin with the next record.
  emit_jump(f, OP_SKIP_JUMP_AT_END, nf);
  pc.bind(srch);
  if (l.c.has_while) {
    append(f, l.c.while_cond);
    emit_jump(f, OP_JUMP_IF_FALSE, nf);
  }
  append(f, l.c.for_cond);
  emit_jump(f, OP_JUMP_IF_FALSE, cent);
  emit(f, OP_RETURN);
  pc.bind(nf);
  emit(f, OP_RETURN);
  pc.bind(after);
}

// An expression of a report form, which must be one expression and nothing more.
Fragment form_expression(const std::string& text, const std::string& form, Literals& lits) {
  Cursor c{text};
  try {
    Fragment f = expr_compile(c, lits);
    if (!c.at_end()) throw CompileError{c.column(), c.unexpected()};
    return f;
  } catch (const CompileError& e) {
    // Column 0 because the position lies in the form's text and not in the program's line. The
    // message carries the form and the expression in its place.
    throw CompileError{0, form + ": in '" + text + "': " + e.message};
  }
}

// A form read at compile time is one of the program's sources: a run by
// source compiles again when it changes.
void note_form_file(Program& prog, const std::string& path) {
  // A form used by several reports is entered once.
  if (std::find(prog.files.begin(), prog.files.end(), path) == prog.files.end()) prog.files.push_back(path);
}

// One form's report: its layout, then a step per record of the scope.
void report_body(Loop& l, const ReportForm& form, const std::string& path, bool to_print, bool plain) {
  // The layout is pushed in a fixed order, and OP_REPORT_LAYOUT's operand tells what varies in it.
  // The column expressions are compiled along the way but held back in values, as they have to run
  // for each record and not among the layout's pushes.
  Fragment& f = l.f;
  Literals& lits = l.lits;
  auto number = [&](int v) { emit_number(f, lits, std::to_string(v)); };
  emit(f, OP_REPORT_BEGIN, (to_print ? 1 : 0) + (plain ? 2 : 0));
  number(form.margin);
  number(form.lines);
  number(form.width);
  // Without a page heading an empty text is still pushed, so that the items after it keep their
  // places. The subtotal heading may be left out, because an option bit tells whether it is there.
  emit_text(f, lits, form.page_heading ? form.title : "");
  if (form.subtotals) emit_text(f, lits, form.subtotal_heading);
  size_t most = 0;
  std::vector<Fragment> values;
  for (const ReportColumn& c : form.columns) {
    number(c.width);
    std::string heading;
    for (const std::string& h : c.heading) heading += h;
    emit_text(f, lits, heading);
    number(static_cast<int>(c.heading.size()));
    number(c.totals ? 1 : 0);
    most = std::max(most, c.heading.size());
    values.push_back(form_expression(c.expression, path, lits));
  }
  number(static_cast<int>(most));
  // The column count stands from bit 7 up, above the five flags: three columns with totals and
  // eject give 384 + 2 + 16 = 402.
  const uint32_t options = 128 * static_cast<uint32_t>(form.columns.size()) + (form.double_spacing ? 1 : 0) +
                           (form.totals ? 2 : 0) + (form.subtotals ? 4 : 0) + (form.summary ? 8 : 0) +
                           (form.eject ? 16 : 0);
  emit(f, OP_REPORT_LAYOUT, options);
  // Without subtotals the key is an empty fragment, and appending it in the loop adds no code.
  const Fragment key = form.subtotals ? form_expression(form.key, path, lits) : Fragment{};
  l.run(Scope::All, false, [&](int) {
    append(f, key);
    for (const Fragment& v : values) append(f, v);
    emit(f, OP_REPORT_RECORD);
  });
  emit(f, OP_REPORT_END);
}

// REPORT FORM of a macro name: each form file of the application in turn,
// its name compared with the expanded, trimmed, upper-cased text, with and
// without its extension; a name of no form prints a message and goes on.
void report_macro(Loop& l, ProcCompiler& pc, const std::string& text, int at, bool to_print, bool plain) {
  Fragment& f = l.f;
  Literals& lits = l.lits;
  auto name_text = [&] {
    emit_macro_text(f, lits, text);
    emit(f, OP_UNARY_OP, 9);  // TRIM
    emit(f, OP_UNARY_OP, 2);  // upper case
  };
  // Equal both ways: = alone is a prefix test while SET EXACT is off.
  auto equal = [&](const std::string& n) {
    name_text();
    emit_text(f, lits, n);
    emit(f, OP_BINARY_OP, 0x1B);
    emit_text(f, lits, n);
    name_text();
    emit(f, OP_BINARY_OP, 0x1B);
    emit(f, OP_BINARY_OP, 0x01);
  };
  const int done = pc.new_label();
  if (pc.prog.options.source_files) {
    // The name is known only when the program runs, so a whole report is compiled in for each form
    // file, behind a test of its name. A malformed form therefore fails this statement even if the
    // run would never name it.
    for (const std::string& n : pc.prog.options.source_files()) {
      const std::string full = upper(n);
      if (!full.ends_with(".FRM")) continue;
      const auto file = (*pc.prog.find)(n);
      if (!file) continue;
      ReportForm form;
      std::string why;
      if (!report_form_read(file->bytes, &form, &why)) throw CompileError{at, file->path + ": " + why};
      note_form_file(pc.prog, file->path);
      const int next = pc.new_label();
      // For MENU.FRM this compares with MENU and then with MENU.FRM. Cutting four characters is in
      // range because the name was just seen to end in .FRM.
      equal(full.substr(0, full.size() - 4));
      equal(full);
      emit(f, OP_BINARY_OP, 0x00);
      emit_jump(f, OP_JUMP_IF_FALSE, next);
      // The clauses stay in the loop object and each run makes labels of its own, so one statement
      // can lay out several loops from them.
      report_body(l, form, file->path, to_print, plain);
      emit_jump(f, OP_JUMP, done);
      pc.bind(next);
    }
  }
  // Reached only when no name matched, since each report jumps to done after it has run.
  emit(f, OP_OUT_CHAR, 13);
  emit_text(f, lits, "*** no form file for REPORT FORM: ");
  name_text();
  emit(f, OP_BINARY_OP, 0x21);
  emit(f, OP_DISPLAY_VALUE);
  pc.bind(done);
}

void report_form(Loop& l, ProcCompiler& pc, int column) {
  Cursor& cur = l.cur;
  if (!cur.keyword("FORM")) throw CompileError{column, "REPORT needs FORM and the name of a form file"};
  // Blanks are passed first so that later messages point at the name itself, even after the
  // clauses have moved the cursor on.
  const int at = (cur.skip_blanks(), cur.column());
  std::string name = text_argument(cur);
  bool to_print = false, plain = false;
  l.clauses([&] {
    if (!to_print && cur.keyword("TO")) {
      if (!cur.keyword("PRINT")) throw CompileError{cur.column(), "PRINT is expected after TO"};
      return to_print = true;
    }
    if (!plain && cur.keyword("PLAIN")) return plain = true;
    return false;
  });
  if (has_macro(name)) {
    report_macro(l, pc, name, at, to_print, plain);
    return;
  }
  if (name.size() > 2 && name[1] == ':' && is_name_start(name[0])) {
    pc.warn(at, "the drive in '" + name + "' is dropped: forms are looked up beside the program");
    name.erase(0, 2);
  }
  if (name.find('.') == std::string::npos) name += ".FRM";
  const auto file = (*pc.prog.find)(name);
  if (!file) {
    if (!pc.prog.options.stub_missing) throw CompileError{at, "there is no form file " + name};
    // The shared stub that prints "File does not exist" stands for the report.
    static const char* const kAsWritten[] = {nullptr};
    // The name has its extension by now, so the list of extensions is empty. The finder has just
    // failed on it, so the call ends in the warning and the shared stub's number.
    const int stub = program_procedure(pc.prog, name, kAsWritten, false, pc, at);
    if (stub >= 0) l.f.push_back({0x80, 0, Fix::Call, stub});
    return;
  }
  ReportForm form;
  std::string why;
  if (!report_form_read(file->bytes, &form, &why)) throw CompileError{at, file->path + ": " + why};
  note_form_file(pc.prog, file->path);
  report_body(l, form, file->path, to_print, plain);
}

}  // namespace

// Called ahead of emit_target, which then reads the same name. Only the four single letters warn;
// a longer name such as TOTAL does not. The statement is compiled all the same.
void warn_logical_constant_target(ProcCompiler& pc, Cursor& cur) {
  const std::string w = upper(cur.word());
  if (w == "T" || w == "F" || w == "Y" || w == "N")
    pc.warn((cur.skip_blanks(), cur.column()), "'" + w + "' is a logical constant: storing to it ends the run in an error");
}

// Gives false, with nothing read from the cursor, when the word is none of these statements, so
// the caller can go on to others. The branches are tried in order and the first match wins; errors
// in a matched statement are thrown.
bool record_statement(ProcCompiler& pc, const std::string& word, Cursor& cur, Fragment& f, int column) {
  auto is = [&](const char* kw) { return keyword_matches(word, kw); };
  Loop l{pc, cur, f, pc.prog.literals, {}};
  if (is("LIST") || is("DISPLAY")) return list_like(l, is("LIST"), column);
  if (is("REPLACE")) { replace(l); return true; }
  if (is("DELETE") || is("RECALL")) {
    const bool del = is("DELETE");
    if (del && cur.keyword("FILE")) {
      emit_arg_text(f, l.lits, text_argument(cur));
      emit(f, OP_DELETE_FILE);
      return true;
    }
    l.clauses([] { return false; });
    l.run(Scope::Current, false, [&](int) { emit(f, del ? OP_DELETE : OP_RECALL); });
    return true;
  }
  if (is("COUNT")) {
    // TO is read before the loop can be laid out, but its name must be pushed after the loop, next
    // to the result. It waits in a fragment of its own until then.
    Fragment target;
    bool to = false;
    l.clauses([&] {
      if (to || !cur.keyword("TO")) return false;
      warn_logical_constant_target(pc, cur);
      emit_target(target, l.lits, cur);
      return to = true;
    });
    l.run(Scope::All, false, [&](int) { emit(f, OP_COUNT_STEP); });
    append(f, target);
    emit(f, OP_COUNT_RESULT, to ? 1 : 0);
    return true;
  }
  if (is("SUM")) {
    std::vector<Fragment> values;
    Fragment targets;
    int ntargets = 0;
    l.clauses([&] {
      if (ntargets == 0 && cur.keyword("TO")) {
        do {
          warn_logical_constant_target(pc, cur);
          emit_target(targets, l.lits, cur);
          ++ntargets;
        } while (cur.take(','));
        return true;
      }
      if (!values.empty()) return false;
      do values.push_back(expr_compile(cur, l.lits));
      while (cur.take(','));
      return true;
    });
    // Counted only after all clauses are read, because TO may stand before or after the values.
    const int n = static_cast<int>(values.size());
    if (n == 0 || n > 5) throw CompileError{column, "SUM takes 1 to 5 values"};
    if (ntargets != 0 && ntargets != n) throw CompileError{column, "SUM needs as many TO names as values"};
    emit(f, OP_SUM_BEGIN);
    l.run(Scope::All, false, [&](int) {
      for (const Fragment& v : values) append(f, v);
      emit(f, OP_SUM_ADD, static_cast<uint32_t>(n));
    });
    append(f, targets);
    // With TO, 8 is added to the count: SUM a,b TO x,y gives 10, and SUM a,b gives 2. As there are
    // at most five values, the count never reaches the 8.
    emit(f, OP_SUM_RESULT, static_cast<uint32_t>(ntargets ? 8 + n : n));
    return true;
  }
  if (is("COPY")) {
    if (cur.keyword("STRUCTURE")) {
      const bool extended = cur.keyword("EXTENDED");
      if (!cur.keyword("TO")) throw CompileError{cur.column(), "TO and a file name are expected here"};
      emit_arg_text(f, l.lits, text_argument(cur));
      if (extended) {
        emit(f, OP_COPY_STRUCTURE_EXTENDED);
        return true;
      }
      int n = 0;
      if (cur.keyword("FIELDS")) n = l.field_names();
      emit(f, OP_COPY_STRUCTURE, static_cast<uint32_t>(n));
      return true;
    }
    // TO may come after the scope or the field list (COPY NEXT 1 FIELDS a,b
    // TO f FOR c); the file name is pushed first all the same.
    Fragment head, names, delimiter;
    bool has_to = false;
    int n = 0, kind = 0;
    l.clauses([&] {
      if (!has_to && cur.keyword("TO")) {
        emit_arg_text(head, l.lits, text_argument(cur));
        return has_to = true;
      }
      if (n == 0 && cur.keyword("FIELDS")) {
        do {
          emit_target(names, l.lits, cur);
          ++n;
        } while (cur.take(','));
        return true;
      }
      // The comparison makes the result a bool. All returns of this lambda must have one type, and
      // the bare assignment would be an int.
      if (kind == 0 && cur.keyword("SDF")) return (kind = 1) != 0;
      // Kinds 2 and 3 both push a delimiter, the quote mark when WITH is absent. Kinds 0 and 1
      // push none, and the kind in OP_COPY_BEGIN's operand shows which case it is.
      if (kind == 0 && cur.keyword("DELIMITED")) {
        kind = 2;
        if (cur.keyword("WITH")) {
          kind = 3;
          // A comma is a delimiter of its own, not a separator.
          if (cur.take(',')) emit_text(delimiter, l.lits, ",");
          else emit_arg_text(delimiter, l.lits, text_argument(cur));
        } else {
          emit_text(delimiter, l.lits, "\"");
        }
        return true;
      }
      return false;
    });
    if (!has_to) throw CompileError{cur.column(), "TO and a file name are expected here"};
    append(f, head);
    append(f, names);
    append(f, delimiter);
    // COPY TO f FIELDS a,b DELIMITED pushes f, a, b and the quote mark, and its operand is 2 + 64
    // * 2 = 130.
    emit(f, OP_COPY_BEGIN, static_cast<uint32_t>(n + 64 * kind));
    l.run(Scope::All, true, [&](int) { emit(f, OP_COPY_RECORD); });
    // run binds its end label right before this, so the close is reached from an empty file and a
    // false WHILE as well as from the last record.
    emit(f, OP_SCRATCH_CLOSE, 0);
    return true;
  }
  if (is("LOCATE")) { locate(l, pc); return true; }
  if (is("REPORT")) { report_form(l, pc, column); return true; }
  if (is("CONTINUE")) {
    if (pc.prog.continue_stub < 0) {
      Procedure stub;
      // The stub is not entered in proc_by_key, so no file name in a program can lead to it. One
      // stub serves every CONTINUE.
      stub.key = "";
      stub.name = "(CONTINUE)";
      stub.stub = true;
      // Enters the last LOCATE's search; its RETURN comes back after the CONTINUE.
      stub.code = {{OP_JUMP_TO_EXIT, 1}, {OP_RETURN, 0}};
      pc.prog.procs.push_back(std::move(stub));
      pc.prog.continue_stub = static_cast<int>(pc.prog.procs.size()) - 1;
    }
    // The number may change: compile_program rewrites these calls when it moves the stub to the
    // last slot.
    f.push_back({0x80, 0, Fix::Call, pc.prog.continue_stub});
    return true;
  }
  if (is("APPEND")) {
    if (cur.keyword("BLANK")) { emit(f, OP_APPEND_BLANK); return true; }
    if (!cur.keyword("FROM"))
      throw UnsupportedError{{column, "APPEND needs the full-screen editor; use APPEND BLANK and @ ... GET with READ"}};
    emit_arg_text(f, l.lits, text_argument(cur));
    int kind = 0;
    l.clauses([&] {
      if (kind == 0 && cur.keyword("SDF")) return (kind = 1) != 0;
      if (kind == 0 && cur.keyword("DELIMITED")) {
        kind = 2;
        // The delimiter is read past and not kept; the kind is 2 with or without it.
        if (cur.keyword("WITH") && !cur.take(',')) text_argument(cur);
        return true;
      }
      return false;
    });
    // The shared clause reader takes any scope and WHILE, so they have to be turned down here
    // afterwards.
    if (l.c.scope != Scope::Default || l.c.has_while) throw CompileError{column, "APPEND FROM takes FOR only"};
    emit(f, OP_APPEND_FROM_BEGIN, static_cast<uint32_t>(kind));
    const int top = pc.new_label(), end = pc.new_label(), next = pc.new_label();
    pc.bind(top);
    // The end is tested ahead of each record, so an empty source stores nothing and goes straight
    // to the closing instruction.
    emit_jump(f, OP_JUMP_IF_SCRATCH_END, end);
    if (l.c.has_for) {
      append(f, l.c.for_cond);
      emit_jump(f, OP_JUMP_IF_FALSE, next);
    }
    emit(f, OP_APPEND_FROM_STORE);
    pc.bind(next);
    emit(f, OP_SCRATCH_STEP, 0);
    emit_jump(f, OP_JUMP, top);
    pc.bind(end);
    emit(f, OP_APPEND_FROM_END);
    return true;
  }
  if (is("TOTAL")) {
    // TOTAL passes over the whole file: its begin goes to the top itself.
    if (!cur.keyword("ON")) throw CompileError{cur.column(), "TOTAL needs ON and a key"};
    std::string key;
    {
      // The key runs to the first TO that stands as a word between blanks.
      const std::string up = upper(cur.text);
      size_t to = cur.pos;
      // In TOTAL ON TOWN TO T2 the TO inside TOWN is passed over because no blank follows it; the
      // next one stands between blanks, so the key is TOWN. The key is kept as text and not
      // compiled.
      for (; (to = up.find("TO", to)) != std::string::npos; ++to)
        if (to > cur.pos && is_blank(up[to - 1]) && to + 2 < up.size() && is_blank(up[to + 2])) break;
      if (to == std::string::npos) throw CompileError{cur.column(), "TO and a file name are expected"};
      key = std::string(cur.text.substr(cur.pos, to - cur.pos));
      while (!key.empty() && is_blank(key.front())) key.erase(0, 1);
      while (!key.empty() && is_blank(key.back())) key.pop_back();
      // Past TO and the blank that the search found after it.
      cur.pos = to + 3;
    }
    Fragment head;
    emit_arg_text(head, l.lits, text_argument(cur));
    emit_arg_text(head, l.lits, key);
    int n = 0;
    l.clauses([&] {
      if (n || !cur.keyword("FIELDS")) return false;
      n = l.field_names_into(head);
      return true;
    });
    // FOR and WHILE are allowed and tested in the loop below; only a scope is turned down.
    if (l.c.scope != Scope::Default) throw CompileError{column, "TOTAL takes no scope: it passes over the whole file"};
    append(f, head);
    emit(f, OP_TOTAL_BEGIN, static_cast<uint32_t>(n));
    const int end = pc.new_label(), top = pc.new_label(), step = pc.new_label();
    emit_jump(f, OP_JUMP_IF_EMPTY, end);
    pc.bind(top);
    if (l.c.has_while) {
      append(f, l.c.while_cond);
      emit_jump(f, OP_JUMP_IF_FALSE, end);
    }
    if (l.c.has_for) {
      append(f, l.c.for_cond);
      emit_jump(f, OP_JUMP_IF_FALSE, step);
    }
    emit_jump(f, OP_CLEAR_CHANGED_JUMP_IF_DELETED, step);
    emit(f, OP_TOTAL_RECORD);
    pc.bind(step);
    emit_jump(f, OP_SKIP_JUMP_AT_END, end);
    emit_jump(f, OP_JUMP, top);
    // An empty file, a false WHILE and the last record all come here, so the close is never passed
    // over.
    pc.bind(end);
    emit(f, OP_SCRATCH_CLOSE, 2);
    return true;
  }
  if (is("UPDATE")) {
    if (!cur.keyword("FROM")) throw CompileError{cur.column(), "UPDATE needs FROM and a file name"};
    emit_arg_text(f, l.lits, text_argument(cur));
    if (!cur.keyword("ON")) throw CompileError{cur.column(), "UPDATE needs ON and a key"};
    emit_arg_text(f, l.lits, text_argument(cur));
    int adds = 0, pairs = 0;
    bool random = false;
    Fragment add_names, pair_names;
    while (!cur.at_end()) {
      if (!adds && cur.keyword("ADD")) {
        adds = l.field_names_into(add_names);
      } else if (!pairs && cur.keyword("REPLACE")) {
        do {
          Fragment current;
          // The start of the name is kept so that, without WITH, a second cursor can read the same
          // name again and each pair still has two names.
          const size_t start = cur.pos;
          emit_target(current, l.lits, cur);
          append(pair_names, current);
          if (cur.keyword("WITH")) {
            emit_target(pair_names, l.lits, cur);
          } else {
            // REPLACE a names the field of the same name in both files.
            Cursor again{cur.text, start};
            emit_target(pair_names, l.lits, again);
          }
          ++pairs;
        } while (cur.take(','));
      } else if (!random && cur.keyword("RANDOM")) {
        random = true;
      } else if (!cur.ignore_trailing()) {
        throw CompileError{cur.column(), cur.unexpected()};
      }
    }
    if (adds > 63 || pairs > 63) throw CompileError{column, "UPDATE takes at most 63 names of each kind"};
    append(f, add_names);
    append(f, pair_names);
    // Two REPLACE pairs, one ADD name and RANDOM give 2 + 64 + 4096 = 4162. With at most 63 of
    // each the two counts reach 4095, so they never touch the 4096.
    emit(f, OP_UPDATE, static_cast<uint32_t>(pairs + 64 * adds + (random ? 4096 : 0)));
    return true;
  }
  if (is("JOIN")) {
    if (!cur.keyword("TO")) throw CompileError{cur.column(), "JOIN needs TO and a file name"};
    emit_arg_text(f, l.lits, text_argument(cur));
    int n = 0;
    // The condition waits in a fragment, because it runs inside the loop, while the FIELDS names
    // go straight into the code ahead of OP_JOIN_BEGIN.
    Fragment cond;
    bool has_for = false;
    while (!cur.at_end()) {
      if (!has_for && cur.keyword("FOR")) {
        cond = expr_compile(cur, l.lits);
        has_for = true;
      } else if (!n && cur.keyword("FIELDS")) {
        n = l.field_names_into(f);
      } else if (!cur.ignore_trailing()) {
        throw CompileError{cur.column(), cur.unexpected()};
      }
    }
    if (!has_for) throw CompileError{column, "JOIN needs FOR and a condition"};
    emit(f, OP_JOIN_BEGIN, static_cast<uint32_t>(n));
    // Every pair of records: the secondary area inside, rewound for each
    // primary record; the steps pass over the back jump at each end.
    const int fin = pc.new_label(), loop = pc.new_label(), next = pc.new_label();
    emit_jump(f, OP_JUMP_IF_EMPTY, fin);
    // Both areas are tested for records up front, because the loop evaluates the condition before
    // its first step.
    emit_jump(f, OP_JUMP_IF_OTHER_EMPTY, fin);
    pc.bind(loop);
    append(f, cond);
    emit_jump(f, OP_JUMP_IF_FALSE, next);
    emit(f, OP_JOIN_RECORD);
    pc.bind(next);
    // While the secondary area has records left, the jump below goes back to loop. At its end that
    // jump is passed over, the area is rewound and the primary one steps. Two primary and three
    // secondary records give six tests of the condition.
    emit(f, OP_SCRATCH_STEP, 2);
    emit_jump(f, OP_JUMP, loop);
    emit(f, OP_GO_TOP_SECONDARY);
    emit(f, OP_SCRATCH_STEP, 1);
    emit_jump(f, OP_JUMP, loop);
    pc.bind(fin);
    emit(f, OP_SCRATCH_CLOSE, 1);
    return true;
  }
  if (is("INSERT")) {
    // BEFORE and BLANK in either order: INSERT BEFORE BLANK is the usual one.
    bool before = cur.keyword("BEFORE");
    if (!cur.keyword("BLANK")) throw UnsupportedError{{column, "INSERT needs the full-screen editor; use INSERT BLANK"}};
    // Asked again only when BEFORE did not stand ahead of BLANK.
    if (!before) before = cur.keyword("BEFORE");
    emit(f, OP_INSERT, before ? 1 : 0);
    return true;
  }
  return false;
}

}  // namespace zev::compiler
