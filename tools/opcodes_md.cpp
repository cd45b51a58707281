// Writes tools/OPCODES.md from the opcode table and the lists beside it, so
// the reference cannot drift from what the run-time and the tools expand.
//   opcodes_md FILE           writes the reference to FILE
//   opcodes_md --check FILE   fails, saying how to update it, when FILE differs
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "machine/opcodes.h"
#include "machine/set_flags.h"
#include "values/binary_ops.h"
#include "values/unary_ops.h"

namespace {

using namespace zev;

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// Shape added without a name here. A value outside the enumeration falls through to "?".
const char* shape_name(Shape s) {
  switch (s) {
    case Shape::None: return "none";
    case Shape::Unsigned: return "unsigned";
    case Shape::Distance: return "distance";
    case Shape::Char: return "char";
    case Shape::Short: return "short";
    case Shape::BinaryOp: return "operator";
    case Shape::Function: return "function";
    case Shape::Flag: return "flag";
  }
  return "?";
}

// Two digits is a minimum width, padded with a zero: 10 gives "0A" and 0x80 gives "80". The buffer
// holds seven digits and the terminator, and snprintf cuts off anything longer.
std::string hex(unsigned v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02X", v);
  return buf;
}

// In the opcode table "-" stands for no values, which the reference shows as an empty cell. The
// text must not be null, since a std::string is built from it.
std::string cell(const char* text) { return std::string(text) == "-" ? "" : text; }

// Builds the whole reference in memory, so that main can either write it or compare it byte for
// byte. Rows come out in table order, so reordering a list changes the text and makes --check fail
// until the file is written again.
std::string reference() {
  std::ostringstream out;
  out << "# dCode opcodes\n\n"
         "Generated from `src/machine/opcodes.def`, `src/values/binary_ops.def`,\n"
         "`src/values/unary_ops.def` and `src/machine/set_flags.def` by `tools/opcodes_md.cpp`;\n"
         "edit those lists, then run `cmake --build build --target opcodes_md_update`.\n"
         "The test `opcodes_md_current` fails while this file differs from them.\n\n"
         "Every instruction is 3 bytes: the opcode, then a 16-bit little-endian operand.\n"
         "Pops are listed in the order the values come off the value stack, the top\n"
         "first. The operand shape says how `dcasm` reads and `dcdis` prints the operand\n"
         "(tools/FORMAT.md). Opcodes 0x80 and above are the built-in forms CALL, PUSH\n"
         "and FORMAT, selected by the low 3 bits (tools/FORMAT.md).\n\n"
         "| Op | Name | Shape | Operand | Pops | Pushes |\n"
         "|---|---|---|---|---|---|\n";
  // The fields must be written in the order of the header row above, since nothing else ties a
  // value to its column.
  for (const OpInfo& op : kOpTable)
    out << "| " << hex(op.value) << " | " << op.name << " | " << shape_name(op.shape) << " | " << op.operand << " | "
        << cell(op.pops) << " | " << cell(op.pushes) << " |\n";

  out << "\n## BINARY_OP operators\n\n"
         "Only the operand's low byte counts. A code acts as the row whose selecting bits it\n"
         "matches (the row with more selecting bits when two do); codes of classes 0 to 4\n"
         "(bits 3-5) that match no row push the error value X. A is the left operand, B the\n"
         "right one.\n\n"
         "| Code | Name | Selecting bits | Operator |\n"
         "|---|---|---|---|\n";
  for (const BinaryOpRow& r : kBinaryOps)
    out << "| " << hex(r.code) << " | " << r.name << " | " << hex(r.selects) << " | " << r.source << " |\n";

  out << "\n## UNARY_OP functions\n\n"
         "A wrong argument type pushes the error value X without running the function;\n"
         "numbers past the last row are invalid dCode.\n\n"
         "| Number | Name | Argument | Function |\n"
         "|---|---|---|---|\n";
  // The cast to int makes the stream print digits even if the field is a character-sized type. An
  // argument of zero means that any type is accepted; otherwise it is a character code, so 67
  // would print as "C".
  for (const UnaryOpRow& r : kUnaryOps)
    out << "| " << static_cast<int>(r.number) << " | " << r.name << " | "
        << (r.argument ? std::string(1, static_cast<char>(r.argument)) : std::string("any")) << " | " << r.source
        << " |\n";

  out << "\n## SET_ON and SET_OFF flags\n\n"
         "Only the operand's low 4 bits count.\n\n"
         "| Flag | Name | At start | Governs |\n"
         "|---|---|---|---|\n";
  for (const SetFlagRow& r : kSetFlags)
    out << "| " << static_cast<int>(r.number) << " | " << r.name << " | " << (r.starts_on ? "on" : "off") << " | "
        << r.governs << " |\n";
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  // Exit status is 0 for success, 1 when the file differs or cannot be written, and 2 for a wrong
  // command line.
  const bool check = argc == 3 && std::string(argv[1]) == "--check";
  if (argc != 2 && !check) {
    std::fprintf(stderr, "usage: opcodes_md FILE | opcodes_md --check FILE\n");
    return 2;
  }
  // FILE is the last argument in both forms: argv[1] when writing, argv[2] when checking.
  const char* path = argv[argc - 1];
  const std::string text = reference();
  if (check) {
    // Binary mode here and in the write below keeps line ends untouched, so the comparison sees
    // the exact bytes. A file that cannot be opened reads as empty and so counts as different,
    // because the reference always has its headings.
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (stored == text) return 0;
    std::fprintf(stderr, "%s differs from the opcode table; run: cmake --build build --target opcodes_md_update\n",
                 path);
    return 1;
  }
  // Opening truncates an existing file. If the open fails, the insertion does nothing and the
  // stream's state turns into exit status 1.
  std::ofstream out(path, std::ios::binary);
  out << text;
  return out.good() ? 0 : 1;
}
