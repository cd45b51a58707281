// The expression parser: recursive descent over the run-time compiler's
// tokens, emitting the same instructions, plus macro-aware texts.
#include "compiler/expression.h"

#include "values/binary_ops.h"
#include "values/unary_ops.h"

namespace zev::compiler {

namespace {

// Compiles the text of an expression to stack code in which operands come before their operator.
// The parser keeps one token of lookahead, and each level from expr() down to primary() calls the
// next tighter one before it loops over its own operators, so the order of the calls is the
// precedence. While it parses, the position lives in that token and returns to the cursor only
// through expression() or sync(). The text of a macro is put together by emitted code at run time,
// and one that stands as an operand is then compiled there too.
enum class T : uint8_t {
  End, Open, Close, Comma, Plus, Minus, Star, Slash, Lt, Gt, Eq, Ne, Le, Ge, And, Or, Not,
  Dollar, At, Bang, Hash, String, Unclosed, Name, Number, Logical, Func, Eof, Macro, Other
};

// start and end are offsets into the line, end being one past the token, and the next token is
// read from end. For Unclosed, text holds the missing closing character, which primary() names in
// its message.
struct Tok {
  T kind = T::End;
  size_t start = 0, end = 0;
  std::string text;  // string contents, name (upper-cased), number digits, macro text, function name
  int prefix = 0;    // name prefix code: 0 none, 1 P., 2 S., 3 M.
  bool truth = false;
};

// A match puts the full name from this table into the token, so INKE( arrives in factor() as INKEY
// and the comparisons there need no abbreviations.
constexpr const char* kFunctions[] = {"TYPE", "INT", "VAL", "LEN", "CHR", "FILE", "TRIM", "RANK", "TEST",
                                      "STR", "PEEK", "DATE", "INKEY", "TIME"};

class Parser {
 public:
  // The first token is read here, so the cursor must already stand where the expression begins,
  // and a malformed first token throws from the constructor.
  Parser(Cursor& cur, Literals& lits) : cur_(cur), lits_(lits) { tok_ = lex(cur_.pos); }

  Fragment expression() {
    Fragment f;
    expr(f);
    // The cursor ends on the token that stopped the expression, past the blanks before it; whether
    // that token may follow is for the caller to decide. When parsing throws, the cursor is not
    // moved.
    cur_.pos = tok_.start;
    return f;
  }
  Tok& tok() { return tok_; }
  void advance() { tok_ = lex(tok_.end); }
  void sync() { cur_.pos = tok_.start; }
  void factor_public(Fragment& f) { factor(f); }

 private:
  [[noreturn]] void fail(const std::string& message, size_t at) {
    throw CompileError{static_cast<int>(at) + 1, message};
  }

  // Reads a macro-aware run (name characters, &name and a '.' after a
  // macro name) starting at i.
  size_t macro_run(size_t i) {
    // In &slot.x the '.' ends the name slot and the run goes on through x; a '.' that does not
    // follow a macro name ends the run.
    const std::string_view s = cur_.text;
    while (i < s.size()) {
      if (is_name_char(s[i])) {
        ++i;
      } else if (s[i] == '&' && i + 1 < s.size() && is_name_start(s[i + 1])) {
        ++i;
        while (i < s.size() && is_name_char(s[i])) ++i;
        if (i < s.size() && s[i] == '.') ++i;
      } else {
        break;
      }
    }
    return i;
  }

