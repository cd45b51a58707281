// The expression compiler: tokenizer, keyword abbreviation and the
// recursive-descent grammar, emitting into a bounded code buffer and literal
// pool. Any fault (a bad token, text left over, a full buffer) fails the
// whole compilation; nothing is ever written past a buffer.
#include "values/expr_compiler.h"

#include <cstring>

#include "machine/opcodes.h"
#include "values/binary_ops.h"
#include "values/unary_ops.h"

namespace zev {

namespace {

// Turns expression text into three-byte stack instructions in a single pass, with one token of
// lookahead. next() classifies the token at pos_ and leaves its text between start_ and end_; the
// grammar methods, from expression() down to primary(), test token_, call next() to move on, and
// emit operands before their operator, so 1+2*3 becomes 1, 2, 3, multiply, add. Longer texts and
// all numbers go to the literal pool and are addressed by offset. A fault sets error_, which is
// never cleared; from then on next() yields only kEnd, so the loops and the recursion unwind and
// compile() returns false.
enum Token : int {
  kEnd = 0,
  kOpen = 2,
  kClose = 3,
  kSlash = 5,
  kPlus = 6,
  kMinus = 7,
  kLess = 8,
  kGreater = 9,
  kEqual = 10,
  kNotEqual = 11,
  kLessEqual = 12,
  kGreaterEqual = 13,
  kAnd = 14,
  kOr = 15,
  kDollar = 16,
  kAt = 17,
  kString = 25,
  kName = 28,  // 29, 30, 31: with the prefix P., S., M.
  kNumber = 33,
  kComma = 39,
  kLogical = 40,
  kEof = 43,
  kStr = 44,
  kDate = 46,
  kNot = 47,
  kBang = 49,
  kType = 50,
  kInt = 51,
  kVal = 52,
  kLen = 53,
  kChr = 54,
  kTest = 55,
  kFile = 57,
  kTrim = 58,
  kRank = 59,
  kHash = 60,
  kStar = 61,
  kInkey = 63,
  kTime = 64,
  kPeek = 65,
};

struct Keyword {
  const char* word;
  int token;
};

// Words that are functions only when a `(` follows them.
constexpr Keyword kFunctionWords[] = {
    {"DATE", kDate}, {"INKEY", kInkey}, {"TYPE", kType}, {"INT", kInt},   {"VAL", kVal},
    {"STR", kStr},   {"LEN", kLen},     {"CHR", kChr},   {"FILE", kFile}, {"TIME", kTime},
    {"TRIM", kTrim}, {"RANK", kRank},   {"TEST", kTest}, {"PEEK", kPeek},
};

// Unary-function operands of the one-argument functions.
int unary_operand(int token) {
  UnaryFunction f;
  switch (token) {
    case kBang: f = UnaryFunction::UPPER; break;
    case kType: f = UnaryFunction::TYPE; break;
    case kInt: f = UnaryFunction::INT; break;
    case kVal: f = UnaryFunction::VAL; break;
    case kLen: f = UnaryFunction::LEN; break;
    case kChr: f = UnaryFunction::CHR; break;
    case kFile: f = UnaryFunction::FILE; break;
    case kTrim: f = UnaryFunction::TRIM; break;
    case kRank: f = UnaryFunction::RANK; break;
    case kTest: f = UnaryFunction::TEST; break;
    // Not reached from function(): factor() passes it only tokens that have a case here or a case
    // of their own in function().
    default: return -1;
  }
  return static_cast<int>(f);
}

constexpr int kMaxNumberDigits = 63;

// Operands of BINARY_OP.
constexpr uint16_t kOpOr = binary_op::OR, kOpAnd = binary_op::AND, kOpAt = binary_op::AT,
                   kOpContains = binary_op::CONTAINS, kOpGreaterEqual = binary_op::GE,
                   kOpLessEqual = binary_op::LE, kOpNotEqual = binary_op::NE, kOpEqual = binary_op::EQ,
                   kOpLess = binary_op::LT, kOpGreater = binary_op::GT, kOpSub = binary_op::SUB,
                   kOpAdd = binary_op::ADD, kOpMul = binary_op::MUL, kOpDiv = binary_op::DIV;
constexpr uint16_t kUnaryNot = static_cast<uint16_t>(UnaryFunction::NOT),
                   kUnaryNegate = static_cast<uint16_t>(UnaryFunction::MINUS);
// The low byte has bit 7 set, which emit_text never allows in a short text constant, so logical
// values and characters cannot be confused. The high byte tells true (1) from false (0).
constexpr uint16_t kShortTrue = 0x180, kShortFalse = 0x80;
// The literal form of built-in opcodes: bit 7 set, low bits 1.
constexpr uint8_t kLiteralForm = 0x81;

bool is_blank(uint8_t c) { return c == ' ' || c == '\t'; }
bool is_letter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }
bool is_name_char(uint8_t c) { return is_letter(c) || is_digit(c) || c == ':'; }
uint8_t upper(uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 32) : c; }

