// Following the texts of command macros: each file is read into a tree of
// its blocks and of the statements that give a variable a value, then run
// over sets of texts. A DO applies what the called file leaves behind, got
// by running every file it reaches until nothing changes (calls may recurse).
#include "compiler/macro_flow.h"

#include <algorithm>
#include <optional>
#include <tuple>

#include "compiler/command_macros.h"
#include "compiler/expression.h"
#include "compiler/program_state.h"

namespace zev::compiler {

namespace {

constexpr size_t kMaxTexts = 32;      // texts followed per variable; beyond, "too many"
constexpr size_t kMaxTextLength = 254;  // a character variable holds no more
constexpr size_t kMaxDepth = 200;     // blocks nested deeper make the file too hard to follow

struct FlowExhausted {};

struct FlowSource {
  std::string key;
  std::string name;
  std::string bytes;
};

std::string variable_key(std::string name) {
  name = upper(name);
  if (name.size() > 2 && name[0] == 'M' && name[1] == '.') name.erase(0, 2);
  if (name.size() > 10) name.resize(10);
  return name;
}

std::optional<FlowSource> source_of(Program& prog, const std::string& candidate) {
  const std::string key = upper(candidate);
  if (auto it = prog.proc_by_key.find(key); it != prog.proc_by_key.end()) {
    const Procedure& p = prog.procs[static_cast<size_t>(it->second)];
    if (p.stub) return std::nullopt;
    return FlowSource{key, p.name, p.bytes};
  }
  if (auto file = (*prog.find)(candidate)) return FlowSource{key, file->path, std::move(file->bytes)};
  return std::nullopt;
}

// The file a DO names, found as the compiler finds it.
std::optional<FlowSource> called_file(Program& prog, std::string name) {
  if (name.size() > 2 && name[1] == ':' && is_name_start(name[0])) name.erase(0, 2);
  if (prog.options.map_slash) std::replace(name.begin(), name.end(), '/', '_');
  const size_t slash = name.find_last_of("/\\");
  const size_t dot = name.rfind('.');
  std::vector<std::string> candidates;
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) candidates.push_back(name);
  else candidates = {name + ".CMD", name + ".PRG"};
  for (const std::string& c : candidates)
    if (auto s = source_of(prog, c)) return s;
  return std::nullopt;
}

// Variable names from the cursor on, separated by commas. A name built by
// a macro may be any variable and so changes none for certain: it is left out.
std::vector<std::string> names_from(Cursor cur) {
  std::vector<std::string> names;
  do {
    cur.skip_blanks();
    size_t e = cur.pos;
    while (e < cur.text.size() && (is_name_char(cur.text[e]) || cur.text[e] == '&' || cur.text[e] == '.')) ++e;
    const std::string_view word = cur.text.substr(cur.pos, e - cur.pos);
    cur.pos = e;
    if (!word.empty() && is_name_start(word[0]) && !has_macro(word)) names.push_back(variable_key(std::string(word)));
  } while (cur.take(','));
  return names;
}

// The names after the last keyword (TO, GET) outside quotes: where ACCEPT,
// INPUT, WAIT, COUNT, SUM, a STORE of any other value and a GET store.
std::vector<std::string> names_after(std::string_view text, std::string_view keyword) {
  size_t at = std::string_view::npos;
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '\'' || c == '"' || c == '[') {
      const size_t e = text.find(c == '[' ? ']' : c, i + 1);
      if (e == std::string_view::npos) break;
      i = e + 1;
    } else if (is_name_start(c)) {
      size_t e = i;
      while (e < text.size() && is_name_char(text[e])) ++e;
      if (keyword_matches(text.substr(i, e - i), keyword)) at = e;
      i = e;
    } else {
      ++i;
    }
  }
  if (at == std::string_view::npos) return {};
  Cursor cur{text};
  cur.pos = at;
  return names_from(cur);
}

FlowNode node(FlowNode::Kind kind, int line, std::vector<std::string> names = {}, size_t arms = 0) {
  FlowNode n;
  n.kind = kind;
  n.line = line;
  n.names = std::move(names);
  n.arms.resize(arms);
  return n;
}

class FlowParser {
 public:
  FlowParser(Program& prog, FlowFile& out) : prog_(prog), out_(out) {}