  Tok lex(size_t i) {
    const std::string_view s = cur_.text;
    while (i < s.size() && is_blank(s[i])) ++i;
    Tok t;
    t.start = i;
    // The token at the end of the line is empty, so advancing past it gives End again and never
    // reads outside the text.
    if (i >= s.size()) {
      t.end = i;
      return t;
    }
    const char c = s[i];
    auto one = [&](T k, size_t n = 1) {
      t.kind = k;
      t.end = i + n;
      return t;
    };
    // Some characters have two meanings that only the parser can tell apart: in # # 5 the first is
    // the record number, read by factor(), and the second is the not-equal operator, read by
    // cmp(). The lexer therefore gives both the same kind.
    switch (c) {
      case '(': return one(T::Open);
      case ')': return one(T::Close);
      case ',': return one(T::Comma);
      case '+': return one(T::Plus);
      case '-': return one(T::Minus);
      case '*': return one(T::Star);
      case '/': return one(T::Slash);
      case '=': return one(T::Eq);
      case '$': return one(T::Dollar);
      case '@': return one(T::At);
      case '!': return one(T::Bang);
      case '#': return one(T::Hash);
      case '<':
        if (i + 1 < s.size() && s[i + 1] == '=') return one(T::Le, 2);
        if (i + 1 < s.size() && s[i + 1] == '>') return one(T::Ne, 2);
        return one(T::Lt);
      case '>':
        if (i + 1 < s.size() && s[i + 1] == '=') return one(T::Ge, 2);
        return one(T::Gt);
      default: break;
    }
    if (c == '"' || c == '\'' || c == '[') {
      // The first closing character ends the string and there is no escape, so a text with an
      // apostrophe in it must stand in double quotes or brackets.
      const char close = c == '[' ? ']' : c;
      const size_t e = s.find(close, i + 1);
      if (e == std::string_view::npos) {
        // An error only where an operand is wanted: after a whole
        // expression it is text after the statement.
        t.kind = T::Unclosed;
        t.text = std::string(1, close);
        t.end = s.size();
        return t;
      }
      t.kind = T::String;
      t.text = std::string(s.substr(i + 1, e - i - 1));
      t.end = e + 1;
      return t;
    }
    // An '&' with no letter after it falls through to Other, which lets primary() give && a
    // message of its own.
    if (c == '&' && i + 1 < s.size() && is_name_start(s[i + 1])) {
      t.kind = T::Macro;
      t.end = macro_run(i);
      t.text = std::string(s.substr(i, t.end - i));
      return t;
    }
    if (is_name_start(c)) {
      size_t j = i;
      // The '.' must directly follow the letter: P.COUNT gives prefix 1 and the name COUNT, while
      // in P .AND. the P stays a name.
      if (j + 1 < s.size() && s[j + 1] == '.' && (c == 'M' || c == 'm' || c == 'P' || c == 'p' || c == 'S' || c == 's')) {
        t.prefix = (c == 'P' || c == 'p') ? 1 : (c == 'S' || c == 's') ? 2 : 3;
        j += 2;
      }
      size_t e = j;
      while (e < s.size() && is_name_char(s[e])) ++e;
      if (e < s.size() && s[e] == '&' && e + 1 < s.size() && is_name_start(s[e + 1])) {
        // A name with a macro in it (m&slot) is looked up by its expanded text.
        t.kind = T::Macro;
        t.end = macro_run(i);
        t.text = std::string(s.substr(i, t.end - i));
        return t;
      }
      if (e == j) fail("a name is expected after the prefix", i);
      const std::string word = upper(s.substr(j, e - j));
      t.end = e;
      t.text = word;
      // These words are constants only without a prefix, so a variable called T is reached as M.T.
      if (t.prefix == 0) {
        if (word == "T" || word == "Y" || word == "F" || word == "N") {
          t.kind = T::Logical;
          t.truth = word == "T" || word == "Y";
          return t;
        }
        if (word == "EOF") {
          t.kind = T::Eof;
          return t;
        }
        size_t k = e;
        while (k < s.size() && is_blank(s[k])) ++k;
        // A function name counts as one only when '(' follows, blanks allowed between; DATE
        // without it is an ordinary name.
        if (k < s.size() && s[k] == '(') {
          for (const char* f : kFunctions) {
            if (keyword_matches(word, f)) {
              t.kind = T::Func;
              t.text = f;
              return t;
            }
          }
        }
      }
      t.kind = T::Name;
      return t;
    }
    if ((c >= '0' && c <= '9') || (c == '.' && i + 1 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '9')) {
      size_t e = i;
      bool point = false;
      while (e < s.size() && ((s[e] >= '0' && s[e] <= '9') || s[e] == '.')) {
        if (s[e] == '.') {
          // A '.' before a letter begins an operator rather than a fraction: 5.AND. is read as the
          // number 5 and then .AND., and 1.5.AND. as 1.5 and .AND.
          if (e + 1 < s.size() && is_name_start(s[e + 1])) break;
          if (point) fail("a number holds one decimal point", e);
          point = true;
        }
        ++e;
      }
      t.kind = T::Number;
      t.text = std::string(s.substr(i, e - i));
      t.end = e;
      return t;
    }
    if (c == '.') {
      size_t e = i + 1;
      while (e < s.size() && !is_blank(s[e]) && s[e] != '.') ++e;
      if (e < s.size() && s[e] == '.') ++e;
      const std::string w = upper(s.substr(i, e - i));
      t.end = e;
      if (w == ".NOT.") { t.kind = T::Not; return t; }
      if (w == ".AND.") { t.kind = T::And; return t; }
      if (w == ".OR.") { t.kind = T::Or; return t; }
      if (w == ".T." || w == ".Y." || w == ".F." || w == ".N.") {
        t.kind = T::Logical;
        t.truth = w == ".T." || w == ".Y.";
        return t;
      }
      // This is thrown as soon as the token is read, even as lookahead after a whole expression,
      // unlike an unclosed string, which is refused only as an operand.
      fail("'" + std::string(s.substr(i, e - i)) + "' is not an operator", i);
    }
    // Any other character becomes a token of its own: after an operand it ends the expression, and
    // in place of one primary() refuses it.
    t.kind = T::Other;
    t.end = i + 1;
    return t;
  }

