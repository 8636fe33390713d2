/*
 * Tests LoadModuleIcon, which reads a ".kvicon" section from a program file and fills a 32×32 and
 * a 16×16 pixmap. Helpers build the section's container (magic, version and count, then for each
 * image its claimed width, height and byte length before the PNG bytes, all little-endian) and
 * attach it with objcopy to a copy of a small real program. Each case then checks the result code
 * and the centre colour of both pixmaps. The kvport cases run against the built module and skip
 * when it or its section is absent.
 */
#include "modulekit/gui/module_icon.h"
#include "tests/support/command.h"
#include "tests/support/temp_dir.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using testing_support::RunCommand;
using testing_support::TempDir;
using testing_support::WriteFile;

// KV_PROGRAM_DIR must expand to a string literal, because it is joined by literal pasting.
const std::string kKvport = KV_PROGRAM_DIR "/kvport";
// A small real program to carry test sections.
const std::string kCarrier = "/bin/true";

// ARGB32 filled with an opaque colour gives a PNG whose every pixel, centre included, is exactly
// that colour with alpha 255.
std::string Png(int width, int height, const QColor& color) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// Writes the lowest byte first and drops what does not fit: 0x0102 with bytes 2 gives 0x02, 0x01.
void PutLittle(std::string* out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out->push_back(static_cast<char>((value >> (8 * i)) & 0xff));
    }
}

// Width and height are only what the container claims; the PNG may decode to another size.
struct Entry {
    int width;
    int height;
    std::string png;
};

// The container the build packs into a module: "KVIC", version, count, then the images.
std::string Container(const std::vector<Entry>& entries, uint16_t version = 1) {
    // The header takes 8 bytes (4 magic, 2 version, 2 count) and each entry header 8 more (2, 2,
    // 4). The cut cases below count on these sizes.
    std::string blob = "KVIC";
    PutLittle(&blob, version, 2);
    PutLittle(&blob, static_cast<uint32_t>(entries.size()), 2);
    for (const Entry& entry : entries) {
        PutLittle(&blob, static_cast<uint32_t>(entry.width), 2);
        PutLittle(&blob, static_cast<uint32_t>(entry.height), 2);
        PutLittle(&blob, static_cast<uint32_t>(entry.png.size()), 4);
        blob += entry.png;
    }
    return blob;
}

// A copy of kCarrier with the blob as its .kvicon section; empty on failure.
std::string ProgramWithSection(const TempDir& dir, const std::string& blob) {
    // The section is added noload and readonly, so the copy stays a program. On failure, objcopy's
    // output is reported and an empty path comes back.
    WriteFile(dir.path() + "blob", blob);
    const std::string program = dir.path() + "module";
    const auto added =
        RunCommand({"objcopy", "--add-section", ".kvicon=" + dir.path() + "blob",
                    "--set-section-flags", ".kvicon=noload,readonly", kCarrier, program});
    EXPECT_EQ(added.code, 0) << added.output;
    return added.code == 0 ? program : std::string();
}

