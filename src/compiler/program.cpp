// The whole run of the compiler: the main file and every file it reaches,
// each compiled once in the order first named, then placed one after the
// other with the jumps, calls and literal pushes resolved.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "compiler/invariants.h"
#include "compiler/jump_islands.h"
#include "compiler/map_writer.h"
#include "compiler/program_state.h"

namespace zev::compiler {

namespace {

// Compiles the main file and then each procedure that a statement adds to the list, until the list
// stops growing. Statements reach other files through program_procedure, which gives back the
// number of a known file or appends a new one. When there are no errors, place gives the
// procedures their addresses, checks the code and writes it as three-byte instructions, and the
// map is made from those addresses. With any error the output keeps its messages but no code,
// literals or map. The functions at the end look files up in a list of directories.
bool has_extension(const std::string& name) {
  const size_t slash = name.find_last_of("/\\");
  const size_t dot = name.rfind('.');
  return dot != std::string::npos && (slash == std::string::npos || dot > slash);
}

// The number returned is the index in prog.procs, and calls hold that number until place turns it
// into an address. The key is registered before the file is compiled, so a file that names itself,
// or two that name each other, find this entry instead of being added again.
int add_procedure(Program& prog, const std::string& key, SourceFile file, bool format) {
  Procedure p;
  p.key = key;
  p.name = file.path;
  p.bytes = std::move(file.bytes);
  p.format = format;
  prog.procs.push_back(std::move(p));
  const int n = static_cast<int>(prog.procs.size()) - 1;
  prog.proc_by_key[key] = n;
  prog.pending.push_back(key);
  prog.files.push_back(prog.procs.back().name);
  return n;
}

// Control bytes other than TAB and NUL mark stale sector bytes after the end.
bool has_stale_bytes(const std::string& s) {
  return std::any_of(s.begin(), s.end(), [](char c) {
    const auto b = static_cast<uint8_t>(c);
    return (b < 0x20 && b != '\t' && b != 0) || b == 0x7F;
  });
}

void compile_procedure(Program& prog, int n) {
  const std::string name = prog.procs[static_cast<size_t>(n)].name;
  const SourceText source = source_read(name, prog.procs[static_cast<size_t>(n)].bytes, prog.options.raw, prog.diags);
  ProcCompiler pc{prog, n, name, nullptr, {}, false};
  bool returned = false;
  for (size_t i = 0; i < source.lines.size();) {
    // returned is cleared by each logical line, so control bytes end the file only in the line
    // right after a RETURN, and only with no block open.
    if (returned && pc.blocks.empty() && has_stale_bytes(source.lines[i].text)) {
      prog.diags.add(prog.options.werror, name, source.lines[i].line, 0,
                     "stale bytes after the final RETURN end the file here", "");
      break;
    }
    const SourceLine line = source_logical_line(source, &i);
    pc.line = &line;
    Cursor cur{line.text};
    cur.skip_trailing = prog.options.lenient;
    // This length is the index for the map entry, the point to cut back to when the statement is
    // replaced, and the test at the bottom for whether anything was emitted.
    const size_t before = pc.code().size();
    returned = false;
    try {
      const std::string_view w = cur.word();
      const char first = cur.peek();
      // In a format file, empty lines, lines starting with *, NOTE and RETURN pass beside the @
      // statements. The throw is caught below, so the lines after it are still compiled.
      if (prog.procs[static_cast<size_t>(n)].format && first != '\0' && first != '@' && first != '*' &&
          !keyword_matches(w, "NOTE") && !keyword_matches(w, "RETURN"))
        throw CompileError{cur.column(), "a format file holds only @ statements"};
      // TEXT opens a block only when nothing follows the word; otherwise the line goes on to
      // pc.statement.
      if (keyword_matches(w, "TEXT") && Cursor{line.text.substr(cur.pos + w.size())}.at_end()) {
        // The lines up to ENDTEXT print as written, each on a new line;
        // before the first CASE they are passed over like any statement.
        const bool skipped = pc.skip_to_case;
        // A compiled block adds its map entry here because the continue at its end passes over the
        // common entry at the bottom of the loop.
        if (skipped) pc.warn(cur.column(), "a statement before the first CASE is never run");
        else pc.p().map.push_back({line.line, before});
        bool closed = false;
        while (i < source.lines.size()) {
          const SourceLine& t = source.lines[i++];
          if (keyword_matches(Cursor{t.text}.word(), "ENDTEXT")) {
            closed = true;
            break;
          }
          if (skipped) continue;
          emit(pc.code(), OP_OUT_CHAR, 13);
          for (char c : t.text) emit(pc.code(), OP_OUT_CHAR, static_cast<uint8_t>(c == '\0' ? ' ' : c));
        }
        if (!closed) throw CompileError{1, "TEXT has no ENDTEXT"};
        continue;
      }
      if (keyword_matches(w, "RETURN")) returned = true;
      pc.statement(cur);
      if (cur.trailing_column > 0)
        pc.warn(cur.trailing_column, "'" + std::string(cur.trailing) + "' after the statement is ignored");
    } catch (const NotCommandError& e) {
      if (prog.options.lenient) {
        // The interactive system stopped here at its error prompt until a
        // key was pressed; programs used that as a pause.
        pc.code().resize(before);
        pc.warn(e.column, e.message + "; compiled as WAIT");
        emit(pc.code(), OP_WAIT, 0);
      } else {
        pc.error(e.column, e.message);
      }
    } catch (const UnsupportedError& e) {
      if (prog.options.stub_unsupported) {
        // The statement's code so far is dropped; a message line stands for it.
        pc.code().resize(before);
        pc.warn(e.column, e.message + " (a message is printed instead)");
        emit(pc.code(), OP_OUT_CHAR, 13);
        // cur has already moved into the statement, so a new cursor is needed to show the line
        // from its start.
        Cursor whole{line.text};
        emit_text(pc.code(), prog.literals, "*** not compiled: " + whole.rest());
        emit(pc.code(), OP_DISPLAY_VALUE);
      } else {
        pc.error(e.column, e.message);
      }
    } catch (const CompileError& e) {
      // Column 0 means the thrower had no place in this line, as form_expression has none for text
      // out of a form file; the cursor's position then stands in.
      pc.error(e.column > 0 ? e.column : cur.column(), e.message);
    }
    // A statement that emitted nothing gets no entry, as its index would be that of the next
    // statement's first instruction.
    if (pc.code().size() > before) pc.p().map.push_back({line.line, before});
  }
  // Blocks still open are closed after the last line, so finish gets a line numbered one past it
  // for its messages.
  SourceLine end{static_cast<int>(source.lines.size()) + 1, "", ""};
  pc.line = &end;
  pc.finish();
}

// Addresses are given to all procedures before any byte is written, since a call may name a
// procedure placed later. Islands change a procedure's length and so must be in before its address
// and the next one are fixed.
bool place(Program& prog, Output& out) {
  if (prog.options.tamper)
    for (Procedure& p : prog.procs) prog.options.tamper(p);
  uint32_t address = 0;
  for (Procedure& p : prog.procs) {
    // A jump holds a signed 16-bit distance, so in a procedure of up to 32767 instructions every
    // label is within reach and no islands are needed.
    if (p.code.size() > 32767) add_jump_islands(p);
    p.address = address;
    address += static_cast<uint32_t>(p.code.size());
  }
  if (address > dcode::kFormValueLimit) {
    prog.diags.add(true, prog.procs[0].name, 0, 0, "the program has more than 2^20 instructions", "");
    return false;
  }
  // The code as it is about to be written, islands included.
  bool sound = true;
  // The check stands left of && so that it runs for every procedure, even after one has failed,
  // and all messages come out together.
  for (const Procedure& p : prog.procs) sound = check_invariants(p, prog.procs, prog.literals.bytes(), prog.diags) && sound;
  if (!sound) return false;
  for (Procedure& p : prog.procs) {
    for (size_t i = 0; i < p.code.size(); ++i) {
      const Ins& ins = p.code[i];
      uint32_t value = ins.value;
      uint8_t op = ins.op;
      if (ins.fix == Fix::Label) {
        const size_t at = p.labels[static_cast<size_t>(ins.target)];
        // Operations from 0x80 up take the absolute address; those below take the distance from
        // the jump itself. A jump at index 10 to a label at 4 has distance -6, written as 0xFFFA.
        if (op >= 0x80) {
          value = p.address + static_cast<uint32_t>(at);
        } else {
          const long distance = static_cast<long>(at) - static_cast<long>(i);
          if (distance < -32768 || distance > 32767) {
            prog.diags.add(true, p.name, 0, 0, "a jump is longer than 32767 instructions", "");
            return false;
          }
          value = static_cast<uint16_t>(static_cast<int16_t>(distance));
        }
      } else if (ins.fix == Fix::Call || ins.fix == Fix::Format) {
        value = prog.procs[static_cast<size_t>(ins.target)].address;
      }
      if (op >= 0x80) {
        // The value has 20 bits: the upper four go into bits 3 to 6 of the operation, the rest
        // into two bytes, low byte first. Operation 0x80 with value 0x12345 becomes 88 45 23.
        op = static_cast<uint8_t>(op | ((value >> 16) & 15) << 3);
        value &= 0xFFFF;
      }
      out.code.push_back(op);
      out.code.push_back(static_cast<uint8_t>(value & 0xFF));
      out.code.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
    }
  }
  if (prog.literals.bytes().size() > dcode::kFormValueLimit) {
    prog.diags.add(true, prog.procs[0].name, 0, 0, "the literals take more than 2^20 bytes", "");
    return false;
  }
  out.literals = prog.literals.bytes();
  return true;
}

}  // namespace

// Candidates are tried in the order of the extensions, and the first one known or found wins. Keys
// are upper case, so names differing only in case share a procedure. The number may belong to a
// procedure not compiled yet; the loop in compile_program gets to it later.
int program_procedure(Program& prog, const std::string& written, const char* const* extensions, bool format,
                      ProcCompiler& from, int column) {
  std::string name = written;
  if (name.size() > 2 && name[1] == ':' && is_name_start(name[0])) {
    from.warn(column, "the drive in '" + name + "' is dropped: files are looked up beside the program");
    name.erase(0, 2);
  }
  if (prog.options.map_slash) std::replace(name.begin(), name.end(), '/', '_');
  std::vector<std::string> candidates;
  if (has_extension(name)) candidates.push_back(name);
  else
    for (const char* const* e = extensions; *e; ++e) candidates.push_back(name + *e);
  for (const std::string& c : candidates) {
    const std::string key = upper(c);
    if (auto it = prog.proc_by_key.find(key); it != prog.proc_by_key.end()) return it->second;
    if (auto file = (*prog.find)(c)) return add_procedure(prog, key, std::move(*file), format);
  }
  std::string tried;
  for (const std::string& c : candidates) tried += (tried.empty() ? "" : " or ") + c;
  // stub_missing covers calls only; a missing format file stays an error.
  if (!prog.options.stub_missing || format) {
    from.error(column, "there is no file " + tried);
    return -1;
  }
  from.warn(column, "there is no file " + tried + " (the run prints \"File does not exist\" there)");
  // All missing names share this one stub. Its stub flag keeps compile_program from compiling it,
  // as it has no source.
  const std::string key = "(missing)";
  if (auto it = prog.proc_by_key.find(key); it != prog.proc_by_key.end()) return it->second;
  Procedure stub;
  stub.key = key;
  stub.name = key;
  stub.stub = true;
  emit(stub.code, OP_OUT_CHAR, 13);
  emit_text(stub.code, prog.literals, "File does not exist");
  emit(stub.code, OP_DISPLAY_VALUE);
  emit(stub.code, OP_RETURN);
  prog.procs.push_back(std::move(stub));
  return prog.proc_by_key[key] = static_cast<int>(prog.procs.size()) - 1;
}

Output compile_program(const std::string& main_name, const SourceFinder& find, const Options& options) {
  Program prog;
  prog.find = &find;
  prog.options = options;
  Output out;
  auto main_file = find(main_name);
  if (!main_file) {
    prog.diags.add(true, main_name, 0, 0, "cannot read this file", "");
    out.diags = std::move(prog.diags);
    return out;
  }
  if (options.hints) prog.hints = hints_read(*options.hints, options.raw, prog.diags);
  // The main file must be added first, because place puts procedure 0 at address 0.
  add_procedure(prog, upper(main_name), std::move(*main_file), false);
  // The size is read again at each turn, since compiling one procedure can append others.
  for (size_t n = 0; n < prog.procs.size(); ++n)
    if (!prog.procs[n].stub) compile_procedure(prog, static_cast<int>(n));
  // The CONTINUE trampoline goes last, after every procedure it serves.
  if (prog.continue_stub >= 0 && prog.continue_stub + 1 != static_cast<int>(prog.procs.size())) {
    // Calls name procedures by number: move the stub's code to a new last slot.
    Procedure stub = prog.procs[static_cast<size_t>(prog.continue_stub)];
    // The old slot stays, emptied, so that the numbers of the procedures after it do not shift. It
    // takes up no addresses, and map_write passes it over.
    prog.procs[static_cast<size_t>(prog.continue_stub)].code.clear();
    prog.procs.push_back(stub);
    const int moved = static_cast<int>(prog.procs.size()) - 1;
    for (Procedure& p : prog.procs)
      for (Ins& ins : p.code)
        if (ins.fix == Fix::Call && ins.target == prog.continue_stub) ins.target = moved;
  }
  hints_warn_unused(prog.hints, prog.diags, prog.options.werror);
  out.files = prog.files;
  if (prog.diags.errors == 0 && place(prog, out)) out.map = map_write(prog);
  out.ok = prog.diags.errors == 0;
  out.diags = std::move(prog.diags);
  // place can fail after it has written part of the code, so what is there is dropped.
  if (!out.ok) {
    out.code.clear();
    out.literals.clear();
    out.map.clear();
  }
  return out;
}

// Each directory is tried with the name as written and then by a scan that ignores case, before
// the next directory is looked at. A match such as menu.prg for MENU.PRG in an earlier directory
// thus wins over an exact one in a later directory. Only the last part of the name is matched
// without case.
SourceFinder disk_finder(std::vector<std::string> dirs) {
  return [dirs](const std::string& name) -> std::optional<SourceFile> {
    namespace fs = std::filesystem;
    auto read = [](const fs::path& path) -> std::optional<SourceFile> {
      std::error_code ec;
      if (!fs::is_regular_file(path, ec)) return std::nullopt;
      std::ifstream in(path, std::ios::binary);
      if (!in) return std::nullopt;
      SourceFile f{path.lexically_normal().string(), std::string(std::istreambuf_iterator<char>(in), {})};
      if (in.bad()) return std::nullopt;
      return f;
    };
    const fs::path written(name);
    for (const std::string& d : dirs) {
      const fs::path dir = (d.empty() ? fs::path(".") : fs::path(d)) / written.parent_path();
      if (auto f = read(dir / written.filename())) return f;
      std::error_code ec;
      const std::string want = upper(written.filename().string());
      // With an error code a directory that cannot be opened ends the scan instead of throwing,
      // and the search goes on with the next.
      for (fs::directory_iterator it(dir, ec), e; !ec && it != e; it.increment(ec))
        if (upper(it->path().filename().string()) == want)
          if (auto f = read(it->path())) return f;
    }
    return std::nullopt;
  };
}

std::function<std::vector<std::string>()> disk_source_files(std::vector<std::string> dirs) {
  return [dirs] {
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    for (const std::string& d : dirs) {
      std::error_code ec;
      for (fs::directory_iterator it(d.empty() ? fs::path(".") : fs::path(d), ec), e; !ec && it != e; it.increment(ec)) {
        const std::string n = it->path().filename().string();
        const std::string u = upper(n);
        if (u.size() > 4 && (u.ends_with(".PRG") || u.ends_with(".CMD") || u.ends_with(".FMT") || u.ends_with(".FRM"))) names.push_back(n);
      }
    }
    // The order in which a directory lists its entries is not fixed; sorting keeps code made from
    // this list, such as the reports of report_macro, in a steady order.
    std::sort(names.begin(), names.end());
    return names;
  };
}

}  // namespace zev::compiler
