// The commands of a command file to code: control flow, variables, the
// console and screen, and the one-line database commands. Record loops live
// in record_statements.cpp.
#include <algorithm>
#include <cstring>

#include "compiler/command_macros.h"
#include "compiler/expression.h"
#include "compiler/program_state.h"
#include "compiler/record_statements.h"

namespace zev::compiler {

namespace {

// The ON/OFF settings a program may change, by flag number.
const struct { const char* name; int flag; } kFlags[] = {
    {"BELL", 0},     {"INTENSITY", 1}, {"COLON", 2},     {"CONSOLE", 4},    {"ESCAPE", 5},
    {"EJECT", 6},    {"TALK", 7},      {"CONFIRM", 8},   {"PRINT", 10},     {"ALTERNATE", 11},
    {"DELETED", 12}, {"EXACT", 13},    {"LINKAGE", 14},  {"RAW", 15}};
// Settings of the interactive system that a compiled program cannot change.
const char* const kIgnoredSettings[] = {"ECHO", "STEP", "DEBUG", "CARRY", "SCREEN"};
// Commands that need the interactive full-screen editor or the dot prompt.
const char* const kInteractive[] = {"EDIT", "BROWSE", "CHANGE", "MODIFY", "HELP"};

}  // namespace

// Counts as an error when options.werror is set, since add takes the severity as its first
// argument. The line number and the quoted source text come from the current line, so line must be
// set before this is called.
void ProcCompiler::warn(int column, const std::string& message) {
  prog.diags.add(prog.options.werror, file, line->line, column, message, line->physical);
}
// Records the fault and returns; it throws nothing, so the caller decides whether to go on with
// the statement.
void ProcCompiler::error(int column, const std::string& message) {
  prog.diags.add(true, file, line->line, column, message, line->physical);
}

// Constant text, or macro-aware text when it holds &name.
void emit_arg_text(Fragment& f, Literals& lits, std::string_view text) {
  if (has_macro(text)) emit_macro_text(f, lits, text);
  else emit_text(f, lits, text);
}

// A text argument: a quoted string's contents, else a file-name token.
std::string text_argument(Cursor& cur) {
  // The search below starts at cur.pos + 1, so after this peek the cursor has to stand on the
  // opening quote itself.
  const char q = cur.peek();
  if (q == '"' || q == '\'' || q == '[') {
    const char close = q == '[' ? ']' : q;
    // The first closing mark ends the string and there is no escape for it, so a text holding an
    // apostrophe has to be written in double quotes or brackets, as in [it's].
    const size_t e = cur.text.find(close, cur.pos + 1);
    if (e == std::string_view::npos) throw CompileError{cur.column(), "this string has no closing " + std::string(1, close)};
    // For "AB" with the quote at position 0, e is 3: the contents are the 2 characters from
    // position 1, and the cursor goes to 4, past the closing quote.
    std::string s(cur.text.substr(cur.pos + 1, e - cur.pos - 1));
    cur.pos = e + 1;
    return s;
  }
  // An unquoted argument is taken as typed and not evaluated as an expression. Empty text is an
  // error here, whereas a quoted empty string is accepted above.
  std::string t = cur.file_token();
  if (t.empty()) throw CompileError{cur.column(), "a name or text is expected here"};
  return t;
}

// A variable or field name as a store target: upper-cased, M. dropped; a
// name with a macro in it is built at run time.
void emit_target(Fragment& f, Literals& lits, Cursor& cur) { emit_name(f, lits, cur, false); }

// Pushes a name as text for the run-time to look up. With area_prefix a P. or S. prefix is let
// through and stays in the text; without it such a name is refused. M. is dropped in both cases.
void emit_name(Fragment& f, Literals& lits, Cursor& cur, bool area_prefix) {
  cur.skip_blanks();
  const int column = cur.column();
  size_t e = cur.pos;
  while (e < cur.text.size() && (is_name_char(cur.text[e]) || cur.text[e] == '&' || cur.text[e] == '.')) ++e;
  std::string word(cur.text.substr(cur.pos, e - cur.pos));
  if (word.empty() || !(is_name_start(word[0]) || word[0] == '&')) throw CompileError{column, "a variable name is expected here"};
  cur.pos = e;
  // The checks and the upper-casing below see the finished name, which a macro word does not have
  // until run time, so it leaves here as typed.
  if (has_macro(word)) {
    emit_macro_text(f, lits, word);
    return;
  }
  std::string name = upper(word);
  if (name.size() > 2 && name[1] == '.') {
    if ((name[0] == 'P' || name[0] == 'S') && !area_prefix)
      throw CompileError{column, "a work-area field cannot be a store target here"};
    // M.TOTAL becomes TOTAL. The length test above keeps a bare "M." from being cut down to an
    // empty name.
    if (name[0] == 'M') name.erase(0, 2);
  }
  // Without area_prefix the search covers the whole name, so a dot left at this point, as in A.B,
  // is an error.
  if (name.find('.', area_prefix ? 2 : 0) != std::string::npos || name.empty()) throw CompileError{column, "'" + word + "' is not a name"};
  emit_text(f, lits, name);
}

// A GET names its variable with the prefix as written: M. edits the memory
// variable even where a field has that name, P. and S. the field of that
// work area; the READ store-back reads the prefix.
static void emit_get_name(Fragment& f, Literals& lits, Cursor& cur) {
  cur.skip_blanks();
  const int column = cur.column();
  size_t e = cur.pos;
  while (e < cur.text.size() && (is_name_char(cur.text[e]) || cur.text[e] == '&' || cur.text[e] == '.')) ++e;
  const std::string word(cur.text.substr(cur.pos, e - cur.pos));
  if (word.empty() || !(is_name_start(word[0]) || word[0] == '&')) throw CompileError{column, "a variable name is expected here"};
  cur.pos = e;
  if (has_macro(word)) {
    emit_macro_text(f, lits, word);
    return;
  }
  const std::string name = upper(word);
  // Decides where the search for a stray dot begins. M.QTY is prefixed, so the search starts after
  // the prefix and finds none; A.QTY is not, so the dot at position 1 is found and the name
  // refused.
  const bool prefixed = name.size() > 2 && name[1] == '.' && (name[0] == 'M' || name[0] == 'P' || name[0] == 'S');
  if (name.find('.', prefixed ? 2 : 0) != std::string::npos) throw CompileError{column, "'" + word + "' is not a name"};
  emit_text(f, lits, name);
}

// Fails on text left after a complete statement, unless the cursor agrees to pass over it.
// Statements call this before their final opcode in most places, so that leftover text is reported
// instead of being lost.
static void expect_end(Cursor& cur) {
  if (!cur.at_end() && !cur.ignore_trailing()) throw CompileError{cur.column(), cur.unexpected()};
}

// Consumes the keyword when it is there; otherwise the error points at the place where it should
// have stood.
static void expect_keyword(Cursor& cur, const char* kw) {
  if (!cur.keyword(kw)) throw CompileError{cur.column(), std::string(kw) + " is expected here"};
}

// Ends the procedure. Blocks still open are closed from the innermost outwards, and their pending
// labels are bound here so that jumps already emitted to them get a target: the final OP_RETURN.
void ProcCompiler::finish() {
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
    const char* what = it->kind == BlockKind::If ? "IF" : it->kind == BlockKind::While ? "DO WHILE" : "DO CASE";
    // Added directly and not through warn, because the message belongs to the line that opened the
    // block and not to the current one.
    prog.diags.add(prog.options.werror, file, it->line, 0,
                   std::string(what) + " opened on line " + std::to_string(it->line) + " is closed at the end of the file",
                   "");
    // No back jump for a DO WHILE without ENDDO: only ENDDO goes back to the
    // test, so the end of the file after one pass returns, as it does when
    // such a file is run line by line (LOOP still goes back).
    if (it->next_label >= 0) bind(it->next_label);
    bind(it->end_label);
  }
  blocks.clear();
  emit(code(), OP_RETURN);
}

