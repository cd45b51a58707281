// The error message table and the reporter that ends the run.
#include "machine/errors.h"

#include "console/output.h"
#include "console/screen_driver.h"
#include "machine/machine.h"
#include "machine/run_end.h"

namespace zev {

namespace {

struct ErrorRow {
  int number;
  ErrorText text;
};

const ErrorRow kErrors[] = {
    {1, {"File : ", "  is currently open"}},
    {2, {"No more variable space available", " !"}},
    {3, {"Only 64 variables allowed, the last one used is : ", " !"}},
    {5, {"File : ", "  does not exist !"}},
    {7, {"Data item : ", " not found !"}},
    {9, {"Macro must be a character string : ", " !"}},
    {10, {"Either syntax error in expression, or data type mismatch,", " or variable undefined"}},
    {11, {"Must operate on data type : ", " !"}},
    {12, {"Invalid variable name : ", " !"}},
    {13, {"Cannot operate on data type : ", " !"}},
    {14, {"Undefined variable encountered", " !"}},
    {15, {"Character string expected", " !"}},
    {16, {"Empty file name not allowed", " !"}},
    {18, {"Null skeleton", " !"}},
    {19, {"Null drive name", " !"}},
    {20, {"Editor stack overflow", " !"}},
    {21, {"Report stack overflow", " !"}},
    {22, {"Too many digits", " !"}},
    {23, {"You must use character string for file names, field names or variable names : ", " !"}},
    {24, {"Sorry, we don't support use of Y,N,T,F as variable names", " !"}},
    {25, {"Unrecognizable dCode, incompatible OV1 file", " !"}},
    {48, {"Error creating file :  ", " !"}},
    {49, {"Error opening file :  ", " !"}},
    {50, {"Error closing file  : ", " !"}},
    {51, {"Error reading file  : ", " !"}},
    {52, {"Error writing file  : ", " !"}},
    {53, {"Error positioning in file :  ", " !"}},
    {54, {"BAD field name  : ", " !"}},
    {55, {"BAD field type  : ", " !"}},
    {56, {"Record out of range ", " !"}},
    {57, {"Not a dBASE II file :", " !"}},
    {58, {"No such record in index :", " !"}},
    {59, {"Illegal key :", " !"}},
    {60, {"No PRIMARY data base in use", " !"}},
    {61, {"No SECONDARY data base in use", " !"}},
    {62, {"No INDEX file in use", " !"}},
    {63, {"Creating from : ", " would end up with more than 32 fields !"}},
    {64, {"Creating from : ", " would end up with more than 1000 bytes per record !"}},
    {65, {"Index SYNC error : ", " !"}},
    {66, {"Maximum allowed number of records reached : ", " !"}},
    {67, {"FIELD not found : ", " !"}},
    {69, {"Too many digits : ", " !"}},
};

void screen_text(Machine& m, const char* s) {
  for (; *s; ++s) scr_putc(m, static_cast<uint8_t>(*s));
}

}  // namespace

ErrorText error_text(int number) {
  for (const auto& row : kErrors)
    if (row.number == number) return row.text;
  return ErrorText{"OPERATION ERROR", " !"};
}

// Prints the message and ends the run. The full reporter with its status
// report takes this place once the variable store and databases exist.
void report_error(Machine& m, int number, const char* extra) {
  if (m.run.in_reporter) end_run(m, kExitError);
  m.run.in_reporter = true;
  ErrorText t = error_text(number);
  screen_text(m, "\a\r\n\r\n");
  screen_text(m, t.first);
  if (extra) screen_text(m, extra);
  screen_text(m, t.second);
  screen_text(m, "\r\n\r\n");
  end_run(m, kExitError);
}

void report_error_10(Machine& m) { report_error(m, err::kSyntaxOrType); }

}  // namespace zev