// A token matches a keyword when it equals it, or is an abbreviation of at
// least four letters of a keyword of at least four; never when longer.
bool keyword_matches(const uint8_t* token, int n, const char* word) {
  const int w = static_cast<int>(std::strlen(word));
  // INKE( is taken as INKEY, but INK( is not, and neither is INKEYS(. A three-letter word such as
  // LEN must be written in full.
  if (n > w || (n < w && n < 4)) return false;
  for (int i = 0; i < n; ++i)
    if (upper(token[i]) != static_cast<uint8_t>(word[i])) return false;
  return true;
}

bool word_is(const uint8_t* token, int n, const char* word) {
  return n == static_cast<int>(std::strlen(word)) && keyword_matches(token, n, word);
}

// One object compiles one text: pos_ and error_ are never reset. It keeps a pointer to the text
// and a reference to the output, so both must outlive it.
class Compiler {
 public:
  Compiler(const uint8_t* text, int length, CompiledExpr& out) : src_(text), len_(length), out_(out) {
    while (len_ > 0 && is_blank(src_[len_ - 1])) --len_;
    out_.instructions = 0;
    out_.literal_bytes = 0;
  }

  bool compile() {
    next();
    expression();
    emit(kExprEnd, 0);
    // Text left over shows up as a token other than kEnd: in "1 2" the grammar stops at the 2.
    // error_ is read after the end instruction is emitted, because that emit can itself overflow
    // the code buffer.
    return !error_ && token_ == kEnd;
  }

 private:
  // ---- Tokenizer ----------------------------------------------------------

  void next() {
    // emit() and literal_space() set error_ but leave token_ as it was; this test turns such an
    // error into kEnd at the next step.
    if (error_) {
      token_ = kEnd;
      return;
    }
    while (pos_ < len_ && is_blank(src_[pos_])) ++pos_;
    start_ = end_ = pos_;
    if (pos_ >= len_) {
      token_ = kEnd;
      return;
    }
    const uint8_t c = src_[pos_];
    // A bracketed string ends at ], the others at the quote that opened them. There is no escape,
    // so a quote can only appear inside a string delimited by another kind.
    if (c == '"' || c == '\'' || c == '[') {
      const uint8_t close = c == '[' ? ']' : c;
      int i = pos_ + 1;
      while (i < len_ && src_[i] != close) ++i;
      // An unclosed string fails, and so does an empty one; emit_text relies on this, since it
      // reads the first character without checking the length.
      if (i >= len_ || i == pos_ + 1) return fail();
      start_ = pos_ + 1;
      end_ = i;
      pos_ = i + 1;
      token_ = kString;
      return;
    }
    if (is_letter(c)) return name();
    if (is_digit(c)) return number();
    if (c == '.') return dot_word();
    // The first character is consumed here, so the cases below find a possible second character at
    // pos_.
    ++pos_;
    switch (c) {
      case '<':
        if (pos_ < len_ && src_[pos_] == '=') {
          ++pos_;
          token_ = kLessEqual;
        } else if (pos_ < len_ && src_[pos_] == '>') {
          ++pos_;
          token_ = kNotEqual;
        } else {
          token_ = kLess;
        }
        return;
      case '>':
        if (pos_ < len_ && src_[pos_] == '=') {
          ++pos_;
          token_ = kGreaterEqual;
        } else {
          token_ = kGreater;
        }
        return;
      case '!': token_ = kBang; return;
      case '#': token_ = kHash; return;
      case '$': token_ = kDollar; return;
      case '(': token_ = kOpen; return;
      case ')': token_ = kClose; return;
      case '*': token_ = kStar; return;
      case '+': token_ = kPlus; return;
      case ',': token_ = kComma; return;
      case '-': token_ = kMinus; return;
      case '/': token_ = kSlash; return;
      case '=': token_ = kEqual; return;
      case '@': token_ = kAt; return;
      default:
        // A character of no token class: the text is no expression.
        return fail();
    }
  }