namespace {

// Works on one statement: plain_statement makes a new one per call. What has to outlast the
// statement, the open blocks and skip_to_case, is kept in the ProcCompiler. The methods push
// operands first and then an opcode whose operand tells how many, or which, were pushed.
struct Stmt {
  ProcCompiler& pc;
  Cursor& cur;
  Fragment& f;
  Literals& lits;

  // Returns the code instead of appending it, so that a caller such as store can place it after
  // code emitted later.
  Fragment expr() { return expr_compile(cur, lits); }
  void push_expr() { append(f, expr()); }

  // Steps over IF and CASE blocks, so a LOOP inside an IF still finds its DO WHILE. The pointer
  // goes into pc.blocks and is good until a block is pushed or popped. Null means no loop is open.
  Block* innermost_loop() {
    for (auto it = pc.blocks.rbegin(); it != pc.blocks.rend(); ++it)
      if (it->kind == BlockKind::While) return &*it;
    return nullptr;
  }

  // Checks without popping: the caller takes the block off once this has returned. On a mismatch
  // the open block stays on the stack, so its own END can still close it.
  void close_block(BlockKind kind, const char* name, int column) {
    if (pc.blocks.empty()) throw CompileError{column, std::string(name) + " has no open block to close"};
    Block& b = pc.blocks.back();
    if (b.kind != kind) {
      const char* open = b.kind == BlockKind::If ? "IF" : b.kind == BlockKind::While ? "DO WHILE" : "DO CASE";
      throw CompileError{column, std::string(name) + " cannot close the " + open + " opened on line " + std::to_string(b.line)};
    }
  }

