// Writes the game's piece bitmaps from the text pictures:
//   make_pieces SOURCE_DIR OUTPUT_DIR
// reads SOURCE_DIR/<kind>-<size>.txt and writes OUTPUT_DIR/m_fig/*.bmp and OUTPUT_DIR/v_fig/*.bmp.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "piece_art.h"

// Builds all the bitmaps in memory before writing the first, so a missing or malformed picture
// ends the run with status 1 and leaves the output directory untouched.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_pieces SOURCE_DIR OUTPUT_DIR\n");
    return 2;
  }
  std::vector<piece_art::OutputFile> files;
  std::string error;
  if (!piece_art::BuildAll(argv[1], files, error)) {
    std::fprintf(stderr, "make_pieces: %s\n", error.c_str());
    return 1;
  }
  const std::filesystem::path outputDir = argv[2];
  for (const auto& file : files) {
    const auto path = outputDir / file.relativePath;
    // An output stream does not create missing folders; one that already exists is no error here.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.bytes.data()),
              static_cast<std::streamsize>(file.bytes.size()));
    // A failed open also leaves the stream in a failed state; bitmaps written in earlier rounds
    // stay on disk.
    if (!out) {
      std::fprintf(stderr, "make_pieces: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