  void parse(const std::string& name, const std::string& bytes) {
    Diagnostics ignored;  // the compiler reports the file's faults itself
    const SourceText source = source_read(name, bytes, prog_.options.raw, ignored);
    for (size_t i = 0; i < source.lines.size() && !out_.opaque;) {
      const SourceLine line = source_logical_line(source, &i);
      Cursor cur{line.text};
      const std::string_view w = cur.word();
      if (keyword_matches(w, "TEXT") && Cursor{line.text.substr(cur.pos + w.size())}.at_end()) {
        while (i < source.lines.size() && !keyword_matches(Cursor{source.lines[i++].text}.word(), "ENDTEXT")) {}
        continue;
      }
      statement(cur, line.line);
    }
    while (!open_.empty()) {
      open_.back().unclosed = true;
      close();
    }
  }

 private:
  Program& prog_;
  FlowFile& out_;
  std::vector<FlowNode> open_;

  bool top_is(FlowNode::Kind kind) const { return !open_.empty() && open_.back().kind == kind; }
  std::vector<FlowNode>& current() { return open_.empty() ? out_.body : open_.back().arms.back(); }
  void add(FlowNode n) { current().push_back(std::move(n)); }
  void open(FlowNode n) {
    if (open_.size() >= kMaxDepth) {
      out_.opaque = true;
      return;
    }
    open_.push_back(std::move(n));
  }
  void close() {
    FlowNode n = std::move(open_.back());
    open_.pop_back();
    add(std::move(n));
  }

  void statement(Cursor& cur, int line) {
    const char first = cur.peek();
    if (first == '\0' || first == '*') return;
    const std::string word(cur.word());
    auto is = [&](const char* kw) { return keyword_matches(word, kw); };
    // Statements between DO CASE and its first CASE are never run.
    if (top_is(FlowNode::Case) && open_.back().arms.empty() && !is("CASE") && !is("OTHERWISE") && !is("ENDCASE"))
      return;
    if (first == '&') {
      ++cur.pos;
      const std::string variable = upper(cur.name());
      out_.macros.insert(variable);
      add(node(FlowNode::Macro, line, {variable}));
      return;
    }
    // A macro further on may stand for a clause: its texts are followed too.
    // In the statements that open, divide or close a block a macro is a
    // condition, a file name or nothing, never a clause.
    const bool block = is("IF") || is("ELSE") || is("ENDIF") || is("DO") || is("ENDDO") || is("CASE") ||
                       is("OTHERWISE") || is("ENDCASE");
    if (!block)
      for (const MacroAt& m : macros_in(cur.text, cur.pos)) {
        const std::string variable = upper(m.name);
        out_.macros.insert(variable);
        add(node(FlowNode::Macro, line, {variable}));
      }
    cur.pos += word.size();
    if (is("IF")) {
      open(node(FlowNode::If, line, {}, 1));
    } else if (is("ELSE")) {
      if (top_is(FlowNode::If) && open_.back().arms.size() == 1) open_.back().arms.emplace_back();
    } else if (is("ENDIF")) {
      if (top_is(FlowNode::If)) close();
    } else if (is("DO")) {
      if (cur.keyword("WHILE")) {
        FlowNode loop = node(FlowNode::While, line, {}, 1);
        loop.loop = static_cast<int>(out_.loop_heads.size());
        out_.loop_heads.emplace_back();
        open(std::move(loop));
      } else if (cur.keyword("CASE")) {
        open(node(FlowNode::Case, line));
      } else {
        do_(cur.file_token(), line);
      }
    } else if (is("ENDDO")) {
      if (top_is(FlowNode::While)) close();
    } else if (is("CASE") || is("OTHERWISE")) {
      if (top_is(FlowNode::Case) && !open_.back().otherwise) {
        open_.back().arms.emplace_back();
        open_.back().otherwise = is("OTHERWISE");
      }
    } else if (is("ENDCASE")) {
      if (top_is(FlowNode::Case)) close();
    } else if (is("LOOP")) {
      add(node(FlowNode::Loop, line));
    } else if (is("EXIT")) {
      add(node(FlowNode::Exit, line));
    } else if (is("RETURN")) {
      add(node(FlowNode::Return, line));
    } else if (is("CANCEL") || is("QUIT")) {
      add(node(FlowNode::Stop, line));
    } else if (is("STORE")) {
      store(cur, line);
    } else if (is("ACCEPT") || is("INPUT") || is("WAIT")) {
      add(node(FlowNode::Read, line, names_after(cur.text.substr(cur.pos), "TO")));
    } else if (is("COUNT") || is("SUM")) {
      add(node(FlowNode::Kill, line, names_after(cur.text.substr(cur.pos), "TO")));
    } else if (is("RELEASE") && !cur.keyword("ALL")) {
      add(node(FlowNode::Kill, line, names_from(cur)));
    } else if (first == '@') {
      // The READ that follows may change what the GET names.
      std::vector<std::string> got = names_after(cur.text.substr(cur.pos + 1), "GET");
      if (!got.empty()) add(node(FlowNode::Get, line, {got[0]}));
    }
    // RESTORE, a format file's GETs and a store to a name built by a macro
    // may change a variable too; they are not followed: what they store
    // reaches the message branch at run time.
  }