  // The block opens even when its condition is wrong, so that its END
  // still matches and one fault gives one message.
  void opened(Block b, void (Stmt::*condition)()) {
    try {
      (this->*condition)();
    } catch (const CompileError&) {
      pc.blocks.push_back(b);
      throw;
    }
    pc.blocks.push_back(b);
  }
  void condition() {
    push_expr();
    expect_end(cur);
  }
  // IF a, x, ELSE, y, ENDIF becomes: a, jump if false to next, x, jump to end, next: y, end. The
  // labels next_label and end_label are separate because ELSE binds the first and ENDIF the
  // second; without an ELSE, ENDIF binds both.
  void if_() {
    Block b{BlockKind::If, pc.line->line, pc.new_label()};
    b.next_label = pc.new_label();
    opened(b, &Stmt::condition);
    emit_jump(f, OP_JUMP_IF_FALSE, b.next_label);
  }
  void else_(int column) {
    if (pc.blocks.empty() || pc.blocks.back().kind != BlockKind::If || pc.blocks.back().has_else)
      throw CompileError{column, "ELSE without its IF"};
    Block& b = pc.blocks.back();
    // The jump has to come before the bind. It ends the true branch, while a false condition lands
    // just behind it, on the first statement of the ELSE part.
    emit_jump(f, OP_JUMP, b.end_label);
    pc.bind(b.next_label);
    // With -1 ENDIF and finish know that this label is already bound and leave it alone.
    b.next_label = -1;
    b.has_else = true;
  }
  void endif(int column) {
    close_block(BlockKind::If, "ENDIF", column);
    // A copy, because pop_back destroys the element and its labels are still needed.
    Block b = pc.blocks.back();
    pc.blocks.pop_back();
    if (b.next_label >= 0) pc.bind(b.next_label);
    pc.bind(b.end_label);
  }
  // The top label is bound before the condition is compiled, so ENDDO and LOOP, which jump to it,
  // have the condition evaluated again before the next pass. A false condition goes to end_label,
  // the same place as EXIT.
  void do_while() {
    Block b{BlockKind::While, pc.line->line, pc.new_label()};
    b.top_label = pc.new_label();
    pc.bind(b.top_label);
    opened(b, &Stmt::condition);
    emit_jump(f, OP_JUMP_IF_FALSE, b.end_label);
  }
  void enddo(int column) {
    close_block(BlockKind::While, "ENDDO", column);
    Block b = pc.blocks.back();
    pc.blocks.pop_back();
    // The jump back comes before the end label, so leaving the loop lands behind it and does not
    // start another pass.
    emit_jump(f, OP_JUMP, b.top_label);
    pc.bind(b.end_label);
  }
  void do_case() {
    expect_end(cur);
    pc.blocks.push_back(Block{BlockKind::Case, pc.line->line, pc.new_label()});
    // There is no selector value to compile. From here plain_statement drops statements until a
    // CASE, OTHERWISE or ENDCASE turns the flag off.
    pc.skip_to_case = true;
  }
  // CASE a, x, CASE b, y, OTHERWISE, z becomes: a, jump if false to L1, x, jump to end, L1: b,
  // jump if false to L2, y, jump to end, L2: z, end. So the first true case wins and the later
  // conditions are not evaluated.
  void case_(int column, bool otherwise) {
    if (pc.blocks.empty() || pc.blocks.back().kind != BlockKind::Case)
      throw CompileError{column, std::string(otherwise ? "OTHERWISE" : "CASE") + " outside DO CASE"};
    Block& b = pc.blocks.back();
    if (b.has_else) throw CompileError{column, "nothing may follow OTHERWISE but ENDCASE"};
    // Closes the branch of the previous CASE. The first CASE has no branch before it and needs no
    // jump.
    if (b.seen_case) emit_jump(f, OP_JUMP, b.end_label);
    if (b.next_label >= 0) pc.bind(b.next_label);
    b.seen_case = true;
    pc.skip_to_case = false;
    if (otherwise) {
      // OTHERWISE has no test that could fail, so it leaves no label for ENDCASE to bind. has_else
      // then makes a later CASE or a second OTHERWISE an error.
      b.next_label = -1;
      b.has_else = true;
      return;
    }
    append(f, expr());
    expect_end(cur);
    b.next_label = pc.new_label();
    emit_jump(f, OP_JUMP_IF_FALSE, b.next_label);
  }
  void endcase(int column) {
    close_block(BlockKind::Case, "ENDCASE", column);
    Block b = pc.blocks.back();
    pc.blocks.pop_back();
    // Needed for a DO CASE without any CASE: the flag would still be set and the statements after
    // ENDCASE would be dropped.
    pc.skip_to_case = false;
    if (b.next_label >= 0) pc.bind(b.next_label);
    pc.bind(b.end_label);
  }

  // A variable a value is stored to; T, F, Y and N are the logical
  // constants, which the run refuses as names to store to.
  void store_target() {
    // word looks at the name without consuming it, so emit_target still reads the whole of it. The
    // check gives a warning and the store is compiled all the same.
    const std::string w = upper(cur.word());
    if (w == "T" || w == "F" || w == "Y" || w == "N")
      pc.warn((cur.skip_blanks(), cur.column()), "'" + w + "' is a logical constant: storing to it ends the run in an error");
    emit_target(f, lits, cur);
  }

  // The value is written first but pushed last. STORE 5 TO A,B gives the text A, the text B, the
  // value 5 and OP_STORE 2, so the run finds the value on top with the two names beneath it.
  void store() {
    Fragment value = expr();
    expect_keyword(cur, "TO");
    int n = 0;
    do {
      store_target();
      ++n;
    } while (cur.take(','));
    expect_end(cur);
    append(f, value);
    emit(f, OP_STORE, static_cast<uint32_t>(n));
  }

  void print(bool newline) {
    if (newline) emit(f, OP_OUT_CHAR, 13);
    if (cur.at_end()) return;
    do {
      push_expr();
      emit(f, OP_DISPLAY_VALUE);
    } while (cur.take(','));
    expect_end(cur);
  }

  // Handles an optional clause: without the keyword it pushes nothing and leaves the bit clear, so
  // the bits agree with the operands on the stack.
  void picture(const char* kw, int bit, int& bits) {
    if (!cur.keyword(kw)) return;
    emit_arg_text(f, lits, text_argument(cur));
    bits |= bit;
  }

  void at() {
    append(f, expr_coordinate(cur, lits, true));
    if (!cur.take(',')) throw CompileError{cur.column(), "',' and a column are expected here"};
    append(f, expr_coordinate(cur, lits, false));
    // The column is taken before the keyword is consumed, so the message points at CLEAR and not
    // behind it.
    if (const int at = (cur.skip_blanks(), cur.column()); cur.keyword("CLEAR"))
      throw CompileError{at, "@ ... CLEAR is not a command of this language: @ r,c alone blanks the line from r,c"};
    // The bits tell the run which operands follow the two coordinates: 8 a SAY value, 4 its
    // picture, 2 a GET name, 1 the GET picture. @ 5,10 SAY "Qty" GET QTY PICTURE "999" gives 8 + 2
    // + 1 = 11, and @ 5,10 alone gives 0.
    int bits = 0;
    if (cur.keyword("SAY")) {
      push_expr();
      bits |= 8;
      // A PICTURE straight after the SAY value belongs to the SAY; the one for the GET has to
      // follow the variable name.
      if (cur.keyword("USING") || cur.keyword("PICTURE")) {
        emit_arg_text(f, lits, text_argument(cur));
        bits |= 4;
      }
    }
    if (cur.keyword("GET")) {
      emit_get_name(f, lits, cur);
      bits |= 2;
      picture("PICTURE", 1, bits);
    }
    expect_end(cur);
    emit(f, OP_AT_SAY_GET, static_cast<uint32_t>(bits));
  }

