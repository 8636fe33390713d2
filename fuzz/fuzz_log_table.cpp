// The log viewer's reader on any file: every row and cell it reports can be read, the widest
// cells are cells of the file, and sorting keeps every row.

#include "fuzz/fuzz_support.h"

#include "console/core/log_table.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    // The filter is empty about half the time, otherwise at most 12 bytes drawn from the input.
    const std::string filter = input.ConsumeBool() ? input.ConsumeRandomLengthString(12) : "";
    const bool descending = input.ConsumeBool();
    const std::string bytes = input.ConsumeRemainingBytesAsString();
    // Load reads from a path, so the remaining bytes are written to a scratch file first.
    const std::string path = fuzz::ScratchDir() + "log";
    fuzz::WriteWholeFile(path, bytes);
    LogTable table;
    std::string error;
    // Any bytes must load; on failure the reported error text becomes the check's message.
    FUZZ_CHECK(table.Load(path, filter, &error), error);
    std::size_t cellBytes = 0;
    for (int column = 0; column < table.columnCount(); ++column) {
        (void)table.title(column);
        (void)table.alignment(column);
        // A cell is a piece of the file, so no widest cell can be longer than the whole file.
        FUZZ_CHECK(table.widestCellByBytes(column).size() <= bytes.size(), path);
        FUZZ_CHECK(table.widestCellByCharacters(column).size() <= bytes.size(), path);
    }
    for (int row = 0; row < table.rowCount(); ++row) {
        (void)table.kind(row);
        for (int column = 0; column < table.columnCount(); ++column) {
            // The byte total of every cell before sorting, to compare after sorting.
            cellBytes += table.cell(row, column).size();
        }
    }
    // Guards the modulo below against zero columns.
    if (table.columnCount() > 0) {
        // The input size picks the column; for example, size 10 with 3 columns sorts column 1.
        table.SortByColumn(static_cast<int>(size % static_cast<std::size_t>(table.columnCount())),
                           descending);
        std::size_t sortedBytes = 0;
        for (int row = 0; row < table.rowCount(); ++row) {
            for (int column = 0; column < table.columnCount(); ++column) {
                sortedBytes += table.cell(row, column).size();
            }
        }
        // Sorting only reorders rows, so the cells' byte total must stay the same.
        FUZZ_CHECK(sortedBytes == cellBytes, "sorting changed the cells");
    }
    return 0;
}
