// name-echo: prompts for a name, reads one whole line from standard input and writes it back
// after "Enter your name is ", byte for byte.
#include <iostream>
#include <string>

int main() {
    std::ios::sync_with_stdio(false);
    std::string name;
    // std::cin is tied to std::cout, so the prompt is flushed before getline waits for input.
    std::cout << "Enter your name";
    std::getline(std::cin, name);
    std::cout << "Enter your name is " << name;
    return 0;
}
