// Build tool: renames the `main` entry point of one compiled GPU program, so that the programs of
// a module can be linked into one SPIR-V module with an entry point per program; a kernel's
// WorkgroupSize decoration is dropped on the way, since it would size every kernel of the module.
//
//   vey_rename_entry_point <input.spv> <output.spv> <entry point name>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string_view>
#include <vector>

#include "vey-render/src/shader/instructions.hpp"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <input.spv> <output.spv> <entry point name>\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary | std::ios::ate);
  const std::streamsize size = in ? static_cast<std::streamsize>(in.tellg()) : -1;
  std::vector<char> bytes(size > 0 ? static_cast<std::size_t>(size) : 0);
  if (size <= 0 || !in.seekg(0) || !in.read(bytes.data(), size) || bytes.size() % 4 != 0) {
    std::fprintf(stderr, "%s: cannot read whole SPIR-V words\n", argv[1]);
    return 1;
  }
  std::vector<std::uint32_t> words(bytes.size() / 4);
  std::memcpy(words.data(), bytes.data(), bytes.size());
  const auto renamed = vey_render::shader::rename_entry_point(vey_render::shader::without_workgroup_size(words), "main", argv[3]);
  if (!renamed) {
    std::fprintf(stderr, "%s: no entry point named main\n", argv[1]);
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(renamed->data()), static_cast<std::streamsize>(renamed->size() * 4));
  if (!out.flush()) {
    std::fprintf(stderr, "%s: cannot write\n", argv[2]);
    return 1;
  }
  return 0;
}
