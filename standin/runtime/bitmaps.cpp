// Bitmaps: the command icon. Loading decodes the PNG for real, so a module
// that points the host at a missing, truncated or corrupt file sees the same
// refusal a real host gives. The same decoder on every system (stb_image, in
// runtime/stb_image.cpp, with the chunks checked here first): the Windows
// build has no libpng.
#include "core/breach.h"
#include "core/handle_table.h"
#include "core/texts.h"
#include "platform/platform.h"
#include "runtime/guard.h"
#include "runtime/internal.h"
#include "runtime/runtime.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stb/stb_image.h>
#include <zlib.h>

namespace standin {
namespace {

// Icons are small; anything beyond this is refused before memory is taken.
constexpr uint32_t kMaxSide = 8192;

struct Bitmap {
  bool loaded = false;
  double scale = 1.0;
  Image image;
};

HandleTable<Bitmap>& Table() {
  static HandleTable<Bitmap> table(HandleKind::Bitmap);
  return table;
}

Bitmap* Resolve(const OxBitmap* handle, const char* operation) {
  if (!CheckNotNull(handle, operation, "bitmap"))
    return nullptr;
  Bitmap* bitmap = Table().Get(handle);
  if (bitmap == nullptr)
    BadHandle(operation, handle, Table().IsKind(handle), "null bitmap", "stale bitmap handle",
              "not a bitmap handle");
  return bitmap;
}

// A PNG is checked whole before it is decoded: the signature, then chunk by
// chunk its length and CRC (zlib's crc32) up to IEND, with IHDR first and the
// size within bounds, so that a truncated or corrupt file is refused as a
// strict decoder refuses it. stb_image then decodes it (it reads no CRCs).
bool CheckChunks(const std::string& bytes, std::string& why) {
  static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (bytes.size() < 8 || std::memcmp(bytes.data(), kSignature, 8) != 0) {
    why = "not a PNG file";
    return false;
  }
  auto be32 = [&](size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + at;
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
  };
  size_t at = 8;
  for (bool first = true;; first = false) {
    if (bytes.size() - at < 12) {
      why = "file ends early";
      return false;
    }
    const uint32_t length = be32(at);
    const std::string type = bytes.substr(at + 4, 4);
    if (length > 0x7FFFFFFFu || bytes.size() - at - 12 < length) {
      why = "file ends early";
      return false;
    }
    const auto* covered = reinterpret_cast<const Bytef*>(bytes.data() + at + 4);
    if (crc32(crc32(0L, Z_NULL, 0), covered, 4 + length) != be32(at + 8 + length)) {
      why = type + " chunk: CRC error";
      return false;
    }
    if (first) {
      if (type != "IHDR" || length != 13) {
        why = "IHDR chunk missing";
        return false;
      }
      const uint32_t width = be32(at + 8), height = be32(at + 12);
      if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) {
        why = "image of " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
        return false;
      }
    }
    at += 12 + length;
    if (type == "IEND")
      return true;
  }
}

// BITMAP area.
OxBitmap* Create() {
  try {
    return Table().Add<OxBitmap>(new Bitmap);
  } catch (...) {
    return nullptr;
  }
}

OxBool Load(OxBitmap* handle, const OxText* path) {
  Bitmap* bitmap = Resolve(handle, "BitmapLoad");
  const std::string* file = TextString(path, "BitmapLoad");
  if (bitmap == nullptr || file == nullptr)
    return 0;
  try {
    Image image;
    std::string error;
    if (!DecodePngFile(*file, image, error))
      return 0;
    bitmap->image = std::move(image);
    bitmap->loaded = true;
    return 1;
  } catch (...) {
    return 0;
  }
}

void SetScale(OxBitmap* handle, double scale) {
  if (Bitmap* bitmap = Resolve(handle, "BitmapSetScale"))
    bitmap->scale = scale;
}

void Release(OxBitmap* handle) {
  if (handle == nullptr)
    return;
  Bitmap* bitmap = Resolve(handle, "BitmapRelease");
  if (bitmap == nullptr)
    return;
  Table().Remove(handle);
  delete bitmap;
}

} // namespace

bool DecodePngFile(const std::string& path, Image& out, std::string& error) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(platform::FsPath(path), ec)) {
    error = path + ": no such file";
    return false;
  }
  std::ifstream in(platform::FsPath(path), std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (!in) {
    error = path + ": cannot read";
    return false;
  }
  const std::string bytes = std::move(buffer).str();
  if (bytes.size() > size_t(INT32_MAX)) { // stb_image takes an int
    error = path + ": file too large";
    return false;
  }
  std::string why;
  if (!CheckChunks(bytes, why)) {
    error = path + ": " + why;
    return false;
  }
  // Whatever the file holds, 8-bit RGBA (16-bit samples keep their high byte).
  int width = 0, height = 0, channels = 0;
  std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> pixels(
      stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), static_cast<int>(bytes.size()),
                            &width, &height, &channels, 4),
      stbi_image_free);
  if (pixels == nullptr) {
    const char* reason = stbi_failure_reason();
    error = path + ": " + (reason != nullptr ? reason : "cannot decode");
    return false;
  }
  Image image;
  image.width = static_cast<uint32_t>(width);
  image.height = static_cast<uint32_t>(height);
  image.rgba.assign(pixels.get(), pixels.get() + size_t(width) * size_t(height) * 4);
  out = std::move(image);
  return true;
}

size_t LiveBitmaps() {
  return Table().live();
}

namespace runtime_detail {

void ResetBitmaps() {
  std::vector<Bitmap*> all;
  Table().ForEach([&](Bitmap* bitmap) { all.push_back(bitmap); });
  Table() = HandleTable<Bitmap>(HandleKind::Bitmap);
  for (Bitmap* bitmap : all)
    delete bitmap;
}

bool BitmapSize(const OxBitmap* handle, bool& loaded, uint32_t& width, uint32_t& height,
                const char* operation) {
  Bitmap* bitmap = Resolve(handle, operation);
  if (bitmap == nullptr)
    return false;
  loaded = bitmap->loaded;
  width = bitmap->image.width;
  height = bitmap->image.height;
  return true;
}

const OxBitmapArea* BitmapArea() {
  static const OxBitmapArea area{
      .size = sizeof(OxBitmapArea),
      .create = kGuarded<Create>,
      .load = kGuarded<Load>,
      .setScale = kGuarded<SetScale>,
      .release = kGuarded<Release>,
  };
  return &area;
}

} // namespace runtime_detail
} // namespace standin