  void read() {
    const bool noupdate = cur.keyword("NOUPDATE");
    expect_end(cur);
    // Written-out jump offsets count instructions from the jump itself, so 1 is the next
    // instruction and READ runs whether or not the jump is taken.
    emit(f, OP_CLEAR_CHANGED_JUMP_IF_DELETED, 1);
    emit(f, OP_READ, 0);
    if (noupdate) return;
    // The indexes follow the edited record as they follow REPLACE, whenever
    // there is a current record: also at the end of the file, where APPEND
    // BLANK leaves the new record a data-entry screen fills in. Without a
    // record there is nothing to index (and the update would report it).
    emit(f, OP_RECNO);
    // An offset of 2 lands just behind OP_UPDATE_INDEXES. An instruction added between the two
    // would need a larger offset.
    emit(f, OP_JUMP_IF_FALSE, 2);
    emit(f, OP_UPDATE_INDEXES);
  }

  // Shared by ACCEPT and INPUT. A statement that does not begin with TO has a prompt expression,
  // pushed below the variable name; the operand 1 or 0 tells the run whether it is there.
  void line_input(uint8_t op) {
    bool prompt = false;
    if (!cur.keyword("TO")) {
      push_expr();
      prompt = true;
      expect_keyword(cur, "TO");
    }
    store_target();
    expect_end(cur);
    emit(f, op, prompt ? 1 : 0);
  }

  void wait() {
    if (cur.keyword("TO")) {
      store_target();
      expect_end(cur);
      emit(f, OP_WAIT, 1);
      return;
    }
    expect_end(cur);
    emit(f, OP_WAIT, 0);
  }

  // Tries the ON/OFF flags first, then the ignored settings, then those that take TO. Since a
  // shortened word may match more than one name, the order of these groups is part of the meaning.
  void set(int column) {
    const std::string_view what = cur.word();
    if (what.empty()) throw CompileError{cur.column(), "SET needs the name of a setting"};
    for (const auto& flag : kFlags) {
      if (!keyword_matches(what, flag.name)) continue;
      // Kept for the COLO case below, which has to read the setting's name a second time.
      const size_t word_at = cur.pos;
      cur.name();
      if (cur.keyword("ON")) {
        expect_end(cur);
        emit(f, OP_SET_ON, static_cast<uint32_t>(flag.flag));
        return;
      }
      if (cur.keyword("OFF")) {
        expect_end(cur);
        emit(f, OP_SET_OFF, static_cast<uint32_t>(flag.flag));
        return;
      }
      // ALTERNATE takes a file as well as ON and OFF: TO with a name sets the file, TO alone
      // closes it. PRINT comes in here for a clearer message and ends in an error either way.
      if (flag.flag == 11 || flag.flag == 10) {
        expect_keyword(cur, "TO");
        if (flag.flag == 10) throw CompileError{cur.column(), "SET PRINT takes ON or OFF"};
        if (cur.at_end()) {
          emit(f, OP_CLOSE_ALTERNATE);
          return;
        }
        emit_arg_text(f, lits, text_argument(cur));
        expect_end(cur);
        emit(f, OP_SET_TO, 0);
        return;
      }
      // SET COLO is COLON before ON or OFF, and COLOR before TO.
      if (keyword_matches(what, "COLOR")) {
        // SET COLO TO 7 matches COLON first and has its name consumed. Going back to the name lets
        // set_to("COLOR") below read it again and find the TO.
        cur.pos = word_at;
        break;
      }
      throw CompileError{cur.column(), std::string("SET ") + flag.name + " takes ON or OFF"};
    }
    for (const char* ignored : kIgnoredSettings) {
      if (!keyword_matches(what, ignored)) continue;
      pc.warn(column, std::string("SET ") + ignored + " has no effect in a compiled program");
      // Takes the rest of the line, so whatever argument the setting was given passes without a
      // check.
      cur.rest();
      return;
    }
    // On a different name it returns false with nothing consumed, so the next setting can be
    // tried. On a match it consumes the name and TO, and a missing TO is an error at once.
    auto set_to = [&](const char* kw) {
      if (!keyword_matches(what, kw)) return false;
      cur.name();
      expect_keyword(cur, "TO");
      return true;
    };
    if (set_to("DATE")) {
      // The operand of OP_SET_TO picks the setting: 0 is the alternate file, 1 a date, 2 a
      // heading. 3 and 4 are the heading and the date without a text, and nothing is pushed for
      // them.
      if (cur.at_end()) { emit(f, OP_SET_TO, 4); return; }
      // The date is the rest of the line as typed, with macros, and not a quoted argument or an
      // expression.
      emit_arg_text(f, lits, cur.rest());
      emit(f, OP_SET_TO, 1);
      return;
    }
    if (set_to("HEADING")) {
      if (cur.at_end()) { emit(f, OP_SET_TO, 3); return; }
      emit_arg_text(f, lits, cur.rest());
      emit(f, OP_SET_TO, 2);
      return;
    }
    if (set_to("DEFAULT")) {
      emit_arg_text(f, lits, text_argument(cur));
      expect_end(cur);
      emit(f, OP_SET_DEFAULT_TO);
      return;
    }
    if (set_to("MARGIN")) {
      push_expr();
      expect_end(cur);
      emit(f, OP_SET_MARGIN_TO);
      return;
    }
    if (set_to("CALL")) {
      push_expr();
      expect_end(cur);
      emit(f, OP_SET_CALL_TO);
      return;
    }
    if (set_to("COLOR")) {
      // SET COLOR TO alone leaves both attributes as they are.
      if (cur.at_end()) { emit(f, OP_SET_COLOR, 0); return; }
      push_expr();
      int n = 1;
      if (cur.take(',')) {
        push_expr();
        n = 2;
      }
      expect_end(cur);
      emit(f, OP_SET_COLOR, static_cast<uint32_t>(n));
      return;
    }
    if (set_to("INDEX")) {
      // SET INDEX TO without names is valid and emits a count of 0.
      int n = 0;
      if (!cur.at_end()) {
        do {
          emit_arg_text(f, lits, text_argument(cur));
          ++n;
        } while (cur.take(','));
      }
      expect_end(cur);
      if (n > 7) throw CompileError{column, "at most 7 index files"};
      emit(f, OP_SET_INDEX_TO, static_cast<uint32_t>(n));
      return;
    }
    if (set_to("FORMAT")) {
      const int at = (cur.skip_blanks(), cur.column());
      const std::string target = text_argument(cur);
      expect_end(cur);
      // SCREEN and PRINT, also when shortened, are taken as settings before a file of that name is
      // looked for.
      if (keyword_matches(target, "SCREEN")) { emit(f, OP_SET_FORMAT_SCREEN); return; }
      if (keyword_matches(target, "PRINT")) { emit(f, OP_SET_FORMAT_PRINT); return; }
      if (has_macro(target)) {
        file_macro(target, at, true);
        return;
      }
      static const char* const kExt[] = {".FMT", nullptr};
      const int proc = program_procedure(pc.prog, target, kExt, true, pc, at);
      // A negative result means there is no procedure to refer to, and no code is emitted.
      // Otherwise the instruction carries the procedure's index with its Fix kind, and its operand
      // is left at 0.
      if (proc >= 0) f.push_back({0x82, 0, Fix::Format, proc});
      return;
    }
    throw CompileError{column, "SET " + std::string(what) + " is not a setting"};
  }

