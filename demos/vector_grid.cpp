// vector-grid: fills three growable rows with two copies of 10 each and writes the grid row by
// row, each value followed by one blank. Reads nothing.
#include <cstddef>
#include <iostream>
#include <vector>

int main() {
    const int rowCount = 3;
    const int columnCount = 2;
    std::vector<std::vector<int>> rows(static_cast<std::size_t>(rowCount));

    // Nothing is reserved: each row grows one value at a time through push_back.
    for (auto &row : rows) {
        for (int column = 0; column < columnCount; ++column) {
            row.push_back(10);
        }
    }

    for (const auto &row : rows) {
        for (std::size_t column = 0; column < row.size(); ++column) {
            std::cout << row[column] << ' ';
        }
    }
    return 0;
}