  void fail() {
    error_ = true;
    token_ = kEnd;
  }

  bool open_follows() const {
    // Looks ahead with a local index, so pos_ stays just after the current token. Blanks may stand
    // between a function word and its parenthesis, as in LEN (X).
    int i = pos_;
    while (i < len_ && is_blank(src_[i])) ++i;
    return i < len_ && src_[i] == '(';
  }

  void name() {
    int prefix = 0;
    if (pos_ + 1 < len_ && src_[pos_ + 1] == '.') {
      switch (upper(src_[pos_])) {
        case 'P': prefix = 1; break;
        case 'S': prefix = 2; break;
        case 'M': prefix = 3; break;
        default: break;
      }
      // Only P., S. and M. are skipped as prefixes. After another letter the point is left for the
      // next token, so T.AND.F splits into T, .AND. and F.
      if (prefix != 0) pos_ += 2;
    }
    start_ = pos_;
    while (pos_ < len_ && is_name_char(src_[pos_])) ++pos_;
    end_ = pos_;
    const int n = end_ - start_;
    // Without a prefix there is at least the letter that led here, so this catches a prefix with
    // no name after it, such as "P.+1".
    if (n == 0) return fail();
    token_ = kName + prefix;
    // A prefixed word is a name whatever it spells: P.T and P.EOF do not become a logical constant
    // or the EOF function.
    if (prefix != 0) return;
    const uint8_t* t = src_ + start_;
    if (n == 1) {
      const uint8_t u = upper(t[0]);
      if (u == 'T' || u == 'F' || u == 'N' || u == 'Y') {
        token_ = kLogical;
        return;
      }
    }
    if (word_is(t, n, "EOF")) {
      token_ = kEof;
      return;
    }
    // Without a parenthesis a function word stays an ordinary name, so a variable may be called
    // DATE or LEN.
    if (!open_follows()) return;
    for (const Keyword& k : kFunctionWords) {
      if (keyword_matches(t, n, k.word)) {
        token_ = k.token;
        return;
      }
    }
  }

  // Digits and points, stopping before a point that a letter follows (so
  // that 1.AND. ends the number after the 1).
  void number() {
    start_ = pos_;
    // Takes any number of points, so 1.2.3 is a single token here; emit_number rejects it at the
    // second point.
    while (pos_ < len_ &&
           (is_digit(src_[pos_]) || (src_[pos_] == '.' && !(pos_ + 1 < len_ && is_letter(src_[pos_ + 1])))))
      ++pos_;
    end_ = pos_;
    token_ = kNumber;
  }

  void dot_word() {
    int i = pos_ + 1;
    while (i < len_ && !is_blank(src_[i]) && src_[i] != '.') ++i;
    // The closing point belongs to the word. If a blank or the end of the text came first, the
    // word stays without it and matches none of the forms below.
    if (i < len_ && src_[i] == '.') ++i;
    const uint8_t* w = src_ + pos_;
    const int n = i - pos_;
    if (word_is(w, n, ".NOT.")) {
      token_ = kNot;
    } else if (word_is(w, n, ".AND.")) {
      token_ = kAnd;
    } else if (word_is(w, n, ".OR.")) {
      token_ = kOr;
    } else if (n == 3 && w[2] == '.' && (upper(w[1]) == 'T' || upper(w[1]) == 'F' ||
                                         upper(w[1]) == 'N' || upper(w[1]) == 'Y')) {
      // .T. and its kin, as the program's own source writes them.
      start_ = pos_ + 1;
      // The token text is the letter alone, without its points, because primary() decides between
      // true and false from the character at start_.
      end_ = pos_ + 2;
      pos_ = i;
      token_ = kLogical;
      return;
    } else if (pos_ + 1 < len_ && is_digit(src_[pos_ + 1])) {
      // For a number such as .5, pos_ has not moved yet, so number() scans again from the point.
      return number();
    } else {
      return fail();
    }
    start_ = pos_;
    end_ = pos_ = i;
  }