  // WHILE and CASE are tested before the file name, so DO CASE opens a block even when a command
  // file is called CASE.
  void do_(int column) {
    if (cur.keyword("WHILE")) { do_while(); return; }
    if (cur.keyword("CASE")) { do_case(); return; }
    const int at = (cur.skip_blanks(), cur.column());
    const std::string target = cur.file_token();
    if (target.empty()) throw CompileError{at, "DO needs a file name, WHILE or CASE"};
    expect_end(cur);
    if (has_macro(target)) {
      file_macro(target, at, false);
      return;
    }
    static const char* const kExt[] = {".CMD", ".PRG", nullptr};
    const int proc = program_procedure(pc.prog, target, kExt, false, pc, at);
    if (proc >= 0) f.push_back({0x80, 0, Fix::Call, proc});
  }

  // DO or SET FORMAT TO of a macro name: a routine per text that compares
  // the expanded, trimmed, upper-cased name with each command file (or
  // format file) of the application, with and without its extension, and
  // calls (or sets) the one it names; a name of no such file prints a
  // message and goes on.
  void file_macro(const std::string& text, int at, bool format) {
    Program& prog = pc.prog;
    // DO and SET FORMAT TO need different routines for the same text, hence the two prefixes. A
    // second DO of the same macro finds the key and calls the routine made for the first.
    const std::string key = (format ? "&FMT " : "&") + text;
    auto found = prog.proc_by_key.find(key);
    if (found == prog.proc_by_key.end()) {
      // The two vectors run in parallel: names[k] is the file name of the procedure targets[k], so
      // both grow together and a file without a procedure goes into neither.
      std::vector<int> targets;
      std::vector<std::string> names;
      // Without a source_files function no file is compared, and a DO of a macro name then comes
      // to the message at the end of the routine.
      if (prog.options.source_files) {
        // The listed names already carry their extension, so there is none to try.
        static const char* const kNone[] = {nullptr};
        for (const std::string& n : prog.options.source_files()) {
          const std::string u = upper(n);
          if (format ? !u.ends_with(".FMT") : !(u.ends_with(".PRG") || u.ends_with(".CMD"))) continue;
          const int proc = program_procedure(prog, n, kNone, format, pc, at);
          if (proc >= 0) {
            targets.push_back(proc);
            names.push_back(upper(n));
          }
        }
      }
      Procedure stub;
      stub.key = key;
      stub.name = (format ? "(SET FORMAT TO " : "(DO ") + text + ")";
      stub.stub = true;
      Fragment& g = stub.code;
      // Expands the macro again wherever it is used, so the routine needs no variable to hold the
      // name.
      auto name_text = [&] {
        emit_macro_text(g, lits, text);
        emit(g, OP_UNARY_OP, 9);  // TRIM
        emit(g, OP_UNARY_OP, 2);  // upper case
      };
      // Equal both ways: = alone is a prefix test while SET EXACT is off.
      auto equal = [&](const std::string& n) {
        // With EXACT off, ABCD = ABC may hold as a prefix match, but ABC = ABCD does not. The last
        // operator requires both, so just the equal names pass.
        name_text();
        emit_text(g, lits, n);
        emit(g, OP_BINARY_OP, 0x1B);
        emit_text(g, lits, n);
        name_text();
        emit(g, OP_BINARY_OP, 0x1B);
        emit(g, OP_BINARY_OP, 0x01);
      };
      for (size_t k = 0; k < targets.size(); ++k) {
        const std::string full = names[k];
        // The filter above let through names ending in an extension, so a dot is there to find:
        // MENU.PRG gives MENU, and DO &X works with either form.
        const std::string bare = full.substr(0, full.rfind('.'));
        equal(bare);
        equal(full);
        emit(g, OP_BINARY_OP, 0x00);
        // Skip the call (or setting) and its RETURN when neither matches.
        emit(g, OP_JUMP_IF_FALSE, 3);
        // The offset 3 above counts the jump itself, this instruction and the RETURN, and so lands
        // on the next comparison.
        g.push_back(format ? Ins{0x82, 0, Fix::Format, targets[k]} : Ins{0x80, 0, Fix::Call, targets[k]});
        // Leaves after the first match, so the remaining names are not compared and the message at
        // the end is not reached.
        emit(g, OP_RETURN);
      }
      if (format) {
        // The two settings that are no file keep their meaning.
        for (const auto& [word, op] : {std::pair{"SCREEN", OP_SET_FORMAT_SCREEN}, std::pair{"PRINT", OP_SET_FORMAT_PRINT}}) {
          equal(word);
          emit(g, OP_JUMP_IF_FALSE, 3);
          emit(g, op);
          emit(g, OP_RETURN);
        }
      }
      // Reached when nothing matched. The text and the expanded name are joined into one value, so
      // a single OP_DISPLAY_VALUE prints both, and the RETURN lets the caller go on.
      emit(g, OP_OUT_CHAR, 13);
      emit_text(g, lits, format ? "*** no format file for SET FORMAT TO: " : "*** no command file for DO: ");
      name_text();
      emit(g, OP_BINARY_OP, 0x21);
      emit(g, OP_DISPLAY_VALUE);
      emit(g, OP_RETURN);
      // Added when complete, and its index read from the size afterwards: with 4 procedures
      // already there the size becomes 5 and the index is 4. Compiling the targets above may
      // itself have added procedures, so an index taken earlier could be wrong.
      prog.procs.push_back(std::move(stub));
      found = prog.proc_by_key.emplace(key, static_cast<int>(prog.procs.size()) - 1).first;
    }
    // SET FORMAT TO calls the routine too; the format itself is set by the instruction inside it.
    f.push_back({0x80, 0, Fix::Call, found->second});
  }