  void expect(T kind, const char* what) {
    if (tok_.kind != kind) fail(std::string(what) + " is expected here", tok_.start);
    advance();
  }

  void expr(Fragment& f) {
    conj(f);
    // No jump is emitted, so the code of the right operand runs whatever the left one gave; the
    // same holds for .AND.
    while (tok_.kind == T::Or) {
      advance();
      conj(f);
      emit(f, OP_BINARY_OP, 0x00);
    }
  }
  void conj(Fragment& f) {
    neg(f);
    while (tok_.kind == T::And) {
      advance();
      neg(f);
      emit(f, OP_BINARY_OP, 0x01);
    }
  }
  // .NOT. takes in a whole comparison, so .NOT. a = b negates a = b. A second .NOT. needs
  // parentheses, which bring the parser back through expr().
  void neg(Fragment& f) {
    if (tok_.kind != T::Not) {
      cmp(f);
      return;
    }
    advance();
    if (tok_.kind == T::Not) fail(".NOT. cannot follow .NOT.", tok_.start);
    cmp(f);
    emit(f, OP_UNARY_OP, 0);
  }
  void cmp(Fragment& f) {
    sum(f);
    // Comparisons chain from the left: a = b = c compares the result of a = b with c.
    for (;;) {
      uint32_t op;
      switch (tok_.kind) {
        case T::Lt: op = 0x1C; break;
        case T::Gt: op = 0x1D; break;
        case T::Eq: op = 0x1B; break;
        case T::Ne: case T::Hash: op = 0x1A; break;
        case T::Le: op = 0x19; break;
        case T::Ge: op = 0x18; break;
        case T::Dollar: op = 0x10; break;
        default: return;
      }
      advance();
      sum(f);
      emit(f, OP_BINARY_OP, op);
    }
  }
  // Emitting each operator right after its second operand groups from the left: 10 - 3 - 2 gives
  // 10, 3, 0x20, 2, 0x20, which is 5.
  void sum(Fragment& f) {
    prod(f);
    while (tok_.kind == T::Plus || tok_.kind == T::Minus) {
      const bool plus = tok_.kind == T::Plus;
      advance();
      prod(f);
      emit(f, OP_BINARY_OP, plus ? 0x21 : 0x20);
    }
  }
  void prod(Fragment& f) {
    factor(f);
    while (tok_.kind == T::Star || tok_.kind == T::Slash) {
      const bool mul = tok_.kind == T::Star;
      advance();
      factor(f);
      emit(f, OP_BINARY_OP, mul ? 0x22 : 0x23);
    }
  }

  // Arguments up to ')': returns how many.
  int arguments(Fragment& f) {
    // At least one argument is read, so empty parentheses fail on the ')' in primary() and not in
    // the caller's check of the count.
    expect(T::Open, "'('");
    int n = 0;
    for (;;) {
      expr(f);
      ++n;
      if (tok_.kind == T::Comma) {
        advance();
        continue;
      }
      expect(T::Close, "')'");
      return n;
    }
  }