  // ---- Code and literals --------------------------------------------------

  void emit(uint8_t op, uint16_t operand) {
    // The end instruction needs a slot too, so an expression has room for 254 others. The full 255
    // take 765 of the 768 code bytes.
    if (out_.instructions >= kExprMaxInstructions) {
      error_ = true;
      return;
    }
    uint8_t* p = out_.code + 3 * out_.instructions++;
    p[0] = op;
    // The operand is stored low byte first.
    p[1] = static_cast<uint8_t>(operand & 0xFF);
    p[2] = static_cast<uint8_t>(operand >> 8);
  }

  // Room for n more bytes in the literal pool, or nullptr (and the
  // compilation fails).
  uint8_t* literal_space(int n) {
    // The test comes before the pool grows, so a literal that does not fit leaves literal_bytes
    // unchanged and nothing is written.
    if (out_.literal_bytes + n > kExprLiteralBytes) {
      error_ = true;
      return nullptr;
    }
    uint8_t* p = out_.literals + out_.literal_bytes;
    out_.literal_bytes += n;
    return p;
  }

  // A text as a constant: one or two characters in a short constant,
  // unless the last has bit 7 set (the short constant would read it as a
  // logical value); otherwise a character literal.
  void emit_text(const uint8_t* t, int n) {
    if (n == 1 && t[0] < 0x80) return emit(OP_SHORT_CONST, t[0]);
    // The first character goes in the high byte: AB becomes 0x4142.
    if (n == 2 && t[1] < 0x80) return emit(OP_SHORT_CONST, static_cast<uint16_t>(t[0] << 8 | t[1]));
    // A literal's first byte carries bit 7 as a mark: ABC is stored as C1 42 43 00. A first
    // character of 0x80 or more already has that bit, and 0x7F would turn into 0xFF, the escape
    // byte itself, so these are stored unchanged after an 0xFF.
    const bool escaped = t[0] >= 0x7F;
    const int offset = out_.literal_bytes;
    uint8_t* p = literal_space(n + 1 + (escaped ? 1 : 0));
    if (p == nullptr) return;
    if (escaped) *p++ = 0xFF;
    *p++ = escaped ? t[0] : static_cast<uint8_t>(t[0] | 0x80);
    std::memcpy(p, t + 1, static_cast<size_t>(n - 1));
    // p already stands past the first character, so index n - 1 is the byte after the last one.
    p[n - 1] = 0;
    emit(kLiteralForm, static_cast<uint16_t>(offset));
  }