  // QUIT TO "A","B" pushes two texts and emits OP_QUIT 2, then OP_QUIT 0. The operand 0 is the
  // plain exit, also used for CANCEL.
  void quit() {
    if (!cur.keyword("TO")) {
      expect_end(cur);
      emit(f, OP_QUIT, 0);
      return;
    }
    int n = 0;
    do {
      emit_arg_text(f, lits, text_argument(cur));
      ++n;
    } while (cur.take(','));
    expect_end(cur);
    // The run-time would go on after the commands; the program has left.
    emit(f, OP_QUIT, static_cast<uint32_t>(n));
    emit(f, OP_QUIT, 0);
  }

  void release(int column) {
    if (cur.at_end()) {
      pc.warn(column, "RELEASE without names releases nothing");
      return;
    }
    if (cur.keyword("ALL")) {
      // 0 releases without a skeleton, 1 is LIKE and 2 is EXCEPT. The skeleton is pushed for 1 and
      // 2 and not for 0, so the kind also tells the run whether one is on the stack.
      uint32_t kind = 0;
      if (cur.keyword("LIKE")) kind = 1;
      else if (cur.keyword("EXCEPT")) kind = 2;
      if (kind) emit_arg_text(f, lits, text_argument(cur));
      expect_end(cur);
      emit(f, OP_RELEASE_ALL, kind);
      return;
    }
    int n = 0;
    do {
      emit_target(f, lits, cur);
      ++n;
    } while (cur.take(','));
    expect_end(cur);
    emit(f, OP_RELEASE, static_cast<uint32_t>(n));
  }

  // Accepts SAVE ALL LIKE A* TO F as well as SAVE TO F ALL LIKE A*. ALL has to be followed by LIKE
  // or EXCEPT; kind 0 means that no skeleton was pushed.
  void save() {
    uint32_t kind = 0;
    auto skeleton = [&] {
      if (cur.keyword("LIKE")) kind = 1;
      else if (cur.keyword("EXCEPT")) kind = 2;
      else throw CompileError{cur.column(), "LIKE or EXCEPT is expected here"};
      emit_arg_text(f, lits, text_argument(cur));
    };
    if (cur.keyword("ALL")) skeleton();
    expect_keyword(cur, "TO");
    // The skeleton is pushed before the file name, whichever comes first.
    Fragment file;
    emit_arg_text(file, lits, text_argument(cur));
    // A skeleton is looked for here when none came before TO. A second one is left unread and
    // refused by expect_end.
    if (kind == 0 && cur.keyword("ALL")) skeleton();
    expect_end(cur);
    // Held back until now, so the file name ends up above a skeleton read after it and both
    // spellings give the same code.
    append(f, file);
    emit(f, OP_SAVE_TO, kind);
  }

  void use() {
    if (cur.at_end()) {
      emit(f, OP_USE, 0);
      return;
    }
    emit_arg_text(f, lits, text_argument(cur));
    int n = 0;
    if (cur.keyword("INDEX")) {
      do {
        emit_arg_text(f, lits, text_argument(cur));
        ++n;
      } while (cur.take(','));
    }
    expect_end(cur);
    if (n > 7) throw CompileError{cur.column(), "at most 7 index files"};
    // The count includes the database file: USE F INDEX A,B pushes three texts and emits 3. That
    // leaves 0 free for USE alone, which names no file.
    emit(f, OP_USE, static_cast<uint32_t>(n + 1));
  }

  void go() {
    if (cur.keyword("TOP")) {
      // As an offset, 1 is the next instruction, so an empty file goes on at the same place as any
      // other.
      emit(f, OP_GO_TOP_JUMP_IF_EMPTY, 1);
    } else if (cur.keyword("BOTTOM")) {
      emit(f, OP_GO_BOTTOM);
    } else {
      // The result is ignored because the word is optional: GO RECORD 5 and GO 5 give the same
      // code.
      cur.keyword("RECORD");
      push_expr();
      emit(f, OP_GOTO_RECORD);
    }
    expect_end(cur);
  }

  void skip() {
    if (cur.at_end()) {
      // Here 1 means that no count was written and nothing was pushed; 0 means that the count is
      // on the stack.
      emit(f, OP_SKIP, 1);
      return;
    }
    push_expr();
    expect_end(cur);
    emit(f, OP_SKIP, 0);
  }

