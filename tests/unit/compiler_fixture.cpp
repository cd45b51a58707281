// Compiling source programs from a table of files and running the result.
#include "compiler_fixture.h"

#include <cstdio>

namespace zev::testing {

void CompilerTest::SetUp() {
  MachineTest::SetUp();
  headless_.settings().drive_dir['C' - 'A'] = dir_.c_str();
}

void CompilerTest::write_file(const std::string& name, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen((dir_ + name).c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

compiler::Output CompilerTest::compile(const std::map<std::string, std::string>& files, compiler::Options options) {
  auto find = [&files](const std::string& name) -> std::optional<compiler::SourceFile> {
    for (const auto& [n, bytes] : files)
      if (compiler::upper(n) == compiler::upper(name)) return compiler::SourceFile{n, bytes};
    return std::nullopt;
  };
  if (!options.source_files)
    options.source_files = [&files] {
      std::vector<std::string> names;
      for (const auto& [n, bytes] : files) {
        const std::string u = compiler::upper(n);
        if (u.ends_with(".PRG") || u.ends_with(".CMD") || u.ends_with(".FMT") || u.ends_with(".FRM")) names.push_back(n);
      }
      return names;
    };
  return compiler::compile_program("MAIN.PRG", find, options);
}

int CompilerTest::run_source(const std::map<std::string, std::string>& files, const char* keys,
                             compiler::Options options) {
  out_ = compile(files, options);
  EXPECT_TRUE(out_.ok) << out_.diags.format();
  if (!out_.ok) return -1;
  std::vector<Ins> code;
  for (size_t i = 0; i + 2 < out_.code.size(); i += 3)
    code.push_back({out_.code[i], static_cast<uint16_t>(out_.code[i + 1] | out_.code[i + 2] << 8)});
  write_program(code, out_.literals);
  char error[128];
  EXPECT_TRUE(headless_.load_keys_text(keys, error, sizeof error)) << error;
  return run(2000000);
}

std::string CompilerTest::shown() const {
  std::string s = screen();
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

}  // namespace zev::testing