  // The number token as a numeric literal: 0x40 + decimal count, 0x80 +
  // integer-digit count (0xC0 + it when every digit is 0), the digits
  // without leading zeros, a 0 byte.
  void emit_number() {
    const uint8_t* t = src_ + start_;
    const int n = end_ - start_;
    int point = -1;
    for (int i = 0; i < n; ++i) {
      if (t[i] != '.') continue;
      if (point >= 0) return fail();
      point = i;
    }
    const int int_end = point < 0 ? n : point;
    int first = 0;
    while (first < int_end && t[first] == '0') ++first;
    // For 007.50, first is 2, leaving one integer digit and two decimals. The literal is 42 81,
    // the digits 7, 5 and 0, then 00: six bytes, which is the two counts plus 3.
    const int int_digits = int_end - first;
    const int decimals = point < 0 ? 0 : n - point - 1;
    // With at most 63, each count fits in the low six bits: 0x40 + 63 is 0x7F and 0x80 + 63 is
    // 0xBF, so a count never spills into the bits that mark the byte's kind.
    if (int_digits > kMaxNumberDigits || decimals > kMaxNumberDigits) return fail();
    bool zero = true;
    // The scan starts after the leading zeros and covers the decimals too, so 0.00 is a zero,
    // stored with the count byte 0xC0, while 0.05 is not.
    for (int i = first; i < n; ++i)
      if (t[i] != '.' && t[i] != '0') zero = false;
    const int offset = out_.literal_bytes;
    uint8_t* p = literal_space(int_digits + decimals + 3);
    if (p == nullptr) return;
    *p++ = static_cast<uint8_t>(0x40 + decimals);
    *p++ = static_cast<uint8_t>((zero ? 0xC0 : 0x80) + int_digits);
    std::memcpy(p, t + first, static_cast<size_t>(int_digits));
    if (decimals > 0) std::memcpy(p + int_digits, t + point + 1, static_cast<size_t>(decimals));
    p[int_digits + decimals] = 0;
    emit(kLiteralForm, static_cast<uint16_t>(offset));
  }

  // ---- Grammar ------------------------------------------------------------

  void expression() {
    // The weakest operator is handled first and each level calls the next tighter one: .OR.,
    // .AND., .NOT., comparisons, sums, products, then factors.
    conjunction();
    while (token_ == kOr) {
      next();
      conjunction();
      emit(OP_BINARY_OP, kOpOr);
    }
  }

  void conjunction() {
    negation();
    while (token_ == kAnd) {
      next();
      negation();
      emit(OP_BINARY_OP, kOpAnd);
    }
  }

  // A .NOT. applies to the comparison after it. Another .NOT. directly
  // after it, or one after a completed comparison ('Z' .NOT. F), is no
  // expression: the latter would leave two values and no operator.
  void negation() {
    if (token_ != kNot) return comparison();
    next();
    if (token_ == kNot) return fail();
    // Taking a whole comparison makes .NOT. A=B negate the result of A=B, not A.
    comparison();
    emit(OP_UNARY_OP, kUnaryNot);
    if (token_ == kNot) fail();
  }

  void comparison() {
    sum();
    for (;;) {
      uint16_t op;
      switch (token_) {
        case kLess: op = kOpLess; break;
        case kGreater: op = kOpGreater; break;
        case kEqual: op = kOpEqual; break;
        case kNotEqual:
        // After an operand # means not equal; where an operand is expected, factor() compiles it
        // as OP_RECNO. Position alone decides, so "# # 5" compares the record number with 5.
        case kHash: op = kOpNotEqual; break;
        case kLessEqual: op = kOpLessEqual; break;
        case kGreaterEqual: op = kOpGreaterEqual; break;
        case kDollar: op = kOpContains; break;
        default: return;
      }
      next();
      sum();
      // The loop groups from the left: in A=B=C the result of A=B is compared with C.
      emit(OP_BINARY_OP, op);
    }
  }

  void sum() {
    product();
    while (token_ == kPlus || token_ == kMinus) {
      // The operator is saved before next() replaces token_. Emitting inside the loop groups from
      // the left, so 8-3-2 is (8-3)-2.
      const uint16_t op = token_ == kPlus ? kOpAdd : kOpSub;
      next();
      product();
      emit(OP_BINARY_OP, op);
    }
  }

  void product() {
    factor();
    while (token_ == kStar || token_ == kSlash) {
      const uint16_t op = token_ == kStar ? kOpMul : kOpDiv;
      next();
      factor();
      emit(OP_BINARY_OP, op);
    }
  }

  void expect(int token) {
    if (token_ != token) return fail();
    next();
  }

  // The arguments of a function, from its `(` to its `)`; returns their
  // number.
  int arguments() {
    expect(kOpen);
    int count = 0;
    for (;;) {
      // At least one argument is required: in LEN() the closing parenthesis reaches primary(),
      // which fails.
      expression();
      ++count;
      if (token_ != kComma || error_) break;
      next();
    }
    expect(kClose);
    return count;
  }