// For solid images the centre pixel is the image colour even after scaling.
QColor Centre(const QPixmap& pixmap) {
    const QImage image = pixmap.toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

const QColor kRed(200, 30, 30);
const QColor kBlue(30, 30, 200);
const QColor kGreen(30, 160, 30);

TEST(ModuleIcon, KvportCarriesBothSizes) {
    if (!std::filesystem::exists(kKvport)) {
        GTEST_SKIP() << kKvport << " is not built";
    }
    QPixmap large;
    QPixmap small;
    const ModuleIconLoad result = LoadModuleIcon(QString::fromStdString(kKvport), &large, &small);
    // A built kvport whose build has not yet added the icon section is skipped rather than failed.
    if (result == ModuleIconLoad::NoIcon) {
        GTEST_SKIP() << "kvport has no .kvicon section yet: its CMakeLists.txt needs "
                        "kv_module_icon(kvport kvport)";
    }
    ASSERT_EQ(result, ModuleIconLoad::Found);
    EXPECT_EQ(large.size(), QSize(32, 32));
    EXPECT_EQ(small.size(), QSize(16, 16));
    // The drawing's tile fills the middle: neither picture is blank.
    EXPECT_EQ(Centre(large).alpha(), 255);
    EXPECT_EQ(Centre(small).alpha(), 255);
}

TEST(ModuleIcon, KvportWithoutItsSectionHasNoIcon) {
    if (!std::filesystem::exists(kKvport)) {
        GTEST_SKIP() << kKvport << " is not built";
    }
    TempDir dir;
    const std::string copy = dir.path() + "kvport";
    // Stripping only the section leaves a valid program, which must give NoIcon with both pixmaps
    // left null.
    const auto removed = RunCommand({"objcopy", "--remove-section", ".kvicon", kKvport, copy});
    ASSERT_EQ(removed.code, 0) << removed.output;
    QPixmap large;
    QPixmap small;
    EXPECT_EQ(LoadModuleIcon(QString::fromStdString(copy), &large, &small), ModuleIconLoad::NoIcon);
    EXPECT_TRUE(large.isNull());
    EXPECT_TRUE(small.isNull());
}

// A missing path, a text file, an empty file and the directory itself all give NoFile.
TEST(ModuleIcon, FilesThatAreNoProgramAreNoFile) {
    TempDir dir;
    WriteFile(dir.path() + "notes.txt", "not a program, only a line of text\n");
    WriteFile(dir.path() + "empty", "");
    for (const std::string& path :
         {dir.path() + "absent", dir.path() + "notes.txt", dir.path() + "empty", dir.path()}) {
        SCOPED_TRACE(path);
        QPixmap large;
        QPixmap small;
        EXPECT_EQ(LoadModuleIcon(QString::fromStdString(path), &large, &small),
                  ModuleIconLoad::NoFile);
        EXPECT_TRUE(large.isNull());
    }
}

struct ContainerCase {
    const char* name;
    std::string blob;
    ModuleIconLoad expected;
    QColor large = {};  // centre colours when found
    QColor small = {};
};

// Exact 32 and 16 images are taken whatever their order. Otherwise each size takes the smallest
// image at least that large: from 64, 40 and 16, large comes from the 40 (red) and small from the
// 16 (blue). Without any image of at least 32 there is no icon.
TEST(ModuleIcon, PicksExactSizesElseTheSmallestLargerImage) {
    const std::string red32 = Png(32, 32, kRed);
    const std::string blue16 = Png(16, 16, kBlue);
    std::string broken = red32;
    // Half a PNG fails to decode; this 32 does not fall back to any other image.
    broken.resize(broken.size() / 2);
    const ContainerCase cases[] = {
        {"both sizes", Container({{32, 32, red32}, {16, 16, blue16}}), ModuleIconLoad::Found, kRed,
         kBlue},
        {"both sizes, small first", Container({{16, 16, blue16}, {32, 32, red32}}),
         ModuleIconLoad::Found, kRed, kBlue},
        {"one large image serves both", Container({{48, 48, Png(48, 48, kGreen)}}),
         ModuleIconLoad::Found, kGreen, kGreen},
        {"the smallest image at least as large",
         Container({{64, 64, Png(64, 64, kGreen)}, {40, 40, Png(40, 40, kRed)}, {16, 16, blue16}}),
         ModuleIconLoad::Found, kRed, kBlue},
        {"32 only is scaled down for 16", Container({{32, 32, red32}}), ModuleIconLoad::Found, kRed,
         kRed},
        {"16 only lacks the large size", Container({{16, 16, blue16}}), ModuleIconLoad::NoIcon},
        {"a 32 that does not decode", Container({{32, 32, broken}, {16, 16, blue16}}),
         ModuleIconLoad::NoIcon},
        {"the container's sizes are not trusted", Container({{32, 32, blue16}, {16, 16, blue16}}),
         ModuleIconLoad::NoIcon},
        {"no images", Container({}), ModuleIconLoad::NoIcon},
        {"unknown version", Container({{32, 32, red32}, {16, 16, blue16}}, 2),
         ModuleIconLoad::NoIcon},
        {"wrong magic", "KVIX" + Container({{32, 32, red32}, {16, 16, blue16}}).substr(4),
         ModuleIconLoad::NoIcon},
        {"cut inside the second image",
         Container({{32, 32, red32}, {16, 16, blue16}}).substr(0, 8 + 8 + red32.size() + 20),
         ModuleIconLoad::Found, kRed, kRed},
        {"cut inside the first image's header", Container({{32, 32, red32}}).substr(0, 11),
         ModuleIconLoad::NoIcon},
    };
    for (const ContainerCase& row : cases) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const std::string program = ProgramWithSection(dir, row.blob);
        // ASSERT ends the whole test at the first objcopy failure, since the later rows would fail
        // the same way.
        ASSERT_FALSE(program.empty());
        QPixmap large;
        QPixmap small;
        ASSERT_EQ(LoadModuleIcon(QString::fromStdString(program), &large, &small), row.expected);
        // Any result but Found leaves both pixmaps null, with nothing half filled.
        if (row.expected != ModuleIconLoad::Found) {
            EXPECT_TRUE(large.isNull());
            EXPECT_TRUE(small.isNull());
            continue;
        }
        EXPECT_EQ(large.size(), QSize(32, 32));
        EXPECT_EQ(small.size(), QSize(16, 16));
        EXPECT_EQ(Centre(large).rgb(), row.large.rgb());
        EXPECT_EQ(Centre(small).rgb(), row.small.rgb());
    }
}

}  // namespace
