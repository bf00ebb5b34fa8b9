// A whole process that reads one KTX2 file of zstd levels and decodes it, as the texture benchmark
// runs it beside the zstd tool run on the same frames. Exits 0 when the texture decodes, 1 when it
// does not, 2 when the file cannot be read.
#include <cstdio>

#include "vey-asset/src/manifest.hpp"
#include "vey-asset/src/texture.hpp"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const auto bytes = vey_asset::manifest::read_whole(argv[1]);
  if (!bytes) return 2;
  return vey_asset::texture::Texture::from_ktx2(*bytes, true) ? 0 : 1;
}