  void function(int fn) {
    // Moves from the function's name to its parenthesis. fn is a copy, because token_ changes
    // here.
    next();
    const int count = arguments();
    switch (fn) {
      case kStr:
      case kDollar:
        // The missing third argument is pushed after the two given ones, where a written one would
        // be: STR gets 0 decimals, and $ gets length 500, which op_substring cuts to what is left
        // of the string.
        if (count == 2) emit(OP_INT_CONST, fn == kStr ? 0 : 500);
        if (count != 2 && count != 3) return fail();
        emit(fn == kStr ? OP_STR : OP_SUBSTR, 0);
        return;
      case kAt:
        if (count != 2) return fail();
        emit(OP_BINARY_OP, kOpAt);
        return;
      case kPeek:
        if (count != 1) return fail();
        emit(OP_PEEK, 0);
        return;
      default:
        if (count != 1) return fail();
        emit(OP_UNARY_OP, static_cast<uint16_t>(unary_operand(fn)));
        return;
    }
  }

  void factor() {
    if (error_) return;
    switch (token_) {
      case kStr: case kPeek: case kType: case kInt: case kVal: case kLen:
      case kChr: case kTest: case kFile: case kTrim: case kRank:
        return function(token_);
      case kBang:
      case kDollar:
      case kAt:
        // The names reach their function tokens only when a parenthesis follows, as name() checks;
        // these three signs are tokens on their own, so the check is made here.
        if (!open_follows()) return fail();
        return function(token_);
      case kEof:
        emit(OP_EOF, 0);
        return next();
      case kHash:
        emit(OP_RECNO, 0);
        return next();
      // Like #, the star has two readings: an operand here, multiplication in product().
      case kStar:
        emit(OP_DELETED, 0);
        return next();
      case kDate:
      case kInkey:
      case kTime:
        emit(token_ == kDate ? OP_DATE : token_ == kInkey ? OP_INKEY : OP_TIME, 0);
        next();
        // These three take no arguments, so anything between the parentheses fails the
        // compilation.
        expect(kOpen);
        expect(kClose);
        return;
      default:
        return primary();
    }
  }

  void primary() {
    switch (token_) {
      case kPlus:
        // A leading plus emits no instruction, so the operand's type is not checked on its
        // account.
        next();
        return factor();
      case kMinus:
        next();
        // The sign covers one factor only, so -2*3 negates the 2 before multiplying. As factor()
        // leads back here, signs may be repeated, as in --5.
        factor();
        return emit(OP_UNARY_OP, kUnaryNegate);
      case kNumber:
        emit_number();
        return next();
      case kLogical: {
        const uint8_t u = upper(src_[start_]);
        emit(OP_SHORT_CONST, u == 'T' || u == 'Y' ? kShortTrue : kShortFalse);
        return next();
      }
      case kString:
        emit_text(src_ + start_, end_ - start_);
        return next();
      case kName:
      case kName + 1:
      case kName + 2:
      case kName + 3: {
        // Gives 0 for a plain name and 1, 2 or 3 for P., S. or M. The name's text is pushed first,
        // in the case it was written, and OP_PUSH_NAME follows it.
        const uint16_t prefix = static_cast<uint16_t>(token_ - kName);
        emit_text(src_ + start_, end_ - start_);
        emit(OP_PUSH_NAME, prefix);
        return next();
      }
      case kOpen:
        next();
        // Parentheses emit nothing themselves; the order of the inner instructions already
        // expresses the grouping.
        expression();
        return expect(kClose);
      default:
        return fail();
    }
  }

  const uint8_t* src_;
  int len_;
  CompiledExpr& out_;
  // The first byte not yet read, just past the current token and, for a string, past its closing
  // quote.
  int pos_ = 0;
  int start_ = 0, end_ = 0;  // the current token's text
  int token_ = kEnd;
  bool error_ = false;
};

}  // namespace

bool expr_compile(const uint8_t* text, int length, CompiledExpr& out) {
  return Compiler(text, length, out).compile();
}

}  // namespace zev
