// left-rotate: rotates a built-in array of eight integers left by one place and writes it,
// each value followed by one blank. Reads nothing.
#include <iostream>

// Moves every value one place towards the front and the first to the end; a count below 1
// leaves the array untouched.
void leftRotateby1(int values[], int count) {
    if (count < 1) {
        return;
    }
    const int first = values[0];
    for (int i = 1; i < count; ++i) {
        values[i - 1] = values[i];
    }
    values[count - 1] = first;
}

int main() {
    int values[] = {23, 45, 56, 43, 67, 90, 12, 24};
    const int count = 8;
    leftRotateby1(values, count);
    for (int i = 0; i < count; ++i) {
        std::cout << values[i] << ' ';
    }
    return 0;
}
