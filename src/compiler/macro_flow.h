// The texts a command macro's variable may hold where the macro stands:
// the STOREs of a text that reach it over its file's IF, DO CASE and
// DO WHILE flow, through what the files it calls do to the variable.
#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zev::compiler {

struct Program;

// One text a variable may hold: a constant, or the value some variable had
// when the file was entered with a text added to it, or a text known only
// at run time, or "more texts than are followed".
struct FlowText {
  // "": a constant; kRunTimeText; kManyTexts; else the variable whose entry value it extends
  std::string base;
  std::string text;  // the constant, or the text added to the entry value
  auto operator<=>(const FlowText&) const = default;
};
inline const char* const kManyTexts = "*";
inline const char* const kRunTimeText = "?";
using FlowTexts = std::set<FlowText>;
// Sets are shared between states and never changed once made: a state is
// copied at every branch, its sets seldom.
using SharedTexts = std::shared_ptr<const FlowTexts>;

// What the variables may hold at one point of a file. A variable not in
// vars holds what it held when the file was entered.
struct FlowState {
  bool reached = false;
  std::map<std::string, SharedTexts> vars;
  bool operator==(const FlowState& o) const {
    return reached == o.reached &&
           std::equal(vars.begin(), vars.end(), o.vars.begin(), o.vars.end(), [](const auto& x, const auto& y) {
             return x.first == y.first && (x.second == y.second || *x.second == *y.second);
           });
  }
};

struct FlowNode {
  // Store: the targets get the texts of the value; Read: a text known only
  // at run time; Get: perhaps one (READ may change it); Kill: no text
  // (a number, or released).
  enum Kind { Store, Read, Get, Kill, Call, CallAny, If, While, Case, Loop, Exit, Return, Stop, Macro } kind = Store;
  int line = 0;
  std::vector<std::string> names;  // Store, Read, Get, Kill: the targets; Macro: the variable; Call: the file key
  // Store: the value, a sum of terms: a quoted text (quoted true) or a variable.
  std::vector<std::pair<bool, std::string>> terms;
  std::vector<std::vector<FlowNode>> arms;  // If: then [, else]; While: the body; Case: each CASE [, OTHERWISE]
  bool otherwise = false;                   // Case: the last arm is OTHERWISE
  bool unclosed = false;                    // While: no ENDDO, so only LOOP goes back to the test
  int loop = -1;                            // While: its number in the file, for the head kept between passes
  // Whether the node can change a followed variable or leave its block,
  // as of the set of followed variables numbered `checked`.
  int checked = -1;
  bool matters = true;
};

// One file as the analysis sees it.
struct FlowFile {
  std::vector<FlowNode> body;
  std::set<std::string> callees;  // keys of the files it calls by name
  bool calls_any = false;         // a DO of a macro name: any command file
  bool opaque = false;            // nested too deeply to follow
  std::set<std::string> macros;   // the variables of its command macros
  std::set<std::pair<std::string, std::string>> feeds;  // (target, variable) of each STORE that sums variables
  std::vector<FlowState> loop_heads;
};

// What a command macro of one line may hold.
struct MacroSite {
  bool reached = false;  // some path leads to it
  bool many = false;     // more texts than are followed, or a file too hard to follow
  bool run_time = false;  // it may hold a text known only at run time
  std::vector<std::string> texts;
};

// The analysis of every file read so far, shared by the whole compile.
struct MacroFlow {
  std::map<std::string, FlowFile> files;        // by procedure key
  std::map<std::string, FlowState> summaries;   // final: what each file leaves behind when it returns
  std::map<std::string, std::map<std::pair<int, std::string>, MacroSite>> sites;  // by key, then line and variable
  std::map<std::string, std::pair<std::string, std::string>> queued;  // files named but not read: name, bytes
  // The variables followed: those of every command macro, and those whose
  // texts a STORE adds into a followed one. Summaries hold only these.
  std::set<std::string> followed;
  int followed_version = 0;
  bool any_known = false;                       // any_files has been filled
  std::vector<std::string> any_files;           // the keys of every command file of the application
  long budget = 5'000'000;                      // steps left before the analysis gives up
};

// What the command macro of variable `variable` (upper case) on line `line`
// of the procedure with key `key` may hold; the file is analysed on first use.
MacroSite macro_site(Program& prog, const std::string& key, int line, const std::string& variable);

}  // namespace zev::compiler
