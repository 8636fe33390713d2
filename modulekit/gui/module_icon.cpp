// Implementation notes: a module's icons are PNG images in its ".kvicon" section, in a small
// container (all little-endian): "KVIC", u16 version 1, u16 count, then per image u16 width,
// u16 height, u32 byte length and the PNG bytes. The sizes in the container are the packer's
// word; the decoded image is what counts, so a lying entry only costs a decode. Where no image
// has the exact size, the smallest larger one is scaled down, which keeps the most detail.

#include "modulekit/gui/module_icon.h"

#include "platform/elf_section.h"

#include <QByteArray>
#include <QFile>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kSectionName = ".kvicon";
constexpr std::string_view kMagic = "KVIC";
constexpr uint16_t kVersion = 1;

class LittleReader {
public:
    explicit LittleReader(const std::string& data) : m_data(data) {}

    bool Read(uint64_t* value, int bytes) {
        if (m_data.size() - m_at < static_cast<size_t>(bytes)) {
            return false;
        }
        *value = 0;
        for (int i = 0; i < bytes; ++i) {
            *value |= static_cast<uint64_t>(static_cast<unsigned char>(m_data[m_at + i]))
                      << (8 * i);
        }
        m_at += static_cast<size_t>(bytes);
        return true;
    }

    bool Take(size_t length, std::string_view* bytes) {
        if (m_data.size() - m_at < length) {
            return false;
        }
        *bytes = std::string_view(m_data).substr(m_at, length);
        m_at += length;
        return true;
    }

private:
    const std::string& m_data;
    size_t m_at = 0;
};

// Every image of the container that decodes; empty when the container is not one.
std::vector<QPixmap> DecodeContainer(const std::string& data) {
    std::vector<QPixmap> images;
    LittleReader reader(data);
    std::string_view magic;
    uint64_t version = 0;
    uint64_t count = 0;
    if (!reader.Take(kMagic.size(), &magic) || magic != kMagic || !reader.Read(&version, 2) ||
        version != kVersion || !reader.Read(&count, 2)) {
        return images;
    }
    for (uint64_t i = 0; i < count; ++i) {
        uint64_t width = 0;
        uint64_t height = 0;
        uint64_t length = 0;
        std::string_view png;
        if (!reader.Read(&width, 2) || !reader.Read(&height, 2) || !reader.Read(&length, 4) ||
            !reader.Take(length, &png)) {
            break;  // a cut-off entry ends the list; the ones before it stand
        }
        QPixmap image;
        if (image.loadFromData(reinterpret_cast<const uchar*>(png.data()),
                               static_cast<uint>(png.size()), "PNG")) {
            images.push_back(image);
        }
    }
    return images;
}

// The image of exactly size x size, else the smallest one at least that large scaled down.
bool PickSize(const std::vector<QPixmap>& images, int size, QPixmap* picked) {
    const QPixmap* best = nullptr;
    for (const QPixmap& image : images) {
        if (image.width() < size || image.height() < size) {
            continue;
        }
        if (image.width() == size && image.height() == size) {
            *picked = image;
            return true;
        }
        if (best == nullptr || image.width() * image.height() < best->width() * best->height()) {
            best = &image;
        }
    }
    if (best == nullptr) {
        return false;
    }
    *picked = best->scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return true;
}

}  // namespace

ModuleIconLoad LoadModuleIcon(const QString& path, QPixmap* large, QPixmap* small) {
    std::string data;
    std::string error;
    switch (platform::FindElfSection(QFile::encodeName(path).toStdString(), kSectionName, &data,
                                     &error)) {
        case platform::ElfSectionFind::NotElf:
            return ModuleIconLoad::NoFile;
        case platform::ElfSectionFind::NoSection:
            return ModuleIconLoad::NoIcon;
        case platform::ElfSectionFind::Found:
            break;
    }
    const std::vector<QPixmap> images = DecodeContainer(data);
    QPixmap pickedLarge;
    QPixmap pickedSmall;
    if (!PickSize(images, 32, &pickedLarge) || !PickSize(images, 16, &pickedSmall)) {
        return ModuleIconLoad::NoIcon;
    }
    *large = pickedLarge;
    *small = pickedSmall;
    return ModuleIconLoad::Found;
}
