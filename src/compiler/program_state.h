// What the statement compiler works on: the procedures found so far, each
// with its code, labels and statement lines, the open blocks of the one
// being compiled, and the shared literal file.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "compiler/code.h"
#include "compiler/compiler.h"
#include "compiler/cursor.h"
#include "compiler/macro_flow.h"
#include "compiler/macro_hints.h"
#include "compiler/source_reader.h"

namespace zev::compiler {

struct MapEntry {
  int line;
  size_t index;  // first instruction of the statement, within its procedure
};

struct Procedure {
  std::string key;   // upper-cased file name as resolved
  std::string name;  // file name as messages show it
  bool format = false;
  bool stub = false;  // the shared CONTINUE trampoline
  std::string bytes;  // the source file
  Fragment code;
  std::vector<size_t> labels;  // label number -> instruction index
  std::vector<MapEntry> map;
  uint32_t address = 0;
};

enum class BlockKind { If, While, Case };

struct Block {
  BlockKind kind;
  int line;
  int end_label;
  int top_label = -1;   // DO WHILE: the test
  int next_label = -1;  // IF: the ELSE; DO CASE: the next CASE
  bool has_else = false;
  bool seen_case = false;
};

struct Program {
  const SourceFinder* find;
  Options options;
  Literals literals;
  std::deque<Procedure> procs;  // a deque: code being built stays put while procedures are added
  std::map<std::string, int> proc_by_key;
  std::vector<std::string> pending;  // procedure keys still to compile, by number
  Diagnostics diags;
  int continue_stub = -1;
  std::vector<std::string> files;
  MacroFlow macro_flow;  // what command macros may hold, followed over the files
  MacroHints hints;
};

// The statement compiler of one procedure.
struct ProcCompiler {
  Program& prog;
  int proc;
  std::string file;
  const SourceLine* line = nullptr;
  std::vector<Block> blocks;
  bool skip_to_case = false;
  // The product of the texts of the macro dispatches the statement being
  // compiled lies in, and their count: they bound the branches of several
  // macros in one statement.
  size_t dispatch_product = 1;
  int dispatch_depth = 0;

  Procedure& p() { return prog.procs[static_cast<size_t>(proc)]; }
  Fragment& code() { return p().code; }
  int new_label() {
    p().labels.push_back(SIZE_MAX);
    return static_cast<int>(p().labels.size()) - 1;
  }
  void bind(int label) { p().labels[static_cast<size_t>(label)] = code().size(); }
  void warn(int column, const std::string& message);
  void error(int column, const std::string& message);

  // A statement, with any macro that stands for a clause compiled by
  // dispatch over its texts (command_macros.cpp).
  void statement(Cursor& cur);
  void plain_statement(Cursor& cur);  // the statement as written
  void finish();  // closes blocks left open at the end of the file
};

// The procedure number of a file a DO, SET FORMAT TO or REPORT FORM names;
// -1 (after the error) when no such file exists.
int program_procedure(Program& prog, const std::string& written, const char* const* extensions, bool format,
                      ProcCompiler& from, int column);

}  // namespace zev::compiler
