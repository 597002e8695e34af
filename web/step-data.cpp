// The step view's run of left-rotate's or max-even-odd's operation on data that the learner
// typed in place of the built-in array: `array-data-steps PROGRAM` reads whitespace-separated
// integers from standard input, which the page has checked, and calls PROGRAM's operation, the
// instrumented copy's, once on all of them. The programs themselves keep their data.
#include <iostream>
#include <string>
#include <vector>

void leftRotateby1(int values[], int count);
int maxEvenOdd(const int values[], int count);

int main(int argc, char *argv[]) {
    const std::string program = argc > 1 ? argv[1] : "";
    std::vector<int> values;
    for (int value = 0; std::cin >> value;) {
        values.push_back(value);
    }
    const int count = static_cast<int>(values.size());
    if (program == "left-rotate") {
        leftRotateby1(values.data(), count);
    } else if (program == "max-even-odd") {
        maxEvenOdd(values.data(), count);
    } else {
        std::cerr << "array-data-steps: no operation for \"" << program << "\"\n";
        return 1;
    }
    return 0;
}