  void factor(Fragment& f) {
    // Nesting is bounded so that a hostile line cannot exhaust the stack.
    struct Depth {
      // Parentheses, arguments and signs all come back through factor(), so counting here covers
      // every kind of nesting. The destructor lowers the count when a fault is thrown as well.
      int& d;
      explicit Depth(int& depth) : d(depth) { ++d; }
      ~Depth() { --d; }
    } depth(depth_);
    if (depth_ > kMaxNesting) fail("the expression nests too deeply", tok_.start);
    // A copy is needed because advance() overwrites tok_, while the kind, text and start are still
    // used below.
    const Tok t = tok_;
    auto count = [&](int n, int lo, int hi, const char* name) {
      if (n < lo || n > hi)
        fail(std::string(name) + " takes " + (lo == hi ? std::to_string(lo) : std::to_string(lo) + " or " + std::to_string(hi)) +
                 " argument" + (hi > 1 ? "s" : ""),
             t.start);
    };
    switch (t.kind) {
      case T::Func: {
        advance();
        if (t.text == "DATE" || t.text == "INKEY" || t.text == "TIME") {
          expect(T::Open, "'('");
          expect(T::Close, "')'");
          emit(f, t.text == "DATE" ? OP_DATE : t.text == "INKEY" ? OP_INKEY : OP_TIME);
          return;
        }
        const int n = arguments(f);
        if (t.text == "STR") {
          count(n, 2, 3, "STR");
          // OP_STR is given three operands in either form, so STR(x,5) is compiled as STR(x,5,0).
          if (n == 2) emit(f, OP_INT_CONST, 0);
          emit(f, OP_STR);
          return;
        }
        count(n, 1, 1, t.text.c_str());
        if (t.text == "PEEK") {
          emit(f, OP_PEEK);
          return;
        }
        static const struct { const char* name; uint32_t code; } kUnary[] = {
            {"TYPE", 3}, {"INT", 4}, {"VAL", 5}, {"LEN", 6}, {"CHR", 7},
            {"FILE", 8}, {"TRIM", 9}, {"RANK", 10}, {"TEST", 11}};
        for (const auto& u : kUnary)
          if (t.text == u.name) emit(f, OP_UNARY_OP, u.code);
        return;
      }
      case T::Bang:
      case T::Dollar:
      case T::At: {
        advance();
        if (tok_.kind != T::Open) fail(std::string("'") + cur_.text[t.start] + "' needs '(' here", t.start);
        const int n = arguments(f);
        if (t.kind == T::Bang) {
          count(n, 1, 1, "!");
          emit(f, OP_UNARY_OP, 2);
        } else if (t.kind == T::Dollar) {
          count(n, 2, 3, "$");
          // As with STR, the third operand is filled in when it is left out: $(s,2) is compiled as
          // $(s,2,500).
          if (n == 2) emit(f, OP_INT_CONST, 500);
          emit(f, OP_SUBSTR);
        } else {
          count(n, 2, 2, "@");
          emit(f, OP_BINARY_OP, 0x08);
        }
        return;
      }
      case T::Eof: advance(); emit(f, OP_EOF); return;
      case T::Hash: advance(); emit(f, OP_RECNO); return;
      case T::Star: advance(); emit(f, OP_DELETED); return;
      default: primary(f); return;
    }
  }

  void primary(Fragment& f) {
    const Tok t = tok_;
    switch (t.kind) {
      case T::Plus: advance(); factor(f); return;
      // The sign takes a single factor, so -2*3 emits 2, the negation, 3 and the multiplication. A
      // leading plus emits nothing of its own.
      case T::Minus: advance(); factor(f); emit(f, OP_UNARY_OP, 1); return;
      case T::Number: advance(); emit_number(f, lits_, t.text); return;
      // The low byte of both values is 0x80, which emit_text() never puts last in a short
      // constant, so a logical cannot be mistaken for a short text.
      case T::Logical: advance(); emit(f, OP_SHORT_CONST, t.truth ? 0x180 : 0x80); return;
      case T::String:
        advance();
        if (has_macro(t.text)) emit_macro_text(f, lits_, t.text);
        else emit_text(f, lits_, t.text);
        return;
      case T::Name:
        // The name goes out as text with the prefix code as the operand of OP_PUSH_NAME; whether
        // such a name exists is not checked here.
        advance();
        emit_text(f, lits_, t.text);
        emit(f, OP_PUSH_NAME, static_cast<uint32_t>(t.prefix));
        return;
      case T::Macro:
        advance();
        // A macro inside quotes stops at the joined text; one that stands bare as an operand also
        // gets OP_MACRO_EXPR, which takes that text as an expression.
        emit_macro_text(f, lits_, t.text);
        emit(f, OP_MACRO_EXPR);
        return;
      case T::Open:
        advance();
        expr(f);
        expect(T::Close, "')'");
        return;
      case T::End: fail("an expression is expected here", t.start);
      case T::Unclosed: fail("this string has no closing " + t.text, t.start);
      default:
        if (cur_.text.substr(t.start).starts_with("&&")) {
          Cursor at{cur_.text, t.start};
          fail(at.unexpected(), t.start);
        }
        fail("'" + std::string(cur_.text.substr(t.start, t.end - t.start)) + "' cannot start an operand", t.start);
    }
  }