  void do_(const std::string& target, int line) {
    if (target.empty()) return;
    if (has_macro(target)) {
      out_.calls_any = true;
      add(node(FlowNode::CallAny, line));
      return;
    }
    auto file = called_file(prog_, target);
    if (!file) return;  // the compiler reports it; a missing file changes nothing
    out_.callees.insert(file->key);
    MacroFlow& flow = prog_.macro_flow;
    if (!flow.files.count(file->key)) flow.queued.emplace(file->key, std::pair{file->name, file->bytes});
    add(node(FlowNode::Call, line, {file->key}));
  }

  // STORE t1 + t2 + ... TO v1, v2, ...: each term a quoted text or a
  // variable. Any other value gives the targets a text not known here.
  void store(Cursor& cur, int line) {
    const std::string_view all = cur.text.substr(cur.pos);
    FlowNode n = node(FlowNode::Store, line);
    bool known = true;
    for (;;) {
      const char c = cur.peek();
      if (c == '\'' || c == '"' || c == '[') {
        const size_t e = cur.text.find(c == '[' ? ']' : c, cur.pos + 1);
        if (e == std::string_view::npos) return;
        const std::string text(cur.text.substr(cur.pos + 1, e - cur.pos - 1));
        cur.pos = e + 1;
        // A text with a macro in it is expanded when stored.
        if (has_macro(text)) known = false;
        n.terms.push_back({true, text});
      } else if (is_name_start(c)) {
        std::string name = cur.name();
        if (upper(name) == "M" && cur.pos < cur.text.size() && cur.text[cur.pos] == '.') {
          ++cur.pos;
          name = cur.name();
        }
        const std::string u = upper(name);
        if (name.empty() || cur.peek() == '(' || cur.peek() == '.' || u == "T" || u == "F" || u == "Y" || u == "N")
          known = false;
        n.terms.push_back({false, variable_key(name)});
      } else {
        known = false;
      }
      if (!known || !cur.take('+')) break;
    }
    if (known && cur.keyword("TO")) {
      n.names = names_from(cur);
      for (const auto& [quoted, term] : n.terms)
        if (!quoted)
          for (const std::string& target : n.names) out_.feeds.insert({target, term});
      add(std::move(n));
      return;
    }
    add(node(FlowNode::Read, line, names_after(all, "TO")));
  }
};

// ---- Running a file over sets of texts ----

SharedTexts texts_of(const FlowState& s, const std::string& v) {
  if (auto it = s.vars.find(v); it != s.vars.end()) return it->second;
  return std::make_shared<const FlowTexts>(FlowTexts{FlowText{v, ""}});
}

FlowText joined(const FlowText& a, const std::string& suffix) {
  if (a.base == kManyTexts || a.base == kRunTimeText) return a;
  std::string t = a.text + suffix;
  if (t.size() > kMaxTextLength) t.resize(kMaxTextLength);
  return {a.base, t};
}

bool is_entry_value(const FlowTexts& texts, const std::string& v) {
  return texts.size() == 1 && texts.begin()->base == v && texts.begin()->text.empty();
}

void set_texts(FlowState& s, const std::string& v, SharedTexts texts) {
  if (is_entry_value(*texts, v)) s.vars.erase(v);
  else s.vars[v] = std::move(texts);
}

// "Too many" takes in every other text, so that sets only ever grow.
void bound(FlowTexts& texts) {
  if (texts.size() > kMaxTexts || texts.count(FlowText{kManyTexts, ""})) texts = {FlowText{kManyTexts, ""}};
}

void set_texts(FlowState& s, const std::string& v, FlowTexts texts) {
  bound(texts);
  set_texts(s, v, std::make_shared<const FlowTexts>(std::move(texts)));
}

