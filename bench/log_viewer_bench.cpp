// A day log of a million lines (about 200 MB, generated here): the viewer opened on it until its
// first screen is painted, sorted by each column, reloaded with F5; then each export. Prints the
// times and the peak memory beside the file's size. A harness that prints figures.

#include "common/app_directory.h"
#include "console/LogViewDialog.h"
#include "console/core/DateTime.h"
#include "console/core/log_export.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>

namespace {

constexpr int kLines = 1'000'000;

// ru_maxrss is the process's high-water mark in KiB on Linux and never falls, so a later reading
// minus an earlier one shows only growth past the earlier peak, not memory used and freed below
// it.
long PeakKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Writes the header line and then kLines lines whose fields are all derived from i, so the file
// has varied values and takes the same bytes on every run; the path is returned unchanged so the
// caller can build and use it in one expression.
std::string MakeLog(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    std::fputs(
        "\x11日時\t\x11タスク名\t\x11カテゴリ\t\x11サーバー\t\x13ポート\t\x12結果\t"
        "\x13実行時間\t\x11詳細\n",
        file);
    const char* letters = "AHEQA";
    const char* results[] = {"成功", "失敗", "警告", "不明", "成功"};
    for (int i = 0; i < kLines; ++i) {
        // One kind picks both the leading letter and the result text, so they always pair up; for
        // example, i = 1 gives (7 % 5) = 2, the letter 'E' and results[2].
        const int kind = (i * 7) % 5;
        // The clock fields come from i in seconds, so i = 3661 prints 01:01:01, and the hours wrap
        // every 86 400 lines.
        std::fprintf(file,
                     "%c2026-12-01 %02d:%02d:%02d\ttask%05d\tPORT\tserver%04d.example.jp\t%5d\t%s\t"
                     "%8dmsec\tPort Checking Successful : Server server%04d.example.jp : Port No "
                     "%d : Connect Time %dms\n",
                     letters[kind], (i / 3600) % 24, (i / 60) % 60, i % 60, (i * 37) % 10000,
                     (i * 13) % 10000, (i * 11) % 65536, results[kind], (i * 17) % 100000,
                     (i * 13) % 10000, (i * 11) % 65536, i % 1000);
    }
    std::fclose(file);
    return path;
}

double Ms(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e6; }

}  // namespace

int main(int argc, char** argv) {
    // With no platform chosen by the caller, Qt runs offscreen, so the harness needs no display; a
    // platform already set in the environment is kept.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    // Line buffering makes each figure appear as soon as it is printed, even when stdout is a
    // pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication app(argc, argv);
    const std::string dir = std::filesystem::temp_directory_path() / "kv-log-bench/";
    std::filesystem::create_directories(dir + "log");
    OverrideAppDirectory(dir);
    // Today's name, so the viewer opens it as the console's command does.
    const std::string log = MakeLog(dir + "log/" + DateTime::Now().Format("%Y-%m-%d") + ".kvl");
    // 1 << 20 converts bytes to MiB, so the later ratio compares the peak with the file in the
    // same unit.
    const double fileMiB = static_cast<double>(std::filesystem::file_size(log)) / (1 << 20);
    const long before = PeakKiB();
    std::printf("log file: %d lines, %.0f MiB; peak before opening %.0f MiB\n", kLines, fileMiB,
                static_cast<double>(before) / 1024);

    // Exports first: the viewer's peak would hide what a streamed export adds.
    QElapsedTimer timer;
    const struct {
        LogExportKind kind;
        const char* name;
    } kinds[] = {{LogExportKind::Text, "out.txt"},
                 {LogExportKind::Csv, "out.csv"},
                 {LogExportKind::Html, "out.html"}};
    for (const auto& kind : kinds) {
        LogExportRequest request;
        request.kind = kind.kind;
        request.logPath = log;
        request.targetPath = dir + kind.name;
        request.logTitle = "2026-12-01";
        request.programTitle = "Korvane 1.0";
        std::string error;
        // The growth printed below is zero whenever the export stays under the peak already
        // reached by writing the log.
        const long peakBefore = PeakKiB();
        timer.restart();
        const bool written = ExportLog(request, &error);
        std::printf("export %s: %.0f ms%s, peak grew by %ld KiB\n", kind.name, Ms(timer),
                    written ? "" : (" FAILED: " + error).c_str(), PeakKiB() - peakBefore);
    }

    CLogViewDialog viewer;
    // The first picker returns an empty QString whatever it is asked, so no file chooser can block
    // the timed steps.
    viewer.SetPickers([](QWidget*, const platform::OpenFileRequest&) { return QString(); }, {});
    viewer.resize(1000, 700);
    timer.start();
    viewer.show();
    // repaint() paints synchronously, so the timer includes the first painted screen, and
    // processEvents() then drains the events that show() queued.
    viewer.list()->viewport()->repaint();
    QApplication::processEvents();
    std::printf("open until the first screen is painted: %.0f ms\n", Ms(timer));
    // Eight columns, one for each field of the header line MakeLog writes.
    for (int column = 0; column < 8; ++column) {
        timer.restart();
        viewer.SortByColumn(column);
        viewer.list()->viewport()->repaint();
        std::printf("sort by column %d: %.0f ms\n", column, Ms(timer));
    }
    timer.restart();
    viewer.RefreshLog();
    viewer.list()->viewport()->repaint();
    std::printf("F5 reload: %.0f ms\n", Ms(timer));
    // Taken after open, the sorts and the reload, this peak covers every earlier step, exports
    // included.
    const long viewerPeak = PeakKiB();
    std::printf("peak memory with the viewer: %.0f MiB (%.2f x the file)\n",
                static_cast<double>(viewerPeak) / 1024,
                static_cast<double>(viewerPeak) / 1024 / fileMiB);
    viewer.reject();

    std::filesystem::remove_all(dir);
    return 0;
}