  static constexpr int kMaxNesting = 200;
  Cursor& cur_;
  Literals& lits_;
  Tok tok_;
  int depth_ = 0;
};

}  // namespace

// The test is the one emit_macro_text() uses to find a macro, so the two agree on which texts hold
// one; in 'A & B' the '&' is plain text.
bool has_macro(std::string_view text) {
  for (size_t i = 0; i + 1 < text.size(); ++i)
    if (text[i] == '&' && is_name_start(text[i + 1])) return true;
  return false;
}

// Leaves one text on the stack, whatever the number of parts, because each part after the first is
// joined at once. 'Hi &who.!' emits 'Hi ', then who with OP_MACRO_SUBST 1, a join, '!' and a join;
// the '.' is swallowed.
void emit_macro_text(Fragment& f, Literals& lits, std::string_view text) {
  int parts = 0;
  auto joined = [&] {
    if (++parts > 1) emit(f, OP_BINARY_OP, 0x21);
  };
  size_t i = 0;
  std::string plain;
  auto flush = [&] {
    if (plain.empty()) return;
    emit_text(f, lits, plain);
    joined();
    plain.clear();
  };
  while (i < text.size()) {
    if (!(text[i] == '&' && i + 1 < text.size() && is_name_start(text[i + 1]))) {
      plain += text[i++];
      continue;
    }
    // The plain text gathered so far must go out before the macro, or the parts would be joined in
    // the wrong order.
    flush();
    // A chain of macros written together (&a&b): the text up to the last
    // '&' is pushed as written and the last name is joined by the + that
    // expands the result from its last '&', again and again.
    size_t start = i, last = i;
    size_t e = i;
    for (;;) {
      last = e;
      ++e;
      while (e < text.size() && is_name_char(text[e])) ++e;
      if (e + 1 < text.size() && text[e] == '&' && is_name_start(text[e + 1])) continue;
      break;
    }
    bool dot = e < text.size() && text[e] == '.';
    const std::string_view name = text.substr(last + 1, e - last - 1);
    // For &a&b. start is 0 and last is 2, so the texts '&a&' and 'b.' are pushed for 0x61; the '.'
    // travels in the text here, not as an operand. In &a.&b the '.' breaks the chain, and the two
    // are separate macros joined by 0x21.
    if (last == start) {
      emit_text(f, lits, name);
      emit(f, OP_MACRO_SUBST, dot ? 1 : 0);
    } else {
      emit_text(f, lits, text.substr(start, last - start + 1));
      emit_text(f, lits, dot ? std::string(name) + "." : std::string(name));
      emit(f, OP_BINARY_OP, 0x61);
    }
    joined();
    i = e + (dot ? 1 : 0);
  }
  flush();
  // An empty text still has to push one value, since the code after it expects an operand.
  if (parts == 0) emit_text(f, lits, "");
}

Fragment expr_compile(Cursor& cur, Literals& lits) {
  Parser p(cur, lits);
  return p.expression();
}

Fragment expr_coordinate(Cursor& cur, Literals& lits, bool row) {
  // A '$' first in a coordinate means the cursor position, so it must be caught before the parser,
  // which would take it for the substring function and ask for '('.
  if (cur.peek() != '$') return expr_compile(cur, lits);
  ++cur.pos;
  Fragment f;
  // The cursor-position function gives the row less one, so the row adds it back.
  emit(f, OP_ROW_COL, row ? 1 : 0);
  if (row) {
    emit(f, OP_INT_CONST, 1);
    emit(f, OP_BINARY_OP, 0x21);
  }
  const char sign = cur.peek();
  if (sign == '+' || sign == '-') {
    ++cur.pos;
    // The parser reads its first token on construction, so it is made only once the sign is
    // consumed. In $+1+2 it takes the 1 and sync() leaves the cursor on +2 for the caller.
    Parser p(cur, lits);
    Fragment g;
    // One operand after the sign, as '$+1' is read.
    p.factor_public(g);
    p.sync();
    // The operand follows the position and precedes the operator: for a row, $-2 emits the
    // position, 1, 0x21, 2 and 0x20.
    append(f, g);
    emit(f, OP_BINARY_OP, sign == '+' ? 0x21 : 0x20);
  }
  return f;
}

}  // namespace zev::compiler