FlowState join(const FlowState& a, const FlowState& b) {
  if (!a.reached) return b;
  if (!b.reached) return a;
  FlowState out{true, {}};
  for (const FlowState* side : {&a, &b})
    for (const auto& [v, texts] : side->vars) {
      if (out.vars.count(v)) continue;
      const SharedTexts x = texts_of(a, v), y = texts_of(b, v);
      if (x == y || std::includes(x->begin(), x->end(), y->begin(), y->end())) set_texts(out, v, x);
      else if (std::includes(y->begin(), y->end(), x->begin(), x->end())) set_texts(out, v, y);
      else {
        FlowTexts both = *x;
        both.insert(y->begin(), y->end());
        set_texts(out, v, std::move(both));
      }
    }
  return out;
}

// What a called file leaves behind, applied to the caller's state.
FlowState called(const FlowState& s, const FlowState& summary) {
  if (!s.reached) return s;
  if (!summary.reached) return FlowState{};  // it never returns
  FlowState out = s;
  for (const auto& [v, texts] : summary.vars) {
    FlowTexts now;
    for (const FlowText& t : *texts) {
      if (t.base.empty() || t.base == kManyTexts || t.base == kRunTimeText) now.insert(t);
      else {
        const SharedTexts entry = texts_of(s, t.base);
        for (const FlowText& held : *entry) now.insert(joined(held, t.text));
      }
    }
    set_texts(out, v, std::move(now));
  }
  return out;
}

using RawSites = std::map<std::pair<int, std::string>, std::pair<bool, FlowTexts>>;

class FlowRun {
 public:
  FlowRun(Program& prog, FlowFile& file, const std::map<std::string, FlowState>& pending, RawSites* sites)
      : prog_(prog), file_(file), pending_(pending), sites_(sites) {}

  // What the file leaves behind: its state at every RETURN and at its end.
  FlowState summary() {
    if (file_.opaque) return FlowState{true, {}};
    return join(run(file_.body, FlowState{true, {}}), returns_);
  }

 private:
  struct LoopExits {
    FlowState next_pass, after;
  };
  Program& prog_;
  FlowFile& file_;
  const std::map<std::string, FlowState>& pending_;
  RawSites* sites_;
  FlowState returns_;
  std::vector<LoopExits*> loops_;

  FlowState summary_of(const std::string& key) const {
    const MacroFlow& flow = prog_.macro_flow;
    if (auto it = flow.summaries.find(key); it != flow.summaries.end()) return it->second;
    if (auto it = pending_.find(key); it != pending_.end()) return it->second;
    return FlowState{true, {}};
  }

  bool followed(const std::string& v) const { return prog_.macro_flow.followed.count(v) != 0; }

  // Nodes that change no followed variable and cannot leave their block
  // are passed over: most of a program is nothing to the analysis.
  bool matters(FlowNode& n) {
    const int version = prog_.macro_flow.followed_version;
    if (n.checked == version) return n.matters;
    bool m = true;
    if (n.kind == FlowNode::Store || n.kind == FlowNode::Read || n.kind == FlowNode::Get || n.kind == FlowNode::Kill) {
      m = std::any_of(n.names.begin(), n.names.end(), [&](const std::string& v) { return followed(v); });
    } else if (n.kind == FlowNode::If || n.kind == FlowNode::While || n.kind == FlowNode::Case) {
      m = false;
      for (auto& arm : n.arms)
        for (FlowNode& child : arm) m = matters(child) || m;
    }
    n.checked = version;
    n.matters = m;
    return m;
  }

  FlowState run(std::vector<FlowNode>& body, FlowState s) {
    for (FlowNode& n : body) {
      if (!matters(n)) continue;
      if (--prog_.macro_flow.budget <= 0) throw FlowExhausted{};
      s = step(n, std::move(s));
    }
    return s;
  }