  // "KEY TO FILE": the key text as typed, up to the last TO.
  std::pair<std::string, std::string> key_to_file() {
    // Positions found in the upper-cased copy are used on the original text, so upper has to keep
    // the length unchanged.
    const std::string rest = cur.rest();
    const std::string up = upper(rest);
    // TO counts as the separator when it has a blank before it and a blank or the end after it. In
    // NAME TO TOTALS the one at 5 qualifies and the one at 8, inside TOTALS, does not, so the key
    // is NAME and the file TOTALS.
    size_t at = std::string::npos;
    for (size_t i = up.find("TO"); i != std::string::npos; i = up.find("TO", i + 1))
      if (i > 0 && is_blank(up[i - 1]) && (i + 2 == up.size() || is_blank(up[i + 2]))) at = i;
    if (at == std::string::npos) throw CompileError{cur.column(), "TO and a file name are expected"};
    std::string key = rest.substr(0, at);
    while (!key.empty() && is_blank(key.back())) key.pop_back();
    Cursor c{std::string_view(rest).substr(at + 2)};
    std::string file = c.file_token();
    std::string tail = c.rest();
    if (key.empty() || file.empty()) throw CompileError{cur.column(), "a key and a file name are expected"};
    // Words after the file name come back joined to it by one blank; sort reads DESCENDING or
    // ASCENDING from there.
    return {key, file + (tail.empty() ? "" : " " + tail)};
  }

  void index_on() {
    expect_keyword(cur, "ON");
    auto [key, file] = key_to_file();
    // The key goes into the program as text and is not compiled as an expression here.
    emit_arg_text(f, lits, key);
    emit_arg_text(f, lits, file);
    emit(f, OP_INDEX_ON);
  }

  void sort() {
    expect_keyword(cur, "ON");
    auto [key, file] = key_to_file();
    bool descending = false;
    // Parses the returned text a second time to part the name from the sort direction. Without a
    // direction word the sort is ascending.
    Cursor c{file};
    std::string name = c.file_token();
    if (c.keyword("DESCENDING")) descending = true;
    else if (c.keyword("ASCENDING")) descending = false;
    if (!c.at_end()) throw CompileError{cur.column(), "unexpected text after the SORT file name"};
    emit_arg_text(f, lits, key);
    emit_arg_text(f, lits, name);
    emit(f, OP_SORT, descending ? 1 : 0);
  }

  void text_chars(std::string_view s) {
    emit(f, OP_OUT_CHAR, 13);
    // One instruction per character. The cast keeps a character above 127 from becoming a huge
    // operand where char is signed: -23 is passed as 233.
    for (char c : s) emit(f, OP_OUT_CHAR, static_cast<uint8_t>(c == '\0' ? ' ' : c));
  }
};

}  // namespace

