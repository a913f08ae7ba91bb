// mk_embed_assets DIST OUT.cpp: writes the embedded asset table of the front end's build.
#include <cstdio>
#include <fstream>

#include "frontend/embed/asset_source.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: mk_embed_assets DIST_FOLDER OUTPUT.cpp\n");
    return 2;
  }
  auto source = mykestrix::frontend::asset_table_source(argv[1]);
  if (!source) {
    std::fprintf(stderr, "mk_embed_assets: %s\n", source.error().c_str());
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << *source;
  out.close();
  if (!out) {
    std::fprintf(stderr, "mk_embed_assets: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