  FlowState step(FlowNode& n, FlowState s) {
    switch (n.kind) {
      case FlowNode::Store: {
        if (!s.reached) return s;
        FlowTexts value{FlowText{"", ""}};
        for (size_t k = 0; k < n.terms.size(); ++k) {
          const auto& [quoted, term] = n.terms[k];
          const FlowTexts part = quoted ? FlowTexts{FlowText{"", term}} : *texts_of(s, term);
          FlowTexts next;
          for (const FlowText& x : value)
            for (const FlowText& y : part) {
              if (x.base == kManyTexts || y.base == kManyTexts) next.insert(FlowText{kManyTexts, ""});
              else if (x.base == kRunTimeText || y.base == kRunTimeText) next.insert(FlowText{kRunTimeText, ""});
              else if (y.base.empty()) next.insert(joined(x, y.text));
              else if (k == 0) next.insert(y);  // the entry value of a variable leads; later it is unknown
            }
          bound(next);
          value = std::move(next);
        }
        const auto shared = std::make_shared<const FlowTexts>(std::move(value));
        for (const std::string& v : n.names)
          if (followed(v)) set_texts(s, v, shared);
        return s;
      }
      case FlowNode::Read:
      case FlowNode::Kill:
        if (s.reached)
          for (const std::string& v : n.names)
            if (followed(v)) set_texts(s, v, n.kind == FlowNode::Read ? FlowTexts{FlowText{kRunTimeText, ""}} : FlowTexts{});
        return s;
      case FlowNode::Get:
        if (s.reached)
          for (const std::string& v : n.names)
            if (followed(v)) {
              FlowTexts texts = *texts_of(s, v);
              texts.insert(FlowText{kRunTimeText, ""});
              set_texts(s, v, std::move(texts));
            }
        return s;
      case FlowNode::Call:
        return called(s, summary_of(n.names[0]));
      case FlowNode::CallAny: {
        FlowState out = s;  // a name of no file prints a message and goes on
        for (const std::string& key : prog_.macro_flow.any_files) out = join(out, called(s, summary_of(key)));
        return out;
      }
      case FlowNode::If:
        return join(run(n.arms[0], s), n.arms.size() > 1 ? run(n.arms[1], s) : s);
      case FlowNode::Case: {
        FlowState out = n.otherwise ? FlowState{} : s;
        for (auto& arm : n.arms) out = join(out, run(arm, s));
        return out;
      }
      case FlowNode::While: {
        // The head kept from earlier passes is never more than what the
        // loop reaches now: what calls leave behind only grows.
        FlowState& head = file_.loop_heads[static_cast<size_t>(n.loop)];
        head = join(head, s);
        FlowState after;
        for (;;) {
          LoopExits exits;
          loops_.push_back(&exits);
          const FlowState end = run(n.arms[0], head);
          loops_.pop_back();
          after = join(after, exits.after);
          if (n.unclosed) after = join(after, end);  // the end of the file returns
          FlowState next = join(head, n.unclosed ? exits.next_pass : join(end, exits.next_pass));
          if (next == head) break;
          head = std::move(next);
        }
        return join(head, after);  // the condition is false at the head, or an EXIT
      }
      case FlowNode::Loop:
        if (loops_.empty()) return s;
        loops_.back()->next_pass = join(loops_.back()->next_pass, s);
        return FlowState{};
      case FlowNode::Exit:
        if (loops_.empty()) return s;
        loops_.back()->after = join(loops_.back()->after, s);
        return FlowState{};
      case FlowNode::Return:
        returns_ = join(returns_, s);
        return FlowState{};
      case FlowNode::Stop:
        return FlowState{};
      case FlowNode::Macro:
        if (sites_) {
          auto& [reached, texts] = (*sites_)[{n.line, n.names[0]}];
          if (s.reached) {
            reached = true;
            const SharedTexts held = texts_of(s, n.names[0]);
            texts.insert(held->begin(), held->end());
          }
        }
        return s;
    }
    return s;
  }
};

// Reads the file with `key` into the analysis unless it is there already;
// false when it is known by no name.
bool read_file(Program& prog, const std::string& key) {
  MacroFlow& flow = prog.macro_flow;
  if (flow.files.count(key)) return true;
  std::string name, bytes;
  if (auto q = flow.queued.find(key); q != flow.queued.end()) {
    std::tie(name, bytes) = q->second;
    flow.queued.erase(q);
  } else if (auto it = prog.proc_by_key.find(key); it != prog.proc_by_key.end()) {
    name = prog.procs[static_cast<size_t>(it->second)].name;
    bytes = prog.procs[static_cast<size_t>(it->second)].bytes;
  } else {
    return false;
  }
  FlowParser(prog, flow.files[key]).parse(name, bytes);
  return true;
}

