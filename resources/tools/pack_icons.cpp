// Packs PNG files into the icon container a module program carries in its ".kvicon" section.
//
//   pack_icons <output> <png>...
//
// The container, all numbers little-endian: "KVIC", u16 version (1), u16 count, then per image
// u16 width, u16 height, u32 byte length and the PNG bytes. The sizes come from each PNG's IHDR.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

void PutLittle(std::string* out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out->push_back(static_cast<char>((value >> (8 * i)) & 0xff));
    }
}

uint32_t GetBig32(const std::string& data, size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) {
        value = (value << 8) | static_cast<unsigned char>(data[at + i]);
    }
    return value;
}

// A PNG's width and height from its header; false when the file is not a PNG.
bool PngSize(const std::string& png, uint32_t* width, uint32_t* height) {
    static const char kSignature[] = "\x89PNG\r\n\x1a\n";
    if (png.size() < 24 || png.compare(0, 8, kSignature, 8) != 0 ||
        png.compare(12, 4, "IHDR") != 0) {
        return false;
    }
    *width = GetBig32(png, 16);
    *height = GetBig32(png, 20);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: pack_icons <output> <png>...\n");
        return 2;
    }
    std::string blob = "KVIC";
    PutLittle(&blob, 1, 2);
    PutLittle(&blob, static_cast<uint32_t>(argc - 2), 2);
    for (int i = 2; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        const std::string png((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
        uint32_t width = 0;
        uint32_t height = 0;
        if (!in.good() && !in.eof()) {
            std::fprintf(stderr, "pack_icons: cannot read %s\n", argv[i]);
            return 1;
        }
        if (!PngSize(png, &width, &height) || width > 0xffff || height > 0xffff) {
            std::fprintf(stderr, "pack_icons: %s is not a PNG of a usable size\n", argv[i]);
            return 1;
        }
        PutLittle(&blob, width, 2);
        PutLittle(&blob, height, 2);
        PutLittle(&blob, static_cast<uint32_t>(png.size()), 4);
        blob += png;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(blob.data(), static_cast<std::streamsize>(blob.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "pack_icons: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