// Compiles one statement into the current code. Keywords are tested in order and the first match
// wins, so a new command has to be placed with shortened words in mind. Faults leave as
// exceptions: CompileError for a wrong command, NotCommandError for an unknown one,
// UnsupportedError for one that needs the interactive system.
void ProcCompiler::plain_statement(Cursor& cur) {
  Fragment& f = code();
  Stmt s{*this, cur, f, prog.literals};
  const int column = (cur.skip_blanks(), cur.column());
  const char first = cur.peek();
  if (first == '\0' || first == '*') return;
  // Tested before the ?, @ and & branches so that those lines are dropped too. An IF before the
  // first CASE is dropped together with its ENDIF, which keeps the open blocks matched.
  if (skip_to_case) {
    const std::string_view w = cur.word();
    if (!keyword_matches(w, "CASE") && !keyword_matches(w, "OTHERWISE") && !keyword_matches(w, "ENDCASE") &&
        !keyword_matches(w, "NOTE")) {
      warn(column, "a statement before the first CASE is never run");
      return;
    }
  }
  if (first == '?') {
    ++cur.pos;
    // The second mark has to follow at once: in "? ?" the second one is read as part of an
    // expression.
    const bool same_line = cur.pos < cur.text.size() && cur.text[cur.pos] == '?';
    if (same_line) ++cur.pos;
    s.print(!same_line);
  } else if (first == '@') {
    ++cur.pos;
    s.at();
  } else if (first == '&') {
    command_macro(*this, cur, f, column);
  } else {
    // cur.word does not move the cursor; the word is stepped over below, so each command starts
    // reading at its arguments.
    const std::string word(cur.word());
    if (word.empty()) throw NotCommandError{{column, "a command is expected here"}};
    cur.pos += word.size();
    auto is = [&](const char* kw) { return keyword_matches(word, kw); };
    // Returns before the check at the end, so the rest of the line may hold any text.
    if (is("NOTE") || is("ENDTEXT")) return;
    // After ELSE, ENDIF, ENDDO and ENDCASE the rest of the line is dropped, so a remark such as
    // ENDIF PAID is accepted. OTHERWISE goes through expect_end instead.
    if (is("IF")) s.if_();
    else if (is("ELSE")) { s.else_(column); cur.rest(); }
    else if (is("ENDIF")) { s.endif(column); cur.rest(); }
    else if (is("DO")) s.do_(column);
    else if (is("ENDDO")) { s.enddo(column); cur.rest(); }
    else if (is("CASE")) s.case_(column, false);
    else if (is("OTHERWISE")) { s.case_(column, true); expect_end(cur); }
    else if (is("ENDCASE")) { s.endcase(column); cur.rest(); }
    else if (is("LOOP") || is("EXIT")) {
      Block* loop = s.innermost_loop();
      if (!loop) throw CompileError{column, upper(word) + " outside DO WHILE"};
      expect_end(cur);
      // LOOP goes to the top label, where the condition is tested again; EXIT goes behind the
      // ENDDO.
      emit_jump(f, OP_JUMP, is("LOOP") ? loop->top_label : loop->end_label);
    }
    else if (is("STORE")) s.store();
    else if (is("RETURN")) { expect_end(cur); emit(f, OP_RETURN); }
    else if (is("CANCEL")) { expect_end(cur); emit(f, OP_QUIT, 0); }
    else if (is("QUIT")) s.quit();
    else if (is("READ")) s.read();
    else if (is("ACCEPT")) s.line_input(OP_ACCEPT);
    else if (is("INPUT")) s.line_input(OP_INPUT);
    else if (is("WAIT")) s.wait();
    else if (is("ERASE")) { expect_end(cur); emit(f, OP_ERASE); }
    else if (is("EJECT")) { expect_end(cur); emit(f, OP_EJECT); }
    else if (is("CLEAR")) {
      // Programs write CLEAR GET as well.
      const bool gets = cur.keyword("GETS") || cur.keyword("GET");
      expect_end(cur);
      emit(f, OP_CLEAR, gets ? 1 : 0);
    }
    else if (is("SET")) s.set(column);
    else if (is("RELEASE")) s.release(column);
    else if (is("SAVE")) s.save();
    else if (is("RESTORE")) {
      if (!cur.keyword("FROM")) {
        if (!prog.options.lenient) throw CompileError{cur.column(), "RESTORE needs FROM and a file name"};
        // RESTORE alone stopped at the error prompt until a key was pressed.
        warn(column, "RESTORE without FROM is compiled as WAIT");
        cur.rest();
        emit(f, OP_WAIT, 0);
        return;
      }
      emit_arg_text(f, prog.literals, text_argument(cur));
      const bool additive = cur.keyword("ADDITIVE");
      expect_end(cur);
      emit(f, OP_RESTORE_FROM, additive ? 1 : 0);
    }
    else if (is("USE")) s.use();
    else if (is("SELECT")) {
      uint32_t area;
      if (cur.keyword("PRIMARY")) area = 0;
      else if (cur.keyword("SECONDARY")) area = 1;
      else throw CompileError{cur.column(), "PRIMARY or SECONDARY is expected here"};
      expect_end(cur);
      emit(f, OP_SELECT, area);
    }
    else if (is("GO") || is("GOTO")) s.go();
    else if (is("SKIP")) s.skip();
    else if (is("FIND")) {
      // The key is the rest of the line as typed: FIND SMITH looks for the text SMITH, while FIND
      // &NAME has the macro expanded at run time.
      const std::string key = cur.rest();
      if (key.empty()) throw CompileError{cur.column(), "FIND needs a key"};
      emit_arg_text(f, prog.literals, key);
      emit(f, OP_FIND);
    }
    else if (is("INDEX")) s.index_on();
    else if (is("REINDEX")) { expect_end(cur); emit(f, OP_REINDEX); }
    else if (is("PACK")) {
      expect_end(cur);
      // PACK leaves the indexes stale; rebuilding them keeps the next move sound.
      emit(f, OP_PACK);
      emit(f, OP_REINDEX);
    }
    else if (is("SORT")) s.sort();
    else if (is("RENAME")) {
      emit_arg_text(f, prog.literals, text_argument(cur));
      expect_keyword(cur, "TO");
      emit_arg_text(f, prog.literals, text_argument(cur));
      expect_end(cur);
      emit(f, OP_RENAME);
    }
    else if (is("RESET")) {
      // As with SKIP, 1 stands for no argument and 0 for one on the stack.
      if (cur.at_end()) emit(f, OP_RESET, 1);
      else {
        emit_arg_text(f, prog.literals, text_argument(cur));
        expect_end(cur);
        emit(f, OP_RESET, 0);
      }
    }
    else if (is("LOAD")) {
      emit_arg_text(f, prog.literals, text_argument(cur));
      expect_end(cur);
      emit(f, OP_LOAD);
    }
    else if (is("POKE")) {
      s.push_expr();
      int n = 0;
      while (cur.take(',')) {
        // A macro could expand to several bytes, while the count in OP_POKE is set at compile
        // time.
        if (cur.peek() == '&') throw CompileError{cur.column(), "POKE needs its bytes written out: their count is fixed"};
        s.push_expr();
        ++n;
      }
      expect_end(cur);
      if (n == 0 || n > 134) throw CompileError{column, "POKE takes 1 to 134 bytes"};
      // The address is counted with the bytes: POKE 100,1,2 pushes three values and emits 3.
      emit(f, OP_POKE, static_cast<uint32_t>(n + 1));
    }
    else if (is("CALL")) {
      if (cur.at_end()) emit(f, OP_CALL_MEMORY, 0);
      else {
        // The variable is passed by name, not by value.
        emit_target(f, prog.literals, cur);
        expect_end(cur);
        emit(f, OP_CALL_MEMORY, 1);
      }
    }
    else if (is("REMARK")) {
      // The characters are fixed at compile time, so an & in the remark is printed and not
      // expanded.
      s.text_chars(cur.rest());
    }
    else if (is("CREATE")) {
      if (cur.at_end()) throw UnsupportedError{{column, "CREATE needs the interactive structure editor; use CREATE file FROM structure-file"}};
      // The new file's name is held until FROM is seen, then pushed below the structure file's
      // name.
      const std::string target = text_argument(cur);
      if (!cur.keyword("FROM")) throw UnsupportedError{{column, "CREATE needs the interactive structure editor; use CREATE file FROM structure-file"}};
      emit_arg_text(f, prog.literals, target);
      emit_arg_text(f, prog.literals, text_argument(cur));
      expect_end(cur);
      emit(f, OP_CREATE_FROM);
    }
    else if (!record_statement(*this, word, cur, f, column)) {
      // Reached when record_statement does not know the word either. The interactive commands are
      // singled out so that the message can name a replacement.
      for (const char* kw : kInteractive)
        if (is(kw)) throw UnsupportedError{{column, upper(word) + " needs the interactive full-screen editor; use @ ... GET and READ"}};
      if (is("PROCEDURE") || is("PARAMETERS") || is("PUBLIC") || is("PRIVATE"))
        throw CompileError{column, "'" + word + "' is not a command of this language"};
      throw NotCommandError{{column, "'" + word + "' is not a command"}};
    }
  }
  // Catches leftover text for the branches that have no check of their own, such as INDEX or
  // REMARK; for the others it finds the end already reached.
  expect_end(cur);
}

}  // namespace zev::compiler