// The command files a DO of a macro name may call: every one of the application.
void find_any_files(Program& prog) {
  MacroFlow& flow = prog.macro_flow;
  if (flow.any_known) return;
  flow.any_known = true;
  if (!prog.options.source_files) return;
  for (const std::string& n : prog.options.source_files()) {
    const std::string u = upper(n);
    if (!(u.ends_with(".PRG") || u.ends_with(".CMD"))) continue;
    auto file = source_of(prog, n);
    if (!file) continue;
    flow.any_files.push_back(file->key);
    if (!flow.files.count(file->key)) flow.queued.emplace(file->key, std::pair{file->name, file->bytes});
  }
}

// The file with `key` and every file it reaches, read; in call order.
std::vector<std::string> reachable(Program& prog, const std::string& key) {
  MacroFlow& flow = prog.macro_flow;
  std::vector<std::string> work{key}, found;
  std::set<std::string> seen;
  while (!work.empty()) {
    const std::string k = work.back();
    work.pop_back();
    if (!seen.insert(k).second || !read_file(prog, k)) continue;
    found.push_back(k);
    const FlowFile& file = flow.files[k];
    work.insert(work.end(), file.callees.begin(), file.callees.end());
    if (file.calls_any) {
      find_any_files(prog);
      work.insert(work.end(), flow.any_files.begin(), flow.any_files.end());
    }
  }
  return found;
}

// The followed variables over every file read so far. When they grow, the
// summaries made without the new ones are dropped.
void follow_variables(Program& prog) {
  MacroFlow& flow = prog.macro_flow;
  std::set<std::string> now = flow.followed;
  for (const auto& [key, file] : flow.files) now.insert(file.macros.begin(), file.macros.end());
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [key, file] : flow.files)
      for (const auto& [target, variable] : file.feeds)
        if (now.count(target) && now.insert(variable).second) grew = true;
  }
  if (now == flow.followed) return;
  flow.followed = std::move(now);
  ++flow.followed_version;
  flow.summaries.clear();
  for (auto& [key, file] : flow.files) file.loop_heads.assign(file.loop_heads.size(), FlowState{});
}

// Summaries for the file with `key` and every file it reaches that has
// none yet, run together until none changes.
void summarize(Program& prog, const std::string& key) {
  MacroFlow& flow = prog.macro_flow;
  // Callees first: most callers then see their callees' whole effect at once.
  std::vector<std::string> group;
  for (const std::string& k : reachable(prog, key))
    if (!flow.summaries.count(k)) group.insert(group.begin(), k);
  std::map<std::string, FlowState> pending;
  for (const std::string& k : group) pending[k] = FlowState{};
  for (bool changed = true; changed;) {
    changed = false;
    for (const std::string& k : group) {
      FlowState now = join(pending[k], FlowRun(prog, flow.files[k], pending, nullptr).summary());
      if (now != pending[k]) {
        pending[k] = std::move(now);
        changed = true;
      }
    }
  }
  for (auto& [k, s] : pending) flow.summaries[k] = std::move(s);
}

void analyse(Program& prog, const std::string& key) {
  MacroFlow& flow = prog.macro_flow;
  auto& sites = flow.sites[key];
  // The whole application is read first, so that the followed variables
  // are known before any summary is made.
  reachable(prog, prog.procs[0].key);
  if (reachable(prog, key).empty()) return;
  follow_variables(prog);
  summarize(prog, key);
  FlowFile& file = flow.files[key];
  RawSites raw;
  FlowRun(prog, file, {}, &raw).summary();
  for (const auto& [at, found] : raw) {
    MacroSite site;
    site.reached = found.first;
    for (const FlowText& t : found.second) {
      if (t.base == kManyTexts) site.many = true;
      else if (t.base == kRunTimeText) site.run_time = true;
      else if (t.base.empty()) site.texts.push_back(t.text);
    }
    sites[at] = std::move(site);
  }
}

}  // namespace

MacroSite macro_site(Program& prog, const std::string& key, int line, const std::string& variable) {
  MacroFlow& flow = prog.macro_flow;
  const MacroSite given_up{.reached = true, .many = true, .texts = {}};
  if (flow.budget <= 0) return given_up;
  if (!flow.sites.count(key)) {
    try {
      analyse(prog, key);
    } catch (const FlowExhausted&) {
      flow.budget = 0;
      return given_up;
    }
  }
  const auto& sites = flow.sites[key];
  if (auto it = sites.find({line, variable}); it != sites.end()) return it->second;
  if (flow.files.count(key) && flow.files[key].opaque) return given_up;
  return MacroSite{.reached = true, .texts = {}};
}

}  // namespace zev::compiler
