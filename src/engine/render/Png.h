// Png: writes a frame read back from GL as a PNG file (screenshots).
//
// Takes rows bottom-up, as glReadPixels gives them, and writes them
// top-down; alpha is dropped, since a frame is opaque whatever blending left
// in the alpha channel. Never touches GL.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gf::render {

// `rgba` holds width * height * 4 bytes. False with `error` set when the
// size is wrong or the file cannot be written.
bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba, std::string& error);

}  // namespace gf::render
